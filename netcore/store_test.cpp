#include "netcore/store.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>

#include "netcore/testing/fake_tool.hpp"

namespace netcore {
namespace {

namespace fs = std::filesystem;

const fs::path kFixture = fs::path(BRIVOLA_SOURCE_DIR) / "netcore/testdata/store";
const Uuid kOffice = *Uuid::parse("3f2b8c1e-9d4a-4e7b-8a61-2c5d9e0f1a7b");
const Uuid kCafe = *Uuid::parse("a0c4e2d6-1b3f-4a5c-9e7d-0f2b4d6e8a1c");

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class StoreTest : public ::testing::Test {
 protected:
  const fs::path& dir() const { return temp_.path(); }
  void copy_fixture() {
    for (const auto& entry : fs::directory_iterator(kFixture)) {
      fs::copy_file(entry.path(), dir() / entry.path().filename());
    }
  }
  std::string content(std::string_view name) const { return read_file(dir() / name); }
  void put(std::string_view name, std::string_view text) const {
    std::ofstream(dir() / name, std::ios::binary) << text;
  }

  testing::TempDir temp_;
};

std::string json_message(const CoreError& error) {
  EXPECT_TRUE(std::holds_alternative<Json>(error)) << fmt_error_debug(error);
  return error_message(error);
}

std::string io_message(const CoreError& error) {
  EXPECT_TRUE(std::holds_alternative<Io>(error)) << fmt_error_debug(error);
  return error_message(error);
}

Profile named(const Uuid& id, std::string name) {
  Profile p;
  p.id = id;
  p.name = std::move(name);
  p.adapter = "Wi-Fi";
  return p;
}

std::vector<std::string> names(const std::vector<Profile>& profiles) {
  std::vector<std::string> out;
  for (const Profile& p : profiles) out.push_back(p.name);
  return out;
}

TEST_F(StoreTest, FixtureFolderLoadsAndIsSavedBackByteForByte) {
  copy_fixture();

  auto profiles = load_profiles(dir());
  ASSERT_TRUE(profiles) << error_message(profiles.error());
  ASSERT_EQ(profiles->size(), 2u);
  EXPECT_EQ((*profiles)[0].id, kOffice);
  EXPECT_EQ((*profiles)[0].rules, std::vector<AutoRule>{WifiSsid{"Oficina-5G"}});
  EXPECT_EQ((*profiles)[1].name, "Cafetería «Ñandú»");
  ASSERT_TRUE(save_profiles(dir(), *profiles));
  EXPECT_EQ(content("profiles.json"), read_file(kFixture / "profiles.json"));

  auto settings = load_settings(dir());
  ASSERT_TRUE(settings) << error_message(settings.error());
  EXPECT_EQ(*settings, (Settings{false, true, true, kOffice}));
  ASSERT_TRUE(save_settings(dir(), *settings));
  EXPECT_EQ(content("settings.json"), read_file(kFixture / "settings.json"));

  auto history = load_history(dir());
  ASSERT_TRUE(history) << error_message(history.error());
  ASSERT_EQ(history->size(), 2u);
  EXPECT_EQ((*history)[1].at.offset_minutes, 120);
  EXPECT_EQ((*history)[1].ssid, std::nullopt);
  ASSERT_TRUE(write_history_file(dir(), *history));
  EXPECT_EQ(content("history.json"), read_file(kFixture / "history.json"));
  EXPECT_FALSE(fs::exists(dir() / "history.json.tmp"));
}

TEST_F(StoreTest, MissingFilesReadAsTheirEmptyValues) {
  for (const fs::path& folder : {dir(), dir() / "nowhere"}) {
    auto profiles = load_profiles(folder);
    ASSERT_TRUE(profiles);
    EXPECT_TRUE(profiles->empty());
    EXPECT_EQ(load_settings(folder), Settings{});
    auto history = load_history(folder);
    ASSERT_TRUE(history);
    EXPECT_TRUE(history->empty());
  }

  ASSERT_TRUE(save_profiles(dir(), {}));
  EXPECT_EQ(content("profiles.json"), "[]");
  ASSERT_TRUE(save_settings(dir(), Settings{}));
  EXPECT_EQ(content("settings.json"),
            "{\n  \"autoswitch\": true,\n  \"notify\": true,\n  \"startMinimized\": true,\n"
            "  \"activeProfile\": null\n}");
}

TEST_F(StoreTest, MalformedFilesFailWithTheReadersMessageAndStayUntouched) {
  const std::tuple<std::string_view, std::string_view, std::string_view> cases[] = {
      {"profiles.json", "", "EOF while parsing a value at line 1 column 0"},
      {"profiles.json", " \n", "EOF while parsing a value at line 2 column 0"},
      {"profiles.json", "[]\nx", "trailing characters at line 2 column 1"},
      {"profiles.json", "[\n  {\n    \"name\": \"x\"\n  }\n]",
       "missing field `id` at line 4 column 3"},
      {"profiles.json", "{}", "invalid type: map, expected a sequence at line 1 column 0"},
      {"settings.json", "", "EOF while parsing a value at line 1 column 0"},
      {"settings.json", "{\"notify\": 1}",
       "invalid type: integer `1`, expected a boolean at line 1 column 12"},
      {"settings.json", "{\"notify\": true, \"notify\": true}",
       "duplicate field `notify` at line 1 column 25"},
      {"history.json", "[{\"at\": \"ayer\"}]",
       "input contains invalid characters at line 1 column 14"},
      {"history.json", "[{\"at\": \"2024-05-17T08:30:12Z\"}]",
       "missing field `profileId` at line 1 column 31"},
  };
  for (const auto& [file, text, message] : cases) {
    SCOPED_TRACE(fmt::format("{}: {}", file, text));
    put(file, text);
    if (file == "profiles.json") {
      auto loaded = load_profiles(dir());
      ASSERT_FALSE(loaded);
      EXPECT_EQ(json_message(loaded.error()), message);
      auto upserted = upsert_profile(dir(), named(kOffice, "Oficina"));
      ASSERT_FALSE(upserted);
      EXPECT_EQ(json_message(upserted.error()), message);
      auto removed = remove_profile(dir(), kOffice);
      ASSERT_FALSE(removed);
      EXPECT_EQ(json_message(removed.error()), message);
    } else if (file == "settings.json") {
      auto loaded = load_settings(dir());
      ASSERT_FALSE(loaded);
      EXPECT_EQ(json_message(loaded.error()), message);
    } else {
      auto loaded = load_history(dir());
      ASSERT_FALSE(loaded);
      EXPECT_EQ(json_message(loaded.error()), message);
    }
    EXPECT_EQ(content(file), text);
    EXPECT_FALSE(fs::exists(dir() / fmt::format("{}.tmp", file)));
  }
}

TEST_F(StoreTest, UpsertReplacesTheFirstWithTheIdOrAppends) {
  ASSERT_TRUE(save_profiles(
      dir(), std::vector{named(kOffice, "A"), named(kCafe, "B"), named(kOffice, "C")}));

  auto replaced = upsert_profile(dir(), named(kOffice, "A2"));
  ASSERT_TRUE(replaced);
  EXPECT_EQ(names(*replaced), (std::vector<std::string>{"A2", "B", "C"}));

  const Uuid fresh = Uuid::new_v4();
  auto appended = upsert_profile(dir(), named(fresh, "D"));
  ASSERT_TRUE(appended);
  EXPECT_EQ(names(*appended), (std::vector<std::string>{"A2", "B", "C", "D"}));
  EXPECT_EQ(load_profiles(dir()), *appended);
}

TEST_F(StoreTest, RemoveTakesEveryProfileWithTheIdAndAlwaysSaves) {
  ASSERT_TRUE(save_profiles(
      dir(), std::vector{named(kOffice, "A"), named(kCafe, "B"), named(kOffice, "C")}));
  auto removed = remove_profile(dir(), kOffice);
  ASSERT_TRUE(removed);
  EXPECT_EQ(names(*removed), (std::vector<std::string>{"B"}));
  EXPECT_EQ(load_profiles(dir()), *removed);

  // An id that no profile has: the file is written again with the same list.
  put("profiles.json", "[\n\n]");
  auto none = remove_profile(dir(), kCafe);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(content("profiles.json"), "[]");
}

TEST_F(StoreTest, InputAndOutputFailuresAreIo) {
  fs::create_directory(dir() / "history.json");
  auto history = load_history(dir());
  ASSERT_FALSE(history);
  EXPECT_EQ(io_message(history.error()), "Is a directory (os error 21)");

  // Without a data folder the loads give the empty values, the saves fail.
  const fs::path missing = dir() / "nowhere";
  auto upserted = upsert_profile(missing, named(kOffice, "A"));
  ASSERT_FALSE(upserted);
  EXPECT_EQ(io_message(upserted.error()), "No such file or directory (os error 2)");
  auto saved = save_settings(missing, Settings{});
  ASSERT_FALSE(saved);
  EXPECT_EQ(io_message(saved.error()), "No such file or directory (os error 2)");
}

TEST_F(StoreTest, HistoryLoadsEveryEntryEvenPastFiveHundred) {
  HistoryEntry entry{DateTime::now_utc(), kOffice, "Oficina", std::nullopt, true,
                     std::nullopt,        "manual"};
  const std::vector<HistoryEntry> entries(600, entry);
  ASSERT_TRUE(write_history_file(dir(), entries));
  auto loaded = load_history(dir());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->size(), 600u);
  EXPECT_EQ(loaded->front(), entry);
}

}  // namespace
}  // namespace netcore

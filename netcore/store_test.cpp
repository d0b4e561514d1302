/*
 * Exercises the data store in a temporary folder. It covers fixture files that must survive a load
 * and a save byte for byte, missing and malformed files, and input and output failures. It also
 * covers pipes and devices under a file's name, the update functions, and concurrent upserts from
 * threads and forked processes. Helpers copy the fixture, write exact text into a file and read it
 * back, and check which kind of error came back before giving its message.
 */
#include "netcore/store.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "netcore/testing/fake_tool.hpp"

namespace netcore {
namespace {

namespace fs = std::filesystem;

// The fixture folder, under the source tree named at build time.
const fs::path kFixture = fs::path(BRIVOLA_SOURCE_DIR) / "netcore/testdata/store";
const Uuid kOffice = *Uuid::parse("3f2b8c1e-9d4a-4e7b-8a61-2c5d9e0f1a7b");
const Uuid kCafe = *Uuid::parse("a0c4e2d6-1b3f-4a5c-9e7d-0f2b4d6e8a1c");

// Binary mode and reading to the end keep every byte, so a saved file can be compared exactly with
// the fixture.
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
  // Truncates the file and writes the text as given, with no newline added, so a test can plant
  // any bytes.
  void put(std::string_view name, std::string_view text) const {
    std::ofstream(dir() / name, std::ios::binary) << text;
  }

  testing::TempDir temp_;
};

// A wrong error kind is recorded as a failure, yet the message is still returned, so the caller's
// own comparison also runs.
std::string json_message(const CoreError& error) {
  EXPECT_TRUE(std::holds_alternative<Json>(error)) << fmt_error_debug(error);
  return error_message(error);
}

std::string io_message(const CoreError& error) {
  EXPECT_TRUE(std::holds_alternative<Io>(error)) << fmt_error_debug(error);
  return error_message(error);
}

// Sets only id, name and adapter; every other field keeps Profile's defaults.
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
  // Saving what was loaded must reproduce the fixture exactly, which pins down the pretty writer's
  // layout.
  ASSERT_TRUE(save_profiles(dir(), *profiles));
  EXPECT_EQ(content("profiles.json"), read_file(kFixture / "profiles.json"));

  auto settings = load_settings(dir());
  ASSERT_TRUE(settings) << error_message(settings.error());
  // Fields in declaration order: autoswitch false, notify true, startMinimized true, and the
  // office id as the active profile.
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
  // The save must leave no .tmp file behind in the folder.
  EXPECT_FALSE(fs::exists(dir() / "history.json.tmp"));
}

TEST_F(StoreTest, MissingFilesReadAsTheirEmptyValues) {
  // Both an empty folder and a folder that does not exist read as empty values.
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
  // An empty list is written as [] on a single line.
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
      // Upsert and remove meet the same parse error inside their lock and return it without
      // writing anything.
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
    // The malformed text stays byte for byte, and no temporary file remains.
    EXPECT_EQ(content(file), text);
    EXPECT_FALSE(fs::exists(dir() / fmt::format("{}.tmp", file)));
  }
}

TEST_F(StoreTest, UpsertReplacesTheFirstWithTheIdOrAppends) {
  // Two profiles that share the office id are stored as given; the save does not merge them.
  ASSERT_TRUE(save_profiles(
      dir(), std::vector{named(kOffice, "A"), named(kCafe, "B"), named(kOffice, "C")}));

  // Only the first match, A, is replaced; C keeps the same id and stays where it is.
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
  // The file held a bracket pair with blank lines between; finding [] afterwards shows remove
  // saved even though no profile matched.
  auto none = remove_profile(dir(), kCafe);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(content("profiles.json"), "[]");
}

TEST_F(StoreTest, InputAndOutputFailuresAreIo) {
  // A folder in the file's place is an Io error, not an empty history.
  fs::create_directory(dir() / "history.json");
  auto history = load_history(dir());
  ASSERT_FALSE(history);
  EXPECT_EQ(io_message(history.error()), "Is a directory (os error 21)");

  // Without a data folder the loads give the empty values, the saves fail.
  const fs::path missing = dir() / "nowhere";
  // With no data folder the upsert fails with Io, although a load in the same folder gives an
  // empty list.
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
  // All 600 entries come back, more than five hundred, so loading keeps every entry.
  const std::vector<HistoryEntry> entries(600, entry);
  ASSERT_TRUE(write_history_file(dir(), entries));
  auto loaded = load_history(dir());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->size(), 600u);
  EXPECT_EQ(loaded->front(), entry);
}

TEST_F(StoreTest, PipeOrDeviceInTheFilesPlaceFailsAtOnce) {
  ASSERT_EQ(::mkfifo((dir() / "fifo").c_str(), 0600), 0);
  for (const fs::path& target : {dir() / "fifo", fs::path("/dev/zero")}) {
    SCOPED_TRACE(target.string());
    fs::remove(dir() / "profiles.json");
    // The link points first at a FIFO, then at /dev/zero; load and upsert both refuse it as not a
    // regular file.
    fs::create_symlink(target, dir() / "profiles.json");
    auto loaded = load_profiles(dir());
    ASSERT_FALSE(loaded);
    EXPECT_EQ(io_message(loaded.error()), "not a regular file");
    auto upserted = upsert_profile(dir(), named(kOffice, "A"));
    ASSERT_FALSE(upserted);
    EXPECT_EQ(io_message(upserted.error()), "not a regular file");
    // The link itself stays in place and is not replaced by a written file.
    EXPECT_TRUE(fs::is_symlink(dir() / "profiles.json"));
  }
}

TEST_F(StoreTest, UpdateProfilesSavesTheChangedListOrNothing) {
  ASSERT_TRUE(save_profiles(dir(), std::vector{named(kOffice, "A"), named(kCafe, "B")}));
  // Reversing the list in place is saved and returned, giving B then A.
  auto reordered = update_profiles(dir(), [](std::vector<Profile>& profiles) -> Status {
    std::ranges::reverse(profiles);
    return {};
  });
  ASSERT_TRUE(reordered);
  EXPECT_EQ(names(*reordered), (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(load_profiles(dir()), *reordered);

  const std::string before = content("profiles.json");
  // The change empties the list and then returns an error; the error stops the save, so the file
  // keeps its former text.
  auto refused = update_profiles(dir(), [](std::vector<Profile>& profiles) -> Status {
    profiles.clear();
    return invalid("no");
  });
  ASSERT_FALSE(refused);
  EXPECT_EQ(error_message(refused.error()), "configuración inválida: no");
  EXPECT_EQ(content("profiles.json"), before);
}

TEST_F(StoreTest, UpdateSettingsOnAMalformedFileFailsOrStartsFromTheDefaults) {
  put("settings.json", "{\"notify\": 1}");
  auto set_active = [](Settings& s) { s.active_profile = kCafe; };
  // With fail the Json error comes back, and the malformed text stays in the file.
  auto failed = update_settings(dir(), set_active, OnMalformed::fail);
  ASSERT_FALSE(failed);
  EXPECT_EQ(json_message(failed.error()),
            "invalid type: integer `1`, expected a boolean at line 1 column 12");
  EXPECT_EQ(content("settings.json"), "{\"notify\": 1}");

  // With use_defaults the change starts from the defaults, so only the active profile differs from
  // Settings{}.
  auto replaced = update_settings(dir(), set_active, OnMalformed::use_defaults);
  ASSERT_TRUE(replaced);
  EXPECT_EQ(*replaced, (Settings{true, true, true, kCafe}));
  EXPECT_EQ(load_settings(dir()), *replaced);

  // The file reads again now, so fail is enough; notify is turned off and the active profile is
  // kept.
  auto changed = update_settings(
      dir(), [](Settings& s) { s.notify = false; }, OnMalformed::fail);
  ASSERT_TRUE(changed);
  EXPECT_EQ(*changed, (Settings{true, false, true, kCafe}));

  // A file that cannot be read is not malformed: it is never replaced.
  fs::remove(dir() / "settings.json");
  ASSERT_EQ(::mkfifo((dir() / "settings.json").c_str(), 0600), 0);
  // A FIFO under the file's name is an Io error, not a Json one, so even use_defaults leaves it as
  // it is.
  auto out_of_reach = update_settings(dir(), set_active, OnMalformed::use_defaults);
  ASSERT_FALSE(out_of_reach);
  EXPECT_EQ(io_message(out_of_reach.error()), "not a regular file");
  EXPECT_TRUE(fs::is_fifo(dir() / "settings.json"));
}

TEST_F(StoreTest, PrependHistoryKeepsTheNewestWithinTheLimit) {
  HistoryEntry old{DateTime::now_utc(), kOffice, "Oficina", std::nullopt, true,
                   std::nullopt,        "manual"};
  ASSERT_TRUE(write_history_file(dir(), std::vector<HistoryEntry>(600, old)));
  HistoryEntry fresh = old;
  fresh.profile_name = "Nueva";
  fresh.trigger = "auto";
  // 600 stored entries plus one new entry under a limit of 500: the new entry comes first and 499
  // old ones follow it.
  ASSERT_TRUE(prepend_history(dir(), fresh, 500));
  auto loaded = load_history(dir());
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->size(), 500u);
  EXPECT_EQ(loaded->front(), fresh);
  EXPECT_EQ(loaded->back(), old);

  put("history.json", "[1]");
  // A history that does not parse is left alone: the new entry is dropped and the Json error
  // returned.
  auto refused = prepend_history(dir(), fresh, 500);
  ASSERT_FALSE(refused);
  EXPECT_EQ(json_message(refused.error()),
            "invalid type: integer `1`, expected struct HistoryEntry at line 1 column 2");
  EXPECT_EQ(content("history.json"), "[1]");
}

// Upserts per writer; two writers give 400 profiles when no update is lost.
constexpr int kUpserts = 200;

// Upserts `count` new profiles named PREFIX-N; false on the first failure.
bool upsert_many(const fs::path& dir, const std::string& prefix, int count) {
  // Each profile gets a fresh id, so every upsert appends and the list grows by one.
  for (int i = 0; i < count; ++i) {
    if (!upsert_profile(dir, named(Uuid::new_v4(), fmt::format("{}-{}", prefix, i)))) return false;
  }
  return true;
}

// Two threads, reaching the folder by two spellings, lose no update.
TEST_F(StoreTest, ConcurrentUpsertsFromThreadsLoseNothing) {
  // The alias is a link to the same folder, so the second thread reaches the files by another
  // path. All 400 upserts surviving shows the lock follows the file, not the spelling of its path.
  fs::create_directory_symlink(dir(), dir() / "alias");
  bool ok_a = false;
  bool ok_b = false;
  std::thread a([&] { ok_a = upsert_many(dir(), "a", kUpserts); });
  std::thread b([&] { ok_b = upsert_many(dir() / "alias" / ".", "b", kUpserts); });
  a.join();
  b.join();
  EXPECT_TRUE(ok_a);
  EXPECT_TRUE(ok_b);
  auto loaded = load_profiles(dir());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->size(), 2u * kUpserts);
}

// Two writer processes lose no update, and a reader in a third only ever sees
// whole files whose lists never shrink.
TEST_F(StoreTest, ConcurrentUpsertsFromProcessesLoseNothingAndTearNothing) {
  // The pipe tells the reader when to stop: it reads nothing while the write end is open, and end
  // of file once the parent closes it.
  int stop[2];
  ASSERT_EQ(::pipe(stop), 0);
  const pid_t reader = ::fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    ::close(stop[1]);
    ::fcntl(stop[0], F_SETFL, O_NONBLOCK);
    std::size_t seen = 0;
    // The reader exits with 2 if it never completed a load, so a reader that saw nothing does not
    // pass.
    int loads = 0;
    char byte;
    // With O_NONBLOCK, read returns -1 while the writers run and 0 once the write end is closed,
    // which ends the loop.
    while (::read(stop[0], &byte, 1) < 0) {
      auto loaded = load_profiles(dir());
      // A failed load means the reader saw a partial file, and a shorter list means an update was
      // lost; either way the reader exits with 1.
      if (!loaded || loaded->size() < seen) ::_exit(1);
      seen = loaded->size();
      ++loads;
    }
    ::_exit(loads > 0 ? 0 : 2);
  }
  ::close(stop[0]);

  pid_t writers[2];
  for (int w = 0; w < 2; ++w) {
    writers[w] = ::fork();
    ASSERT_GE(writers[w], 0);
    // Each writer child leaves through _exit, which runs no exit handlers, with status 0 only if
    // all of its upserts succeeded.
    if (writers[w] == 0) ::_exit(upsert_many(dir(), fmt::format("p{}", w), kUpserts) ? 0 : 1);
  }
  for (pid_t writer : writers) {
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
  }
  ::close(stop[1]);
  // The write end has just been closed, so the reader finishes its current load and exits.
  int status = 0;
  ASSERT_EQ(::waitpid(reader, &status, 0), reader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "reader status " << status;

  auto loaded = load_profiles(dir());
  ASSERT_TRUE(loaded);
  // 400 profiles means every upsert from both processes was kept.
  EXPECT_EQ(loaded->size(), 2u * kUpserts);
}

}  // namespace
}  // namespace netcore

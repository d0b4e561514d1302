#include "netcore/data_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <thread>
#include <vector>

namespace netcore {
namespace {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed afterwards.
class DataFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "brivola-data-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string content(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void put(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }

  fs::path dir_;
};

std::string io_text(const CoreError& error) {
  EXPECT_TRUE(std::holds_alternative<Io>(error)) << fmt_error_debug(error);
  return error_message(error);
}

TEST_F(DataFileTest, WritesExactlyTheTextAndReadsItBack) {
  ASSERT_TRUE(write_data_file(dir_, "profiles.json", "[\n  1\n]"));
  EXPECT_EQ(content("profiles.json"), "[\n  1\n]");
  ASSERT_TRUE(write_data_file(dir_, "profiles.json", "[]"));
  EXPECT_EQ(content("profiles.json"), "[]");
  EXPECT_FALSE(fs::exists(dir_ / "profiles.json.tmp"));

  auto read = read_data_file(dir_, "profiles.json");
  ASSERT_TRUE(read && *read);
  EXPECT_EQ(**read, "[]");
}

TEST_F(DataFileTest, MissingFileOrFolderReadsAsNone) {
  auto missing = read_data_file(dir_, "settings.json");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->has_value());

  auto no_folder = read_data_file(dir_ / "nowhere", "settings.json");
  ASSERT_TRUE(no_folder);
  EXPECT_FALSE(no_folder->has_value());

  put("empty.json", "");
  auto empty = read_data_file(dir_, "empty.json");
  ASSERT_TRUE(empty && empty->has_value());
  EXPECT_EQ(**empty, "");
}

TEST_F(DataFileTest, FolderInTheFilesPlaceIsIo) {
  fs::create_directory(dir_ / "history.json");
  auto read = read_data_file(dir_, "history.json");
  ASSERT_FALSE(read);
  EXPECT_EQ(io_text(read.error()), "Is a directory (os error 21)");
}

TEST_F(DataFileTest, FailedSavesLeaveTheOldFile) {
  // No data folder: the temporary file cannot be created.
  auto no_folder = write_data_file(dir_ / "nowhere", "settings.json", "{}");
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(io_text(no_folder.error()), "No such file or directory (os error 2)");

  // The temporary file cannot be written.
  put("settings.json", "old");
  fs::create_directory(dir_ / "settings.json.tmp");
  auto blocked = write_data_file(dir_, "settings.json", "new");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(io_text(blocked.error()), "Is a directory (os error 21)");
  EXPECT_EQ(content("settings.json"), "old");

  // The rename fails: the file stays, the temporary file remains and the next
  // good save replaces it.
  fs::create_directory(dir_ / "profiles.json");
  put("profiles.json/keep", "x");
  auto rename = write_data_file(dir_, "profiles.json", "[]");
  ASSERT_FALSE(rename);
  EXPECT_EQ(io_text(rename.error()), "Is a directory (os error 21)");
  EXPECT_EQ(content("profiles.json.tmp"), "[]");
  fs::remove_all(dir_ / "profiles.json");
  ASSERT_TRUE(write_data_file(dir_, "profiles.json", "[1]"));
  EXPECT_EQ(content("profiles.json"), "[1]");
  EXPECT_FALSE(fs::exists(dir_ / "profiles.json.tmp"));
}

TEST_F(DataFileTest, ConcurrentSavesOfOneFileDoNotOverlap) {
  constexpr int kThreads = 8;
  constexpr int kSaves = 40;
  std::set<std::string> texts;
  for (int t = 0; t < kThreads; ++t) texts.insert(std::string(20000 + t * 997, char('a' + t)));

  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  int t = 0;
  for (const std::string& text : texts) {
    threads.emplace_back([&, t, text] {
      for (int i = 0; i < kSaves; ++i) {
        if (!write_data_file(dir_, "profiles.json", text)) ++failures[t];
      }
    });
    ++t;
  }
  for (auto& thread : threads) thread.join();

  for (int f : failures) EXPECT_EQ(f, 0);
  EXPECT_TRUE(texts.contains(content("profiles.json")));
}

}  // namespace
}  // namespace netcore

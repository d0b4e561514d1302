#include "netcore/data_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "netcore/testing/as_nobody.hpp"
#include "netcore/testing/file_size_limit.hpp"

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
  // Names in the folder that only temporary files have.
  std::vector<std::string> temporaries(const fs::path& folder = {}) const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder.empty() ? dir_ : folder)) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with(".tmp") || name.find(".tmp.") != std::string::npos) found.push_back(name);
    }
    return found;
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
  EXPECT_EQ(temporaries(), std::vector<std::string>{});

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

TEST_F(DataFileTest, FailedSavesLeaveTheOldFileAndNoTemporaryFile) {
  // No data folder: nothing can be created.
  auto no_folder = write_data_file(dir_ / "nowhere", "settings.json", "{}");
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(io_text(no_folder.error()), "No such file or directory (os error 2)");

  // The rename fails: the file stays and the temporary file is removed.
  fs::create_directory(dir_ / "profiles.json");
  put("profiles.json/keep", "x");
  auto rename = write_data_file(dir_, "profiles.json", "[]");
  ASSERT_FALSE(rename);
  EXPECT_EQ(io_text(rename.error()), "Is a directory (os error 21)");
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
  fs::remove_all(dir_ / "profiles.json");
  ASSERT_TRUE(write_data_file(dir_, "profiles.json", "[1]"));
  EXPECT_EQ(content("profiles.json"), "[1]");
}

// The disk fills up during a save: here a file size limit stands in for it.
TEST_F(DataFileTest, WriteFailureRemovesThePartialTemporaryFile) {
  put("history.json", "old");
  const std::string text(64 * 1024, 'x');
  auto written = [&] {
    netcore::testing::FileSizeLimit full_disk(4096);
    return write_data_file(dir_, "history.json", text);
  }();

  ASSERT_FALSE(written);
  EXPECT_EQ(io_text(written.error()), "File too large (os error 27)");
  EXPECT_EQ(content("history.json"), "old");
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

TEST_F(DataFileTest, AFileOutsideTheDataFolderIsReplacedWholeOrNotAtAll) {
  put("backup.brivola", "old backup");
  put("backup.brivola.tmp.Zz0123", "someone else's");
  const std::string text(64 * 1024, 'x');
  auto written = [&] {
    netcore::testing::FileSizeLimit full_disk(4096);
    return replace_file(dir_ / "backup.brivola", text);
  }();
  ASSERT_FALSE(written);
  EXPECT_EQ(content("backup.brivola"), "old backup");

  ASSERT_TRUE(replace_file(dir_ / "backup.brivola", "new backup"));
  EXPECT_EQ(content("backup.brivola"), "new backup");
  // The folder is the user's: nothing of ours stays, nothing of theirs goes.
  EXPECT_EQ(temporaries(), std::vector<std::string>{"backup.brivola.tmp.Zz0123"});
  EXPECT_FALSE(fs::exists(dir_ / ".backup.brivola.lock"));
  EXPECT_FALSE(replace_file(dir_, "x"));
}

TEST_F(DataFileTest, PlantedTemporaryNamesAreNeitherFollowedNorKept) {
  put("target", "untouched");
  fs::create_symlink(dir_ / "target", dir_ / "profiles.json.tmp");
  fs::create_symlink(dir_ / "target", dir_ / "profiles.json.tmp.AAAAAA");
  ASSERT_EQ(::mkfifo((dir_ / "settings.json.tmp").c_str(), 0600), 0);
  // What a killed save left behind.
  put("profiles.json.tmp.Zz0123", "[partial");
  put("profiles.json.tmpl", "another file");
  // The user's own files, named only like ours.
  const std::vector<std::string> users = {"profiles.json.tmp.Zz012-", "profiles.json.tmp.Zz01234",
                                          "profiles.json.tmp.mybackup", "profiles.json.tmp.old"};
  for (const auto& name : users) put(name, "mine");

  ASSERT_TRUE(write_data_file(dir_, "profiles.json", "[]"));
  ASSERT_TRUE(write_data_file(dir_, "settings.json", "{}"));

  EXPECT_EQ(content("target"), "untouched");
  EXPECT_FALSE(fs::is_symlink(dir_ / "profiles.json"));
  EXPECT_EQ(content("profiles.json"), "[]");
  EXPECT_EQ(content("settings.json"), "{}");
  auto left = temporaries();
  std::ranges::sort(left);
  EXPECT_EQ(left, users);
  for (const auto& name : users) EXPECT_EQ(content(name), "mine");
  EXPECT_EQ(content("profiles.json.tmpl"), "another file");
}

// A data file kept elsewhere (in a synced folder, say) through a link: the
// link stays, the file it leads to gets the text in its own folder, with its
// mode and owner.
TEST_F(DataFileTest, ASaveWritesThroughLinksAndKeepsModeAndOwner) {
  fs::create_directory(dir_ / "sync");
  put("sync/profiles.json", "[\"old\"]");
  fs::permissions(dir_ / "sync/profiles.json",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown((dir_ / "sync/profiles.json").c_str(), testing::kNobody, testing::kNobody),
              0);
  }
  // A chain: an absolute link to a relative one.
  fs::create_symlink("sync/profiles.json", dir_ / "middle");
  fs::create_symlink(dir_ / "middle", dir_ / "profiles.json");

  ASSERT_TRUE(write_data_file(dir_, "profiles.json", "[]"));

  EXPECT_TRUE(fs::is_symlink(dir_ / "profiles.json"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "middle"));
  EXPECT_EQ(content("sync/profiles.json"), "[]");
  struct stat written {};
  ASSERT_EQ(::stat((dir_ / "sync/profiles.json").c_str(), &written), 0);
  EXPECT_EQ(written.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(written.st_uid, testing::kNobody);
    EXPECT_EQ(written.st_gid, testing::kNobody);
  }
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
  EXPECT_EQ(temporaries(dir_ / "sync"), std::vector<std::string>{});

  // A new file gets the default permissions.
  const mode_t mask = ::umask(027);
  ASSERT_TRUE(write_data_file(dir_, "history.json", "[]"));
  ::umask(mask);
  EXPECT_EQ(fs::status(dir_ / "history.json").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A link to nothing is the user's file out of reach, not a missing one: it is
// neither read as the defaults nor replaced, and its target is not created.
TEST_F(DataFileTest, ALinkToNothingIsAnError) {
  fs::create_symlink("nowhere.json", dir_ / "settings.json");
  fs::create_symlink(dir_ / "gone/profiles.json", dir_ / "profiles.json");
  for (const std::string name : {"settings.json", "profiles.json"}) {
    SCOPED_TRACE(name);
    auto read = read_data_file(dir_, name);
    ASSERT_FALSE(read);
    EXPECT_EQ(io_text(read.error()), "No such file or directory (os error 2)");
    auto lock = DataFileLock::acquire(dir_, name);
    ASSERT_TRUE(lock);
    auto locked_read = lock->read();
    ASSERT_FALSE(locked_read);
    EXPECT_EQ(io_text(locked_read.error()), "No such file or directory (os error 2)");
    auto written = lock->replace("{}");
    ASSERT_FALSE(written);
    EXPECT_EQ(io_text(written.error()), "No such file or directory (os error 2)");
    EXPECT_TRUE(fs::is_symlink(dir_ / name));
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "nowhere.json")));
  EXPECT_FALSE(fs::exists(dir_ / "gone"));
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

// Pipes and devices give their error at once instead of blocking or filling
// memory; so does a file past the bound.
TEST_F(DataFileTest, OnlyRegularFilesWithinTheBoundAreRead) {
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  const std::pair<fs::path, std::string> refused[] = {
      {dir_ / "fifo", "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {"/dev/null", "not a regular file"},
      {dir_, "Is a directory (os error 21)"},
      {dir_ / "missing", "No such file or directory (os error 2)"},
  };
  for (const auto& [path, message] : refused) {
    SCOPED_TRACE(path.string());
    auto read = read_regular_file(path);
    ASSERT_FALSE(read);
    EXPECT_EQ(io_text(read.error()), message);
  }

  put("ten", "0123456789");
  EXPECT_EQ(read_regular_file(dir_ / "ten", 10), "0123456789");
  auto over = read_regular_file(dir_ / "ten", 9);
  ASSERT_FALSE(over);
  EXPECT_EQ(io_text(over.error()), "file too large");

  // A sparse file one byte past the real bound is refused without reading it.
  put("huge", "");
  fs::resize_file(dir_ / "huge", kMaxFileSize + 1);
  auto huge = read_regular_file(dir_ / "huge");
  ASSERT_FALSE(huge);
  EXPECT_EQ(io_text(huge.error()), "file too large");

  // A link to a regular file is read through.
  fs::create_symlink(dir_ / "ten", dir_ / "link");
  EXPECT_EQ(read_regular_file(dir_ / "link"), "0123456789");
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

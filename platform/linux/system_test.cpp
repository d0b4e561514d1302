#include "platform/linux/system.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "netcore/testing/fake_tool.hpp"

namespace standins {
namespace {

namespace fs = std::filesystem;

class ResolvConfFile : public ::testing::Test {
 protected:
  static std::string contents(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  netcore::testing::TempDir temp_;
  const fs::path dir_ = temp_.path();
};

TEST_F(ResolvConfFile, ReplacedWholeReadableByAllWithNothingLeftBeside) {
  const fs::path file = dir_ / "resolv.conf";
  std::ofstream(file) << "nameserver 10.0.0.1\n";
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);

  ASSERT_TRUE(write_resolv_conf(file, "nameserver 10.0.0.2\n"));
  EXPECT_EQ(contents(file), "nameserver 10.0.0.2\n");
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644U);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(ResolvConfFile, ALinkKeepsPointingAtTheFileItNames) {
  fs::create_directory(dir_ / "run");
  const fs::path target = dir_ / "run" / "resolv.conf";
  std::ofstream(target) << "nameserver 10.0.0.1\n";
  const fs::path link = dir_ / "resolv.conf";
  fs::create_symlink(target, link);

  ASSERT_TRUE(write_resolv_conf(link, "nameserver 10.0.0.3\n"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(contents(target), "nameserver 10.0.0.3\n");
}

TEST_F(ResolvConfFile, ReadingRefusesWhatIsNoFileAndTakesAMissingOneAsEmpty) {
  EXPECT_EQ(read_resolv_conf(dir_ / "missing"), "");
  const auto folder = read_resolv_conf(dir_);
  ASSERT_FALSE(folder);
  EXPECT_NE(folder.error().find("no es un archivo"), std::string::npos) << folder.error();
  // A pipe in the file's place is refused at once instead of waiting for a writer.
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  const auto pipe = read_resolv_conf(dir_ / "fifo");
  ASSERT_FALSE(pipe);
  EXPECT_NE(pipe.error().find("no es un archivo"), std::string::npos) << pipe.error();
  const auto unwritable = write_resolv_conf(dir_ / "no" / "such" / "resolv.conf", "");
  ASSERT_FALSE(unwritable);
  EXPECT_NE(unwritable.error().find("(os error 2)"), std::string::npos) << unwritable.error();
}

TEST(Programs, FoundOnlyInTheSystemFoldersAndRunWithoutAShell) {
  const auto sh = find_program("sh");
  ASSERT_TRUE(sh);
  EXPECT_TRUE(sh->starts_with("/usr/") || sh->starts_with("/bin") || sh->starts_with("/sbin"));
  EXPECT_FALSE(find_program("no-such-program-of-ours"));
  EXPECT_EQ(run(*sh, {"-c", "printf '%s' \"$0\"", "a; b"}), "a; b");
  EXPECT_EQ(run(*sh, {"-c", "echo 'RTNETLINK answers: File exists' >&2; exit 2"}).error(),
            "sh: RTNETLINK answers: File exists");
  EXPECT_EQ(run(*sh, {"-c", "exit 3"}).error(), "sh falló sin decir por qué");
}

}  // namespace
}  // namespace standins

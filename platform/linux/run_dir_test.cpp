// The stand-ins' own folder, its locks and its records, in a temporary tree.
#include "platform/linux/run_dir.hpp"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "netcore/testing/fake_tool.hpp"

namespace standins {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class RunDirTest : public ::testing::Test {
 protected:
  netcore::testing::TempDir temp_;
  const fs::path run_ = temp_.path() / "brivola";
};

TEST_F(RunDirTest, MadeClosedAndRefusedWhenAnotherCouldHaveMadeIt) {
  const auto made = open_run_dir(run_);
  ASSERT_TRUE(made) << made.error();
  struct stat info {};
  ASSERT_EQ(::stat(run_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  ASSERT_TRUE(open_run_dir(run_));

  struct Case {
    const char* what;
    std::function<void()> lay_out;
    std::string reason;
  };
  const Case cases[] = {
      {"a link to a folder", [&] { fs::create_directory_symlink(temp_.path(), run_); },
       "es un enlace simbólico"},
      {"a dangling link", [&] { fs::create_symlink(temp_.path() / "none", run_); },
       "es un enlace simbólico"},
      {"a file", [&] { std::ofstream(run_.string()) << ""; }, "no es una carpeta"},
      {"a folder open to others",
       [&] {
         fs::create_directory(run_);
         ::chmod(run_.c_str(), 0755);
       },
       "otros usuarios tienen acceso (modo 0755)"},
      {"another user's folder",
       [&] {
         fs::create_directory(run_);
         ::chmod(run_.c_str(), 0700);
         if (::geteuid() == 0) (void)::chown(run_.c_str(), 65534, 65534);
       },
       "es del usuario 65534"},
  };
  for (const auto& c : cases) {
    if (std::string(c.what) == "another user's folder" && ::geteuid() != 0) continue;
    fs::remove_all(run_);
    c.lay_out();
    const auto opened = open_run_dir(run_);
    ASSERT_FALSE(opened) << c.what;
    EXPECT_EQ(opened.error(),
              "no se usa " + run_.string() + ": " + c.reason + "; no se cambió nada")
        << c.what;
  }
}

TEST_F(RunDirTest, ALockHeldTooLongEndsTheWaitWithOneLine) {
  const auto dir = open_run_dir(run_);
  ASSERT_TRUE(dir);
  auto first = take_lock(*dir, "resolv.conf.lock", 1s);
  ASSERT_TRUE(first) << first.error();
  const auto start = std::chrono::steady_clock::now();
  const auto second = take_lock(*dir, "resolv.conf.lock", 200ms);
  ASSERT_FALSE(second);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
  EXPECT_EQ(second.error(),
            "otro cambio de la red sigue en curso: " + (run_ / "resolv.conf.lock").string() +
                " lleva más de 0.2 s tomado; no se cambió nada");
  // Another lock is free, and this one is once its holder lets go.
  EXPECT_TRUE(take_lock(*dir, "network.lock", 0ms));
  first->reset();
  EXPECT_TRUE(take_lock(*dir, "resolv.conf.lock", 0ms));
  // A link planted under a lock's name is never followed.
  fs::create_symlink(temp_.path() / "elsewhere", run_ / "planted.lock");
  EXPECT_FALSE(take_lock(*dir, "planted.lock", 0ms));
  EXPECT_FALSE(fs::exists(temp_.path() / "elsewhere"));
}

TEST_F(RunDirTest, RecordsOfDhcpClientsPerInterface) {
  const auto dir = open_run_dir(run_);
  ASSERT_TRUE(dir);
  EXPECT_FALSE(dhcp_client_recorded(*dir, "veth0"));
  EXPECT_TRUE(record_dhcp_client(*dir, "veth0", true));
  EXPECT_TRUE(dhcp_client_recorded(*dir, "veth0"));
  EXPECT_FALSE(dhcp_client_recorded(*dir, "veth1"));
  EXPECT_TRUE(record_dhcp_client(*dir, "veth0", false));
  EXPECT_TRUE(record_dhcp_client(*dir, "veth0", false));
  EXPECT_FALSE(dhcp_client_recorded(*dir, "veth0"));
  for (const std::string& bad :
       {std::string(), std::string("../x"), std::string("a/b"), std::string(65, 'a')}) {
    EXPECT_FALSE(record_dhcp_client(*dir, bad, true)) << bad;
    EXPECT_FALSE(dhcp_client_recorded(*dir, bad)) << bad;
  }
  // A link is no record.
  fs::create_symlink(temp_.path(), run_ / "dhcp-veth2");
  EXPECT_FALSE(dhcp_client_recorded(*dir, "veth2"));
}

TEST_F(RunDirTest, RecordOfTheProfileMadeForAnInterface) {
  const auto dir = open_run_dir(run_);
  ASSERT_TRUE(dir);
  const std::string uuid = "0b7f6c1e-4f3a-4c7e-9a51-2d8e6f4b3a10";
  EXPECT_EQ(recorded_profile(*dir, "veth0"), std::nullopt);
  EXPECT_TRUE(record_profile(*dir, "veth0", uuid));
  EXPECT_EQ(recorded_profile(*dir, "veth0"), uuid);
  EXPECT_EQ(recorded_profile(*dir, "veth1"), std::nullopt);
  EXPECT_TRUE(record_profile(*dir, "veth0", "11111111-2222-4333-8444-555555555555"));
  EXPECT_EQ(recorded_profile(*dir, "veth0"), "11111111-2222-4333-8444-555555555555");
  EXPECT_EQ((fs::status(run_ / "nm-profile-veth0").permissions() & fs::perms::all),
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(record_profile(*dir, "veth0", ""));
  EXPECT_TRUE(record_profile(*dir, "veth0", ""));
  EXPECT_EQ(recorded_profile(*dir, "veth0"), std::nullopt);
  EXPECT_FALSE(record_profile(*dir, "a/b", uuid));
  // Only one UUID in its written form is a record; a link is none.
  for (const std::string& text :
       {std::string("not a uuid\n"), uuid + "\nmore\n",
        std::string("0B7F6C1E-4F3A-4C7E-9A51-2D8E6F4B3A10\n"), std::string()}) {
    std::ofstream(run_ / "nm-profile-veth3") << text;
    EXPECT_EQ(recorded_profile(*dir, "veth3"), std::nullopt) << text;
  }
  std::ofstream(temp_.path() / "elsewhere") << uuid << "\n";
  fs::create_symlink(temp_.path() / "elsewhere", run_ / "nm-profile-veth2");
  EXPECT_EQ(recorded_profile(*dir, "veth2"), std::nullopt);
}

}  // namespace
}  // namespace standins

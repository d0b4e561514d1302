// The stand-ins' own folder, its locks and its records, in a temporary tree.
#include "platform/linux/run_dir.hpp"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "netcore/testing/fake_tool.hpp"

namespace standins {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class RunDirTest : public ::testing::Test {
 protected:
  netcore::testing::TempDir temp_;
  const fs::path run_ = temp_.path() / "brivola";
  // The folder above the one that outlives a restart, as /var/lib is.
  const fs::path lib_ = temp_.path() / "lib";
  const fs::path state_ = lib_ / "brivola";
};

std::string refusal(const fs::path& path, const std::string& reason) {
  return "no se usa " + path.string() + ": " + reason + "; no se cambió nada";
}

// Both folders of ours: made closed to others, and refused when something
// else stands at their path.
TEST_F(RunDirTest, MadeClosedAndRefusedWhenAnotherCouldHaveMadeIt) {
  fs::create_directory(lib_);
  const auto open_run = [](const fs::path& path) {
    auto dir = open_run_dir(path);
    return dir ? std::string() : dir.error();
  };
  const auto open_state = [](const fs::path& path) {
    auto dir = open_state_dir(path);
    return dir ? std::string() : dir.error();
  };
  struct Folder {
    fs::path path;
    std::function<std::string(const fs::path&)> open;
  };
  for (const auto& [path, open] : {Folder{run_, open_run}, Folder{state_, open_state}}) {
    ASSERT_EQ(open(path), "");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u) << path;
    ASSERT_EQ(open(path), "");

    struct Case {
      const char* what;
      std::function<void()> lay_out;
      std::string reason;
    };
    const Case cases[] = {
        {"a link to a folder", [&] { fs::create_directory_symlink(temp_.path(), path); },
         "es un enlace simbólico"},
        {"a dangling link", [&] { fs::create_symlink(temp_.path() / "none", path); },
         "es un enlace simbólico"},
        {"a file", [&] { std::ofstream(path.string()) << ""; }, "no es una carpeta"},
        {"a folder open to others",
         [&] {
           fs::create_directory(path);
           ::chmod(path.c_str(), 0755);
         },
         "otros usuarios tienen acceso (modo 0755)"},
        {"another user's folder",
         [&] {
           fs::create_directory(path);
           ::chmod(path.c_str(), 0700);
           if (::geteuid() == 0) (void)::chown(path.c_str(), 65534, 65534);
         },
         "es del usuario 65534"},
    };
    for (const auto& c : cases) {
      if (std::string(c.what) == "another user's folder" && ::geteuid() != 0) continue;
      fs::remove_all(path);
      c.lay_out();
      EXPECT_EQ(open(path), refusal(path, c.reason)) << c.what;
    }
    fs::remove_all(path);
  }
}

// The folder that outlives a restart is made only in a folder that exists
// and that no other user can change, so nobody could have put one there.
TEST_F(RunDirTest, StateFolderMadeOnlyWhereNobodyElseCanWrite) {
  struct Case {
    const char* what;
    std::optional<mode_t> mode;  // of the folder above, none when it is missing
    bool another_owner;
    std::string reason;
  };
  const std::string lib = lib_.string();
  const Case cases[] = {
      {"no folder above", std::nullopt, false,
       "no se puede abrir " + lib + ": No such file or directory (os error 2)"},
      {"a folder above others may write", 0777, false,
       "otros usuarios pueden escribir en " + lib + " (modo 0777)"},
      {"a sticky folder above, as /tmp", 01777, false,
       "otros usuarios pueden escribir en " + lib + " (modo 1777)"},
      {"a folder above its group may write", 0775, false,
       "otros usuarios pueden escribir en " + lib + " (modo 0775)"},
      {"another user's folder above", 0755, true, lib + " es del usuario 65534"},
  };
  for (const auto& c : cases) {
    // Only root can give a folder away.
    if (c.another_owner && ::geteuid() != 0) continue;
    fs::remove_all(lib_);
    if (c.mode) {
      fs::create_directory(lib_);
      ::chmod(lib_.c_str(), *c.mode);
      if (c.another_owner) (void)::chown(lib_.c_str(), 65534, 65534);
    }
    const auto opened = open_state_dir(state_);
    EXPECT_EQ(opened ? "" : opened.error(), refusal(state_, c.reason)) << c.what;
    EXPECT_FALSE(fs::exists(fs::symlink_status(state_))) << c.what;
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
  fs::create_directory(lib_);
  const auto dir = open_state_dir(state_);
  ASSERT_TRUE(dir) << dir.error();
  const std::string uuid = "0b7f6c1e-4f3a-4c7e-9a51-2d8e6f4b3a10";
  EXPECT_EQ(recorded_profile(*dir, "veth0"), std::nullopt);
  EXPECT_TRUE(record_profile(*dir, "veth0", uuid));
  EXPECT_EQ(recorded_profile(*dir, "veth0"), uuid);
  EXPECT_EQ(recorded_profile(*dir, "veth1"), std::nullopt);
  // A part file that a crash left mid-write is no obstacle, and none is left.
  std::ofstream(state_ / ".nm-profile-veth0.part") << "0b7f";
  EXPECT_TRUE(record_profile(*dir, "veth0", "11111111-2222-4333-8444-555555555555"));
  EXPECT_EQ(recorded_profile(*dir, "veth0"), "11111111-2222-4333-8444-555555555555");
  EXPECT_FALSE(fs::exists(state_ / ".nm-profile-veth0.part"));
  EXPECT_EQ((fs::status(state_ / "nm-profile-veth0").permissions() & fs::perms::all),
            fs::perms::owner_read | fs::perms::owner_write);
  // Found again once the folder is opened anew, as after a restart.
  const auto again = open_state_dir(state_);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(recorded_profile(*again, "veth0"), "11111111-2222-4333-8444-555555555555");
  EXPECT_TRUE(record_profile(*dir, "veth0", ""));
  EXPECT_TRUE(record_profile(*dir, "veth0", ""));
  EXPECT_EQ(recorded_profile(*dir, "veth0"), std::nullopt);
  EXPECT_FALSE(record_profile(*dir, "a/b", uuid));
  // Only one UUID in its written form is a record; a link is none.
  for (const std::string& text :
       {std::string("not a uuid\n"), uuid + "\nmore\n",
        std::string("0B7F6C1E-4F3A-4C7E-9A51-2D8E6F4B3A10\n"), std::string()}) {
    std::ofstream(state_ / "nm-profile-veth3") << text;
    EXPECT_EQ(recorded_profile(*dir, "veth3"), std::nullopt) << text;
  }
  std::ofstream(temp_.path() / "elsewhere") << uuid << "\n";
  fs::create_symlink(temp_.path() / "elsewhere", state_ / "nm-profile-veth2");
  EXPECT_EQ(recorded_profile(*dir, "veth2"), std::nullopt);
}

}  // namespace
}  // namespace standins

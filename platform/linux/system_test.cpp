/*
 * Exercises the resolver-file writer and the program runner against the real file system and
 * /bin/sh. The fixture gives each resolver test its own temporary folder, and the tests that lock
 * pass a run folder inside it, so no system folder is touched. Checks that need to change
 * ownership or that concern rights as root run only when the tests run as root.
 */
#include "platform/linux/system.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "netcore/testing/fake_tool.hpp"

namespace standins {
namespace {

namespace fs = std::filesystem;

class ResolvConfFile : public ::testing::Test {
 protected:
  // Reads the whole file; a file that cannot be opened reads as empty.
  static std::string contents(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  netcore::testing::TempDir temp_;
  // Declared after temp_, so it is initialised from a folder that already exists.
  const fs::path dir_ = temp_.path();
};

TEST_F(ResolvConfFile, ReplacedWholeKeepingOwnerAndModeWithNothingLeftBeside) {
  const fs::path file = dir_ / "resolv.conf";
  std::ofstream(file) << "nameserver 10.0.0.1\n";
  // Gives the file mode 0640, which the replacement must keep.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // Only root can give the file another owner, so the ownership checks run only as root.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
  }

  ASSERT_TRUE(write_resolv_conf(file, "nameserver 10.0.0.2\n"));
  EXPECT_EQ(contents(file), "nameserver 10.0.0.2\n");
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640U);
  if (root) {
    EXPECT_EQ(info.st_uid, 65534U);
    EXPECT_EQ(info.st_gid, 65534U);
  }
  // A single entry in the folder shows the temporary file was renamed, not left beside the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

  // A new file is readable by all.
  ASSERT_TRUE(write_resolv_conf(dir_ / "new.conf", "nameserver 10.0.0.3\n"));
  ASSERT_EQ(::stat((dir_ / "new.conf").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644U);
}

TEST_F(ResolvConfFile, ALinkToNothingIsRefusedAndLeft) {
  const fs::path link = dir_ / "resolv.conf";
  // The link names a file inside a folder that does not exist.
  fs::create_symlink(dir_ / "stopped" / "stub-resolv.conf", link);
  const std::string refusal = link.string() + " es un enlace a " +
                              (dir_ / "stopped" / "stub-resolv.conf").string() +
                              ", que no existe: el servicio de resolución al que pertenece no está "
                              "activo; no se cambió nada";
  EXPECT_EQ(write_resolv_conf(link, "nameserver 10.0.0.2\n").error(), refusal);
  bool changed = false;
  // The flag records whether the change function was called; the refusal must come first.
  const auto updated = update_resolv_conf(
      link,
      [&](const std::string& text) {
        changed = true;
        return text + "nameserver 10.0.0.2\n";
      },
      (dir_ / "run").string());
  ASSERT_FALSE(updated);
  EXPECT_EQ(updated.error(), refusal);
  EXPECT_FALSE(changed);
  EXPECT_TRUE(fs::is_symlink(link));
  // The refusal creates nothing where the link points.
  EXPECT_FALSE(fs::exists(dir_ / "stopped"));
}

TEST_F(ResolvConfFile, UpdatedUnderTheLockOfOurFolderOnlyWhenChanged) {
  const fs::path file = dir_ / "resolv.conf";
  std::ofstream(file) << "search lan\n";
  const fs::path run = dir_ / "run";
  ASSERT_TRUE(update_resolv_conf(
      file, [](const std::string& text) { return text + "nameserver 10.0.0.2\n"; }, run));
  EXPECT_EQ(contents(file), "search lan\nnameserver 10.0.0.2\n");
  // The lock file remains in the run folder after the update.
  EXPECT_TRUE(fs::exists(run / "resolv.conf.lock"));
  // A folder another could have made is no place for our lock: nothing changes.
  fs::permissions(run, fs::perms::all);
  const auto refused = update_resolv_conf(
      file, [](const std::string&) { return std::string("x"); }, run);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "no se usa " + run.string() +
                                 ": otros usuarios tienen acceso (modo 0777); no se cambió nada");
  EXPECT_EQ(contents(file), "search lan\nnameserver 10.0.0.2\n");
}

TEST_F(ResolvConfFile, ALinkKeepsPointingAtTheFileItNames) {
  fs::create_directory(dir_ / "run");
  const fs::path target = dir_ / "run" / "resolv.conf";
  std::ofstream(target) << "nameserver 10.0.0.1\n";
  const fs::path link = dir_ / "resolv.conf";
  fs::create_symlink(target, link);

  // The write goes through to the named file and the link itself survives.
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
  // The missing parent folder makes creating the temporary file fail with code 2, which the
  // message shows.
  const auto unwritable = write_resolv_conf(dir_ / "no" / "such" / "resolv.conf", "");
  ASSERT_FALSE(unwritable);
  EXPECT_NE(unwritable.error().find("(os error 2)"), std::string::npos) << unwritable.error();
}

TEST(Programs, FoundOnlyInTheSystemFoldersAndRunWithoutAShell) {
  const auto sh = find_program("sh");
  ASSERT_TRUE(sh);
  EXPECT_TRUE(sh->starts_with("/usr/") || sh->starts_with("/bin") || sh->starts_with("/sbin"));
  EXPECT_FALSE(find_program("no-such-program-of-ours"));
  // "a; b" becomes $0 as one argument; no shell splits it at the semicolon.
  EXPECT_EQ(run(*sh, {"-c", "printf '%s' \"$0\"", "a; b"}), "a; b");
  EXPECT_EQ(run(*sh, {"-c", "echo 'RTNETLINK answers: File exists' >&2; exit 2"}).error(),
            "sh: RTNETLINK answers: File exists");
  EXPECT_EQ(run(*sh, {"-c", "exit 3"}).error(), "sh falló sin decir por qué");
  // A signal with empty stderr gives no trailing colon.
  EXPECT_EQ(run(*sh, {"-c", "kill -XFSZ $$"}).error(), "sh falló (señal SIGXFSZ)");
  EXPECT_EQ(run(*sh, {"-c", "echo 'half done' >&2; kill -INT $$"}).error(),
            "sh falló (señal SIGINT): half done");
  EXPECT_EQ(require_program("no-such-program-of-ours", "paquete-x").error(),
            "falta el programa no-such-program-of-ours (paquete paquete-x)");
}

TEST(Programs, AsRootOneThatOthersCanChangeNeverRuns) {
  // Only as root does the vetting refuse files that others can change.
  if (::geteuid() != 0) GTEST_SKIP() << "only root checks";
  netcore::testing::TempDir temp;
  // Uses the canonical path, so it matches the path named in the refusal.
  const fs::path tool = fs::canonical(temp.path()) / "tool";
  const fs::path ran = temp.path() / "ran";
  std::ofstream(tool) << "#!/bin/sh\ntouch " << ran << "\n";
  // Makes the tool writable by everyone; the refusal means the script never ran, and no marker
  // file appears.
  fs::permissions(tool, fs::perms::all);
  EXPECT_EQ(run(tool, {}).error(), "no se ejecuta " + tool.string() +
                                       " con derechos de administrador: otros usuarios pueden "
                                       "escribir en " +
                                       tool.string());
  EXPECT_FALSE(fs::exists(ran));
  // Once group and others lose write access, the same tool runs and leaves its marker.
  fs::permissions(tool, fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
  EXPECT_TRUE(run(tool, {}));
  EXPECT_TRUE(fs::exists(ran));
}

}  // namespace
}  // namespace standins

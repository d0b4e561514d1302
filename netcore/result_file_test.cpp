// The result file of the privileged mode: written only as a plain file of one
// name, and as root through pkexec only where the caller could write.
#include "netcore/result_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "netcore/fd.hpp"
#include "netcore/testing/as_nobody.hpp"
#include "netcore/testing/fake_tool.hpp"

namespace netcore {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes; a file that cannot be opened comes back empty.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each test gets its own temporary folder. `target` is a file that must never change, and `result`
// is where the message goes.
class ResultFile : public ::testing::Test {
 protected:
  // Declared first so that it is built before the paths below, which are made from its path in
  // declaration order.
  testing::TempDir temp_;
  const fs::path dir_ = temp_.path();
  const fs::path target_ = dir_ / "target";
  const fs::path result_ = dir_ / "result";
};

// Each layout must either take the message as the whole file or be refused with its reason. In no
// case may the file behind a link or a second name change.
TEST_F(ResultFile, OnlyAPlainFileOfOneNameIsWritten) {
  struct Case {
    const char* what;
    std::function<void()> lay_out;
    std::string refusal;  // empty: the message is written
  };
  // The existing longer file shows that the old content is cut off: "el mensaje" must be all that
  // is left.
  const Case cases[] = {
      {"a missing file", [] {}, ""},
      {"an existing longer file", [&] { std::ofstream(result_) << "old and longer text"; }, ""},
      {"a link to a file", [&] { fs::create_symlink(target_, result_); }, "es un enlace simbólico"},
      {"a link to nothing",
       [&] {
         // With `target` removed the link dangles, so writing through it would create a file; the
         // refusal has to come first.
         fs::remove(target_);
         fs::create_symlink(target_, result_);
       },
       "es un enlace simbólico"},
      {"a second name of a file", [&] { fs::create_hard_link(target_, result_); },
       "el archivo tiene otros nombres (enlaces duros)"},
      {"a pipe nobody reads", [&] { ::mkfifo(result_.c_str(), 0666); }, "no es un archivo regular"},
  };
  // The cases share one folder, so each starts from the same state: no `result`, and a `target`
  // holding "untouched".
  for (const auto& c : cases) {
    fs::remove(result_);
    std::ofstream(target_) << "untouched";
    c.lay_out();
    // No caller and no mask are passed, so the process writes under its own identity.
    const auto refused = write_result_file(result_, "el mensaje");
    if (c.refusal.empty()) {
      EXPECT_EQ(refused, std::nullopt) << c.what;
      EXPECT_EQ(slurp(result_), "el mensaje") << c.what;
    } else {
      // A refusal has a fixed prefix, then the path, then the case's reason.
      EXPECT_EQ(refused, "no se escribe el resultado en " + result_.string() + ": " + c.refusal)
          << c.what;
    }
    // The dangling-link case removed its target, so only there is the check skipped.
    if (fs::exists(target_)) {
      EXPECT_EQ(slurp(target_), "untouched") << c.what;
    }
  }
}

// With a reader present, opening the pipe for writing would not block. The refusal must still
// come, and nothing may reach the reader.
TEST_F(ResultFile, APipeWithAReaderIsRefusedWithoutBlocking) {
  ASSERT_EQ(::mkfifo(result_.c_str(), 0666), 0);
  // O_NONBLOCK lets the read end open at once; a blocking open would wait for a writer.
  const Fd reader{::open(result_.c_str(), O_RDONLY | O_NONBLOCK)};
  ASSERT_GE(reader.get(), 0);
  EXPECT_EQ(write_result_file(result_, "x"),
            "no se escribe el resultado en " + result_.string() + ": no es un archivo regular");
  char byte = 0;
  // A read of 0 (end of file) or -1 (EAGAIN) shows no byte arrived; a result of 1 would mean the
  // message got through.
  EXPECT_LE(::read(reader.get(), &byte, 1), 0);
}

// A path under folders that do not exist cannot be opened, and that plain failure is not reported.
TEST_F(ResultFile, AFailureToOpenIsNotReported) {
  EXPECT_EQ(write_result_file(dir_ / "no" / "such" / "folder", "x"), std::nullopt);
}

// The environment is shared by the whole process. So each case sets or unsets both variables
// before asking, and both are cleared at the end for the tests that follow.
TEST(CallingUser, SudosOwnVariableComesBeforeAPkexecUidKeptThroughIt) {
  struct Case {
    const char* pkexec_uid;
    const char* sudo_uid;
    std::optional<std::string> variable;
    std::string uid;
  };
  // In the last case both variables are set, and SUDO_UID wins even over a PKEXEC_UID of "0".
  const Case cases[] = {
      {nullptr, nullptr, std::nullopt, ""},
      {"1000", nullptr, "PKEXEC_UID", "1000"},
      {nullptr, "1001", "SUDO_UID", "1001"},
      {"0", "1001", "SUDO_UID", "1001"},
  };
  for (const auto& c : cases) {
    const std::pair<const char*, const char*> variables[] = {{"PKEXEC_UID", c.pkexec_uid},
                                                             {"SUDO_UID", c.sudo_uid}};
    for (const auto& [name, value] : variables) {
      if (value != nullptr) {
        ::setenv(name, value, 1);
      } else {
        ::unsetenv(name);
      }
    }
    const auto caller = calling_user();
    // An absent caller is mapped to std::nullopt, so the first case, with neither variable set, is
    // checked too.
    EXPECT_EQ(caller ? std::optional(caller->variable) : std::nullopt, c.variable);
    if (caller) {
      EXPECT_EQ(caller->uid, c.uid);
    }
  }
  ::unsetenv("PKEXEC_UID");
  ::unsetenv("SUDO_UID");
}

// Through pkexec or sudo alike.
TEST_F(ResultFile, ForACallingUserRootWritesOnlyWhereTheCallerCould) {
  // Taking another user's identity needs root; under any other user the test is skipped.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const uid_t nobody = 65534;
  // The caller may pass through the test's folder but not write in it.
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::others_exec);
  // `open` gets mode 0777, so the caller may create files in it.
  fs::create_directory(dir_ / "open");
  fs::permissions(dir_ / "open", fs::perms::all);
  // The same checks run under either variable, because the caller is treated the same way through
  // pkexec and sudo.
  for (const char* variable : {"PKEXEC_UID", "SUDO_UID"}) {
    const CallingUser caller{variable, "65534"};
    // Removing the previous round's files makes each round start fresh.
    fs::remove(dir_ / "open" / "root-file");
    fs::remove(dir_ / "open" / "new");

    // A folder only root may write in: nothing is created there.
    EXPECT_EQ(write_result_file(result_, "x", std::nullopt, caller), std::nullopt);
    // The call above still returned std::nullopt, since a plain failure to open is not reported.
    EXPECT_FALSE(fs::exists(result_)) << variable;
    // A root file the caller may not write, in a folder the caller may use.
    std::ofstream(dir_ / "open" / "root-file") << "root's";
    // Mode 0604 leaves root alone able to write the file.
    fs::permissions(dir_ / "open" / "root-file",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    EXPECT_EQ(write_result_file(dir_ / "open" / "root-file", "x", std::nullopt, caller),
              std::nullopt);
    EXPECT_EQ(slurp(dir_ / "open" / "root-file"), "root's") << variable;
    // A new file in a folder open to the caller is the caller's.
    EXPECT_EQ(write_result_file(dir_ / "open" / "new", "el mensaje", std::nullopt, caller),
              std::nullopt);
    EXPECT_EQ(slurp(dir_ / "open" / "new"), "el mensaje") << variable;
    struct stat info {};
    ASSERT_EQ(::stat((dir_ / "open" / "new").c_str(), &info), 0);
    // A file created under the caller's identity is owned by uid 65534, not by root.
    EXPECT_EQ(info.st_uid, nobody) << variable;

    // Each of these texts is refused with a message quoting the variable and the text as given,
    // and no file is made.
    for (const char* bad : {"", "abc", "-1", "4294967295", "65534x"}) {
      EXPECT_EQ(
          write_result_file(dir_ / "open" / "other", "x", std::nullopt, CallingUser{variable, bad}),
          "no se escribe el resultado en " + (dir_ / "open" / "other").string() + ": " + variable +
              " no es un usuario: " + bad);
      EXPECT_FALSE(fs::exists(dir_ / "open" / "other")) << bad;
    }
  }

  // Root's own identity is back afterwards.
  EXPECT_EQ(write_result_file(result_, "root again"), std::nullopt);
  EXPECT_EQ(slurp(result_), "root again");
  // setfsuid with -1 changes nothing and returns the current filesystem user id, which must be
  // root's 0 again.
  EXPECT_EQ(::setfsuid(static_cast<uid_t>(-1)), 0);
}

// The process's own umask is root's clean one; a file made new is the
// invoker's, made with the invoker's umask.
TEST_F(ResultFile, ANewFileGetsTheInvokersUmask) {
  // umask can only be read by setting it, so it is set and put back at once.
  const mode_t before = ::umask(022);
  ::umask(before);
  // Each mask m must give the new file mode 0666 & ~m: 027 leaves 0640, 077 leaves 0600, 0 leaves
  // 0666.
  for (const mode_t mask : {mode_t{0}, mode_t{077}, mode_t{027}}) {
    const fs::path path = dir_ / ("new-" + std::to_string(mask));
    EXPECT_EQ(write_result_file(path, "x", mask), std::nullopt);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << mask;
  }
  // Reading the umask back shows that none of the masks given to write_result_file became the
  // process's own.
  const mode_t after = ::umask(before);
  EXPECT_EQ(after, before) << "the process's own umask changed";
}

// A set-ID file the caller may write keeps its bits only as far as the
// caller writing it would keep them: the kernel clears them for any writer
// but root.
TEST_F(ResultFile, ThroughPkexecASetIdFileEndsAsTheCallersOwnWriteLeavesIt) {
  // Creating files for other owners and acting as the caller both need root.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  // Others may pass through the folder but not write in it, so each write lands on the existing
  // file.
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::others_exec);
  struct Case {
    const char* name;
    mode_t mode;
    uid_t owner;  // the group too
  } cases[] = {
      {"root's, set-user-ID and set-group-ID, anyone may write", 06777, 0},
      {"root's, set-group-ID without group execution", 02666, 0},
      {"the caller's own, set-group-ID", 02775, testing::kNobody},
  };
  // chmod comes after chown, because a change of owner can clear set-ID bits and each case must
  // start with its full mode.
  const auto make = [&](const fs::path& path, const Case& c) {
    std::ofstream(path) << "old";
    ASSERT_EQ(::chown(path.c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
  };
  // Keeps the permission and set-ID bits. A file that cannot be looked at gives 0.
  const auto mode_of = [](const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
  };
  // In each case two files start alike. The caller writes one itself, write_result_file writes the
  // other as root on the caller's behalf, and both must end with equal modes.
  for (const auto& c : cases) {
    const fs::path by_root = dir_ / "by-root";
    const fs::path by_caller = dir_ / "by-caller";
    make(by_root, c);
    make(by_caller, c);
    bool wrote = false;
    // The caller's own write is the reference. It must succeed, or there is nothing to compare
    // against.
    ASSERT_TRUE(testing::run_as_nobody([&] { wrote = bool(std::ofstream(by_caller) << "x"); }));
    ASSERT_TRUE(wrote) << c.name;
    EXPECT_EQ(write_result_file(by_root, "x", std::nullopt, CallingUser{"PKEXEC_UID", "65534"}),
              std::nullopt)
        << c.name;
    EXPECT_EQ(slurp(by_root), "x") << c.name;
    EXPECT_EQ(mode_of(by_root), mode_of(by_caller)) << c.name;
    // In every case listed the caller's own write also clears both set-ID bits, so root's write
    // must not keep either.
    EXPECT_EQ(mode_of(by_root) & (S_ISUID | S_ISGID), 0u) << c.name;
  }
}

}  // namespace
}  // namespace netcore

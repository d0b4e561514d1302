// The command runner and the messages of the core's errors.
#include "netcore/exec.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "netcore/testing/fake_tool.hpp"

namespace netcore {
namespace {

using namespace std::chrono_literals;

TEST(CommandDisplay, QuotesOnlyArgumentsWithABlank) {
  // Each case is an argument list and its expected display: a tab or backslash needs no quotes, an
  // empty argument leaves two blanks, and no arguments leave a trailing blank.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-setdnsservers", "Wi-Fi", "Empty"}, "/usr/sbin/networksetup -setdnsservers Wi-Fi Empty"},
      {{"-setdhcp", "Thunderbolt Bridge"},
       "/usr/sbin/networksetup -setdhcp \"Thunderbolt Bridge\""},
      {{"a\"b c"}, "/usr/sbin/networksetup \"a\"b c\""},
      {{"a\\b\tc"}, "/usr/sbin/networksetup a\\b\tc"},
      {{"x", "", "y"}, "/usr/sbin/networksetup x  y"},
      {{}, "/usr/sbin/networksetup "},
  };
  for (const auto& [args, shown] : cases) {
    EXPECT_EQ(command_display(new_command("/usr/sbin/networksetup", args)), shown);
  }
}

// Runs a shell snippet as a program of its own.
class Script {
 public:
  explicit Script(const std::string& body) {
    path_ = dir_.path() / "script";
    // Each Script has its own temporary directory; the /bin/sh line plus owner_all permissions
    // make the file runnable as a program.
    std::ofstream(path_) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all);
  }
  Result<std::string> run(std::vector<std::string> args = {}) const {
    // Runs with no cancellation.
    return run_command(new_command(path_.string(), std::move(args)));
  }
  std::string path() const { return path_.string(); }

 private:
  testing::TempDir dir_;
  std::filesystem::path path_;
};

TEST(RunCommand, SuccessGivesStandardOutputUnchanged) {
  // Stderr is dropped on success and the leading blank is kept; the lone byte 0xFF is not valid
  // UTF-8 and becomes U+FFFD, encoded EF BF BD.
  Script script("printf ' out\\n'; printf 'ignored' >&2; printf 'x\\377y'");
  auto out = script.run();
  ASSERT_TRUE(out) << error_message(out.error());
  EXPECT_EQ(*out, " out\nx\xEF\xBF\xBDy");
}

TEST(RunCommand, FailuresBecomeCommandFailed) {
  struct Case {
    std::string body;
    std::optional<std::int32_t> code;
    std::string detail;
    std::optional<int> signal = std::nullopt;
  };
  // When stderr is empty, the trimmed stdout text is the detail; a program killed by a signal has
  // no code and carries the signal.
  const Case cases[] = {
      {"echo 'bad thing' >&2; exit 4", 4, "bad thing"},
      {"printf '  only stdout \\n'; exit 1", 1, "only stdout"},
      {"printf '\\342\\200\\203both\\n' >&2; echo out; exit 2", 2, "both"},  // U+2003 trimmed
      {"exit 255", 255, ""},
      {"kill -TERM $$", std::nullopt, "", SIGTERM},
      {"echo 'writing' >&2; kill -XFSZ $$", std::nullopt, "writing", SIGXFSZ},
  };
  for (const auto& c : cases) {
    Script script(c.body);
    // The argument holding a blank shows up quoted in cmd.
    auto out = script.run({"a b"});
    ASSERT_FALSE(out) << c.body;
    const auto* failed = std::get_if<CommandFailed>(&out.error());
    ASSERT_NE(failed, nullptr) << c.body;
    EXPECT_EQ(failed->cmd, script.path() + " \"a b\"");
    EXPECT_EQ(failed->code, c.code);
    EXPECT_EQ(failed->stderr_text, c.detail);
    EXPECT_EQ(failed->signal, c.signal);
  }
  Script exit4("echo 'bad thing' >&2; exit 4");
  // With no arguments, the displayed command ends in a blank before the closing backtick.
  EXPECT_EQ(error_message(exit4.run().error()),
            "el comando `" + exit4.path() + " ` falló (código Some(4)): bad thing");
  // A signal is the reason: named, and what the program said follows it.
  Script killed("kill -KILL $$");
  // SIGKILL with nothing on stderr, so no colon follows the signal.
  EXPECT_EQ(error_message(killed.run().error()),
            "el comando `" + killed.path() + " ` falló (señal SIGKILL)");
  Script file_too_large("echo 'half written' >&2; kill -XFSZ $$");
  EXPECT_EQ(error_message(file_too_large.run().error()),
            "el comando `" + file_too_large.path() + " ` falló (señal SIGXFSZ): half written");
}

TEST(SignalName, NamesEverySignalTheKernelSends) {
  const std::pair<int, std::string> cases[] = {
      {SIGXFSZ, "SIGXFSZ"},
      {SIGKILL, "SIGKILL"},
      {SIGTERM, "SIGTERM"},
      {SIGRTMIN, "SIGRTMIN"},
      {SIGRTMIN + 2, "SIGRTMIN+2"},
      {SIGRTMAX, "SIGRTMIN+" + std::to_string(SIGRTMAX - SIGRTMIN)},
      {200, "200"},
  };
  for (const auto& [signal, name] : cases) EXPECT_EQ(signal_name(signal), name);
}

// What this process blocks or ignores (as an invoker's state would have it)
// never reaches the programs it starts.
TEST(RunCommand, ProgramsStartWithNoSignalBlockedOrIgnored) {
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  sigaddset(&blocked, SIGTERM);
  sigset_t saved;
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &saved), 0);
  const auto previous_hup = ::signal(SIGHUP, SIG_IGN);
  const auto previous_pipe = ::signal(SIGPIPE, SIG_IGN);
  // This process blocks SIGUSR1 and SIGTERM and ignores SIGHUP and SIGPIPE during the run, then
  // restores them before any assertion. cat reads its own status file, so the masks shown are the
  // ones the child started with.
  auto status = run_command(new_command("/bin/cat", {"/proc/self/status"}));
  ::signal(SIGHUP, previous_hup);
  ::signal(SIGPIPE, previous_pipe);
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  ASSERT_TRUE(status) << error_message(status.error());
  // All zeros: nothing blocked.
  EXPECT_NE(status->find("\nSigBlk:\t0000000000000000\n"), std::string::npos) << *status;
  // The C library starts every program with its own two signals (32 and 33,
  // below SIGRTMIN, which no program may use) ignored.
  const auto ignored = status->find("\nSigIgn:\t");
  ASSERT_NE(ignored, std::string::npos);
  // The prefix "\nSigIgn:\t" is nine characters long, and the mask after it is 16 hexadecimal
  // digits.
  const auto bits = std::stoull(status->substr(ignored + 9, 16), nullptr, 16);
  // Bit n-1 stands for signal n, so bits 31 and 32 are signals 32 and 33; every other bit must be
  // clear.
  EXPECT_EQ(bits & ~((1ull << 31) | (1ull << 32)), 0u) << *status;
}

TEST(RunCommand, LargeOutputsOnBothStreamsDoNotDeadlock) {
  // Three million bytes on each stream is far more than a pipe holds, so reading one stream to its
  // end before the other would block both sides.
  Script script(
      "head -c 3000000 /dev/zero | tr '\\0' a; head -c 3000000 /dev/zero | tr '\\0' b >&2");
  auto out = script.run();
  ASSERT_TRUE(out);
  // Only stdout is returned; stderr is read and dropped.
  EXPECT_EQ(out->size(), 3000000u);
}

TEST(RunCommand, StandardInputIsEmpty) {
  // cat copies standard input, which here is /dev/null, so it ends at once with nothing.
  Script script("cat");
  auto out = script.run();
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "");
}

TEST(RunCommand, NoShellAndNoSearchPath) {
  // The missing program fails inside posix_spawn with ENOENT, which becomes Io.
  auto missing = run_command(new_command("/nonexistent/tool", {}));
  ASSERT_FALSE(missing);
  ASSERT_TRUE(std::holds_alternative<Io>(missing.error()));
  EXPECT_EQ(error_message(missing.error()), "No such file or directory (os error 2)");
  EXPECT_FALSE(error_source(missing.error()));

  // A bare name is not looked up in the search path, so this fails too.
  auto relative = run_command(new_command("sh", {"-c", "true"}));
  ASSERT_FALSE(relative);
  EXPECT_TRUE(std::holds_alternative<Io>(relative.error()));

  Script echo("printf '%s|' \"$@\"");
  // The arguments reach the script untouched: no variable expansion, no command separator and no
  // glob.
  auto out = echo.run({"$HOME", "a;b", "*"});
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "$HOME|a;b|*|");
}

// A program waiting for the user (an administrator prompt, say): it marks
// that it runs, then waits up to 30 s for a file that never comes.
TEST(RunCommand, CancellationStopsTheProgramOrKeepsItFromStarting) {
  // Each case says when cancel comes and whether the program ignores SIGTERM; code and detail are
  // the expected CommandFailed fields.
  struct Case {
    const char* name;
    bool cancel_first;  // cancelled before the run, else once the program runs
    bool ignores_term;  // the program outlives SIGTERM and ends by itself
    std::optional<std::int32_t> code;
    std::string detail;
  } cases[] = {
      {"cancelled before: never started", true, false, std::nullopt, "cancelled"},
      {"cancelled while it runs: stopped", false, false, std::nullopt, "cancelled"},
      {"ends by itself: its own outcome", false, true, 3, "own end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const auto started = dir.path() / "started";
    // The loop checks 300 times at 0.1 s each, up to 30 s, and breaks once the go file exists;
    // trap '' TERM makes the shell ignore SIGTERM.
    Script script(std::string(c.ignores_term ? "trap '' TERM\n" : "") + "touch '" +
                  started.string() +
                  "'\ni=0\nwhile [ $i -lt 300 ]; do sleep 0.1; i=$((i+1));"
                  " [ -f '" +
                  (dir.path() / "go").string() +
                  "' ] && break; done\n"
                  "echo 'own end' >&2; exit 3");
    Cancellation cancellation;
    if (c.cancel_first) cancellation.cancel();
    // Waits for the started file, so that cancel comes while the program runs.
    std::thread canceller([&] {
      if (c.cancel_first) return;
      while (!std::filesystem::exists(started)) std::this_thread::sleep_for(10ms);
      cancellation.cancel();
      // The program that outlives the signal ends when told to.
      if (c.ignores_term) std::ofstream(dir.path() / "go");
    });
    // The first case returns without spawning, the second ends by SIGTERM, and the third exits
    // with code 3 once the go file appears.
    auto out = run_command(new_command(script.path(), {}), &cancellation);
    canceller.join();
    ASSERT_FALSE(out);
    const auto* failed = std::get_if<CommandFailed>(&out.error());
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->code, c.code);
    EXPECT_EQ(failed->stderr_text, c.detail);
    // The started file exists only if the program ran.
    EXPECT_EQ(std::filesystem::exists(started), !c.cancel_first);
  }
}

TEST(Cancellation, WaitEndsWhenItComes) {
  Cancellation cancellation;
  // Not cancelled yet, so the 1 ms wait times out and returns false.
  EXPECT_FALSE(cancellation.wait_for(1ms));
  EXPECT_FALSE(cancellation.cancelled());
  std::thread later([&] { cancellation.cancel(); });
  // Far longer than any test runs: only the cancellation ends the wait.
  EXPECT_TRUE(cancellation.wait_for(std::chrono::hours(1)));
  later.join();
  EXPECT_TRUE(cancellation.cancelled());
  // Once cancelled, even a zero wait returns true.
  EXPECT_TRUE(cancellation.wait_for(0ms));
}

TEST(CoreErrorText, MessagesAndDebugForms) {
  // Each error paired with its user message and its debug form; the Json message appends the line
  // and column.
  const std::pair<CoreError, std::pair<std::string, std::string>> cases[] = {
      {Invalid{"falta payload"},
       {"configuración inválida: falta payload", "Invalid(\"falta payload\")"}},
      {Unsupported{"x"}, {"no soportado en esta plataforma: x", "Unsupported(\"x\")"}},
      {PermissionDenied{}, {"permiso denegado o elevación cancelada", "PermissionDenied"}},
      {CommandFailed{"/bin/x \"a b\"", 4, "no"},
       {"el comando `/bin/x \"a b\"` falló (código Some(4)): no",
        "CommandFailed { cmd: \"/bin/x \\\"a b\\\"\", code: Some(4), stderr: \"no\" }"}},
      {Decrypt{}, {"contraseña incorrecta o archivo dañado", "Decrypt"}},
      {AdapterNotFound{"en9"}, {"adaptador no encontrado: en9", "AdapterNotFound(\"en9\")"}},
      {Json{json::JsonError{"missing field `id`", 3, 4}},
       {"missing field `id` at line 3 column 4",
        "Json(Error(\"missing field `id`\", line: 3, column: 4))"}},
  };
  for (const auto& [error, texts] : cases) {
    EXPECT_EQ(error_message(error), texts.first);
    EXPECT_EQ(fmt_error_debug(error), texts.second);
    // error_source is empty for every variant.
    EXPECT_FALSE(error_source(error));
  }
}

}  // namespace
}  // namespace netcore

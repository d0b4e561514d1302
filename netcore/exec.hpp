// External commands: the one way the system starts a program, and its
// one-line display text.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "netcore/error.hpp"

namespace netcore {

struct CommandSpec {
  std::string program;  // absolute path; never looked up in a search path
  std::vector<std::string> args;

  bool operator==(const CommandSpec&) const = default;
};

CommandSpec new_command(std::string program, std::vector<std::string> args);

// The program path and the arguments joined by blanks; an argument holding a
// blank is put in double quotes, with nothing inside escaped.
std::string command_display(const CommandSpec& command);

// Stops, once and for good, what other threads wait for: the programs run
// with it are sent SIGTERM and none starts after, and its waits end early.
// Used when the application ends while a job still waits for a program that
// asks the user something (an administrator prompt).
class Cancellation {
 public:
  void cancel();
  bool cancelled() const;
  // Sleeps until `limit` has passed or the cancellation comes; true when it
  // has come.
  bool wait_for(std::chrono::milliseconds limit) const;

 private:
  friend Result<std::string> run_command(const CommandSpec& command, Cancellation* cancellation);
  // A child started (and signalled at once when too late); a child that has
  // ended but is not reaped yet, so its number cannot have gone to another.
  void started(pid_t pid);
  void ended(pid_t pid);

  mutable std::mutex mutex_;
  mutable std::condition_variable cancelled_changed_;
  bool cancelled_ = false;
  std::vector<pid_t> running_;
};

// Runs the program directly (no shell), with empty standard input, and waits
// for it. Exit status 0: its standard output (lossy UTF-8, untrimmed).
// Otherwise CommandFailed, which names the signal that ended the program, if
// one did; a program that cannot be started is Io. The program starts with no
// signal blocked and every signal's action the default. With a
// cancellation that has come, the program is not started, or is sent SIGTERM;
// the result is then CommandFailed with no code and the text "cancelled",
// unless the program ended by itself.
Result<std::string> run_command(const CommandSpec& command, Cancellation* cancellation = nullptr);

}  // namespace netcore

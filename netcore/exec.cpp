/*
 * Starts external programs with posix_spawn. Standard input comes from /dev/null, and standard
 * output and error go into two close-on-exec pipes that drain reads together. The child is then
 * reaped, and its status becomes either the output or a CommandFailed. A Cancellation is shared
 * between threads: a mutex guards its flag and its list of running ids, run_command registers a
 * child through started after spawning and unregisters it through ended once it has exited but
 * before reaping, and cancel sends SIGTERM to every listed id.
 */
#include "netcore/exec.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <utility>

#include "netcore/fd.hpp"
#include "netcore/log.hpp"
#include "netcore/text.hpp"

// Passed to posix_spawn, so the child gets this process's environment.
extern char** environ;

namespace netcore {

CommandSpec new_command(std::string program, std::vector<std::string> args) {
  return CommandSpec{std::move(program), std::move(args)};
}

std::string command_display(const CommandSpec& command) {
  std::string out = command.program;
  // The blank after the program is written even with no arguments, so such a command is shown with
  // a trailing blank.
  out.push_back(' ');
  bool first = true;
  for (const auto& arg : command.args) {
    if (!first) out.push_back(' ');
    first = false;
    // Only a space triggers quotes; tabs and quote characters inside the argument are left as they
    // are.
    if (arg.find(' ') != std::string::npos) {
      out.push_back('"');
      out.append(arg);
      out.push_back('"');
    } else {
      out.append(arg);
    }
  }
  return out;
}

namespace {

struct Pipe {
  Fd read;
  Fd write;
};

std::expected<Pipe, int> make_pipe() {
  int fds[2];
  // O_CLOEXEC keeps these ends out of any program spawned meanwhile; the child still receives its
  // ends because dup2 clears the flag on the copy.
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(errno);
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

// Reads both pipes to their end at once, so a child that fills one of them
// never blocks while we wait on the other.
int drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  std::array<pollfd, 2> fds{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
  std::array<std::string*, 2> sinks{&out, &err};
  // Counts the streams not yet at end of file; the loop ends when both are.
  int open = 2;
  char buffer[65536];
  while (open > 0) {
    // A timeout of -1 waits without limit; an interrupted poll is retried, and any other failure
    // returns its errno.
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // A negative fd makes poll ignore the entry from then on; a hang-up also lands here,
        // because its read returns 0.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  return 0;
}

CoreError cancelled_error(const CommandSpec& command) {
  return CommandFailed{command_display(command), std::nullopt, "cancelled"};
}

}  // namespace

void Cancellation::cancel() {
  std::lock_guard lock(mutex_);
  if (cancelled_) return;
  cancelled_ = true;
  // Runs only once; each child registered so far gets SIGTERM while the lock is held, and
  // notify_all wakes every wait_for.
  for (const pid_t pid : running_) ::kill(pid, SIGTERM);
  cancelled_changed_.notify_all();
}

bool Cancellation::cancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

bool Cancellation::wait_for(std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return cancelled_changed_.wait_for(lock, limit, [this] { return cancelled_; });
}

void Cancellation::started(pid_t pid) {
  std::lock_guard lock(mutex_);
  // A child registered after cancel is signalled at once, so a cancel that races with the spawn is
  // not lost.
  if (cancelled_) ::kill(pid, SIGTERM);
  running_.push_back(pid);
}

void Cancellation::ended(pid_t pid) {
  std::lock_guard lock(mutex_);
  std::erase(running_, pid);
}

Result<std::string> run_command(const CommandSpec& command, Cancellation* cancellation) {
  if (log::enabled(log::Level::debug, "netcore::exec")) {
    log::write(log::Level::debug, "netcore::exec", "exec: " + command_display(command));
  }
  // Checked first, so a cancelled run never starts the program.
  if (cancellation != nullptr && cancellation->cancelled()) return fail(cancelled_error(command));

  auto out_pipe = make_pipe();
  if (!out_pipe) return io_errno(out_pipe.error());
  auto err_pipe = make_pipe();
  if (!err_pipe) return io_errno(err_pipe.error());
  Fd null_in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  // Pipes already made are closed by their Fd destructors on each early return.
  if (null_in.get() < 0) return io_errno(errno);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, null_in.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out_pipe->write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_pipe->write.get(), STDERR_FILENO);

  std::vector<char*> argv;
  argv.reserve(command.args.size() + 2);
  argv.push_back(const_cast<char*>(command.program.c_str()));
  for (const auto& arg : command.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  // The program starts with no signal blocked or ignored, whatever this
  // process blocks or ignores: a daemon started as root (the DHCP client)
  // must not keep a mask that its invoker chose, nor one we hold ourselves.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  // The two attributes set above take effect only with these flags.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  const int spawned =
      ::posix_spawn(&pid, command.program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // posix_spawn returns the error number itself, such as ENOENT for a missing program, which
  // becomes Io.
  if (spawned != 0) return io_errno(spawned);

  // The parent must close its copies of the write ends, or drain would never see end of file.
  out_pipe->write.reset();
  err_pipe->write.reset();
  null_in.reset();

  if (cancellation != nullptr) cancellation->started(pid);

  std::string out;
  std::string err;
  const int drained = drain(out_pipe->read.get(), err_pipe->read.get(), out, err);

  if (cancellation != nullptr) {
    // Waits for the end without reaping: until the cancellation has let go of
    // the number, no other process can be given it and then signalled.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 &&
           errno == EINTR) {
    }
    cancellation->ended(pid);
  }
  int status = 0;
  // Reaps the child; EINTR retries, and any other failure is Io.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return io_errno(errno);
  }
  // A drain error is reported only after reaping, so the child is not left unreaped.
  if (drained != 0) return io_errno(drained);

  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return utf8_lossy(out);
  // A program stopped by the cancellation; one that ended by itself keeps its
  // own outcome.
  if (cancellation != nullptr && cancellation->cancelled() && WIFSIGNALED(status)) {
    return fail(cancelled_error(command));
  }

  const std::string err_text = utf8_lossy(err);
  const std::string out_text = utf8_lossy(out);
  // The detail is the trimmed stderr text, or the trimmed stdout text when stderr is blank.
  std::string detail(trim_white_space(err_text));
  if (detail.empty()) detail = std::string(trim_white_space(out_text));
  std::optional<std::int32_t> code;
  // The code is set only for a normal exit and the signal only for a death by signal.
  if (WIFEXITED(status)) code = WEXITSTATUS(status);
  std::optional<int> signal;
  if (WIFSIGNALED(status)) signal = WTERMSIG(status);
  return fail(CommandFailed{command_display(command), code, std::move(detail), signal});
}

}  // namespace netcore

#include "netcore/process_state.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

namespace netcore {
namespace {

constexpr rlim_t kInfinity = RLIM_INFINITY;
constexpr rlim_t kMiB = 1024 * 1024;
// systemd's DefaultLimitNOFILE: select() needs the soft 1024, and the hard
// limit lets a program that wants more raise it itself.
constexpr rlim_t kOpenFilesHard = 524288;

// A number the kernel shows in /proc/sys; /proc is the kernel's whatever
// mount namespace the process is in, and only root may change these values.
std::optional<rlim_t> read_sysctl(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  char text[32];
  ssize_t n = 0;
  do {
    n = ::read(fd, text, sizeof text);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n <= 0) return std::nullopt;
  rlim_t value = 0;
  const auto [end, error] = std::from_chars(text, text + n, value);
  if (error != std::errc{} || end == text || (end != text + n && *end != '\n')) return std::nullopt;
  return value;
}

void reset_limit(const LimitDefault& limit) {
  const rlimit wanted{limit.soft, limit.hard};
  if (::setrlimit(limit.resource, &wanted) == 0) return;
  // Without the right to raise a hard limit: the soft one as near the default
  // as the hard one allows.
  rlimit current{};
  if (::getrlimit(limit.resource, &current) != 0) return;
  const rlimit within{std::min(limit.soft, current.rlim_max), current.rlim_max};
  (void)::setrlimit(limit.resource, &within);
}

}  // namespace

std::vector<LimitDefault> default_limits(std::optional<rlim_t> nr_open,
                                         std::optional<rlim_t> threads_max) {
  const rlim_t open_files_hard = std::min(kOpenFilesHard, nr_open.value_or(kOpenFilesHard));
  const rlim_t tasks = threads_max ? std::max<rlim_t>(*threads_max / 2, 1) : kInfinity;
  return {
      {RLIMIT_CPU, kInfinity, kInfinity},
      {RLIMIT_FSIZE, kInfinity, kInfinity},
      {RLIMIT_DATA, kInfinity, kInfinity},
      {RLIMIT_STACK, 8 * kMiB, kInfinity},
      {RLIMIT_CORE, 0, kInfinity},
      {RLIMIT_RSS, kInfinity, kInfinity},
      {RLIMIT_NPROC, tasks, tasks},
      {RLIMIT_NOFILE, std::min<rlim_t>(1024, open_files_hard), open_files_hard},
      {RLIMIT_MEMLOCK, 8 * kMiB, 8 * kMiB},
      {RLIMIT_AS, kInfinity, kInfinity},
      {RLIMIT_LOCKS, kInfinity, kInfinity},
      {RLIMIT_SIGPENDING, tasks, tasks},
      {RLIMIT_MSGQUEUE, 819200, 819200},
      {RLIMIT_NICE, 0, 0},
      {RLIMIT_RTPRIO, 0, 0},
      {RLIMIT_RTTIME, kInfinity, kInfinity},
  };
}

mode_t reset_process_state() {
  const mode_t invoker_umask = ::umask(022);
  // Only root may lower a raised nice value, or a user whose nice limit
  // allows it: before that limit goes back to its default of none.
  (void)::setpriority(PRIO_PROCESS, 0, 0);
  for (const auto& limit : default_limits(read_sysctl("/proc/sys/fs/nr_open"),
                                          read_sysctl("/proc/sys/kernel/threads-max"))) {
    reset_limit(limit);
  }
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  // SIGKILL, SIGSTOP and the C library's own signals refuse; nothing to do.
  for (int signal = 1; signal < NSIG; ++signal) (void)::sigaction(signal, &default_action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  (void)::sigprocmask(SIG_SETMASK, &none, nullptr);
  return invoker_umask;
}

sigset_t outside_signals() {
  sigset_t signals;
  sigfillset(&signals);
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) {
    sigdelset(&signals, fault);
  }
  return signals;
}

void defer_outside_signals() {
  const sigset_t signals = outside_signals();
  (void)::sigprocmask(SIG_BLOCK, &signals, nullptr);
}

}  // namespace netcore

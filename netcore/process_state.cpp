#include "netcore/process_state.hpp"

#include <fcntl.h>
#include <linux/ioprio.h>
#include <sched.h>
#include <sys/personality.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace netcore {
namespace {

constexpr rlim_t kInfinity = RLIM_INFINITY;
constexpr rlim_t kMiB = 1024 * 1024;
// systemd's DefaultLimitNOFILE: select() needs the soft 1024, and the hard
// limit lets a program that wants more raise it itself.
constexpr rlim_t kOpenFilesHard = 524288;

// The largest number of processors a kernel is built for (NR_CPUS).
constexpr std::size_t kMostCpus = 8192;

// A short text the kernel shows in /proc or /sys, without its line end. Only
// root may mount over those, or change the values read here.
std::optional<std::string> read_kernel_text(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  char text[64];
  ssize_t n = 0;
  do {
    n = ::read(fd, text, sizeof text);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n <= 0) return std::nullopt;
  std::string_view line(text, static_cast<std::size_t>(n));
  if (line.ends_with('\n')) line.remove_suffix(1);
  return std::string(line);
}

std::optional<rlim_t> read_number(std::string_view text) {
  rlim_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<rlim_t> read_sysctl(const char* path) {
  const auto text = read_kernel_text(path);
  return text ? read_number(*text) : std::nullopt;
}

// How many processors the kernel could ever bring up: the last of its
// "possible" list ("0-7") and one. An affinity mask shorter than that leaves
// the processors past its end out.
std::size_t possible_cpus() {
  const auto list = read_kernel_text("/sys/devices/system/cpu/possible");
  if (!list) return kMostCpus;
  const auto last = read_number(std::string_view(*list).substr(list->find_last_of("-,") + 1));
  if (!last || *last >= kMostCpus) return kMostCpus;
  return static_cast<std::size_t>(*last) + 1;
}

// Every processor; the kernel narrows the mask to those the process's cpuset
// allows, which a user cannot widen.
void reset_affinity() {
  const std::size_t count = possible_cpus();
  cpu_set_t* all = CPU_ALLOC(count);
  if (all == nullptr) return;
  const std::size_t size = CPU_ALLOC_SIZE(count);
  CPU_ZERO_S(size, all);
  for (std::size_t cpu = 0; cpu < count; ++cpu) CPU_SET_S(cpu, size, all);
  (void)::sched_setaffinity(0, size, all);
  CPU_FREE(all);
}

void reset_oom_score() {
  const int fd = ::open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  // Without CAP_SYS_RESOURCE a score comes no lower than the lowest one a
  // process with it set; a score held above that stays.
  [[maybe_unused]] const auto written = ::write(fd, "0", 1);
  ::close(fd);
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

// A standard stream the invoker closed would be the next file root opens
// (a lock, the resolver file), and every line said on it would land there.
void open_standard_streams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number: this one, the ones below being open.
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) ::close(null);
  }
}

// An invoker's descriptor (a file the user may write, a socket to them) is
// nobody's business here, and a daemon we start would hold it for its life.
void close_inherited_descriptors() {
  if (::close_range(STDERR_FILENO + 1, ~0U, 0) == 0) return;
  // A kernel older than close_range: every number the invoker could have had.
  rlimit open_files{};
  const rlim_t most = ::getrlimit(RLIMIT_NOFILE, &open_files) == 0
                          ? std::min<rlim_t>(open_files.rlim_max, 1 << 20)
                          : 1 << 16;
  for (rlim_t fd = STDERR_FILENO + 1; fd < most; ++fd) (void)::close(static_cast<int>(fd));
}

// An interval timer survives exec: a pending one would end the process (or
// the daemon it leaves) with its signal half-way through.
void stop_interval_timers() {
  const itimerval none{};
  for (const int timer : {ITIMER_REAL, ITIMER_VIRTUAL, ITIMER_PROF}) {
    (void)::setitimer(timer, &none, nullptr);
  }
}

bool is_locale_variable(std::string_view name) {
  return name == "LANG" || name == "LANGUAGE" || name.starts_with("LC_");
}

void fix_environment(Environment environment) {
  if (environment == Environment::fixed) {
    (void)::clearenv();
  } else {
    std::vector<std::string> locale;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
      const std::string_view variable(*entry);
      const auto name = variable.substr(0, variable.find('='));
      if (is_locale_variable(name)) locale.emplace_back(name);
    }
    for (const auto& name : locale) (void)::unsetenv(name.c_str());
  }
  (void)::setenv("PATH", kFixedPath, 1);
  (void)::setenv("LANG", kFixedLocale, 1);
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

mode_t reset_process_state(Environment environment) {
  stop_interval_timers();
  open_standard_streams();
  close_inherited_descriptors();
  fix_environment(environment);
  // Flags such as a kernel version of 2.6 for uname or no address
  // randomization reach every program started from here.
  (void)::personality(PER_LINUX);
  const mode_t invoker_umask = ::umask(022);
  (void)::prctl(PR_SET_TIMERSLACK, kDefaultTimerSlackNs, 0, 0, 0);
  // The policy keeps the nice value, which goes back to 0 next. Leaving
  // SCHED_IDLE, like lowering a raised nice value, takes root or a user whose
  // nice limit allows it: both before that limit goes back to its default of
  // none.
  const sched_param normal{.sched_priority = 0};
  (void)::sched_setscheduler(0, SCHED_OTHER, &normal);
  (void)::setpriority(PRIO_PROCESS, 0, 0);
  for (const auto& limit : default_limits(read_sysctl("/proc/sys/fs/nr_open"),
                                          read_sysctl("/proc/sys/kernel/threads-max"))) {
    reset_limit(limit);
  }
  reset_oom_score();
  reset_affinity();
  // Class none: the I/O priority follows the nice value, as the kernel gives
  // a process nobody set one for.
  (void)::syscall(SYS_ioprio_set, IOPRIO_WHO_PROCESS, 0, IOPRIO_PRIO_VALUE(IOPRIO_CLASS_NONE, 0));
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

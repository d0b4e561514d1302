// The clean start of the programs root runs, from an invoker's state.
#include "netcore/process_state.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/personality.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <linux/capability.h>
#include <linux/ioprio.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

extern char** environ;

namespace netcore {
namespace {

using Pair = std::pair<rlim_t, rlim_t>;

std::map<int, Pair> by_resource(const std::vector<LimitDefault>& limits) {
  std::map<int, Pair> out;
  for (const auto& limit : limits) out[limit.resource] = {limit.soft, limit.hard};
  return out;
}

TEST(DefaultLimits, EveryResourceAsASystemServiceHasIt) {
  const auto limits = by_resource(default_limits(1048576, 126000));
  EXPECT_EQ(limits.size(), static_cast<std::size_t>(RLIM_NLIMITS));
  const rlim_t inf = RLIM_INFINITY;
  EXPECT_EQ(limits.at(RLIMIT_FSIZE), Pair(inf, inf));
  EXPECT_EQ(limits.at(RLIMIT_CPU), Pair(inf, inf));
  EXPECT_EQ(limits.at(RLIMIT_NOFILE), Pair(1024, 524288));
  EXPECT_EQ(limits.at(RLIMIT_STACK), Pair(8 << 20, inf));
  EXPECT_EQ(limits.at(RLIMIT_CORE), Pair(0, inf));
  EXPECT_EQ(limits.at(RLIMIT_NPROC), Pair(63000, 63000));
  EXPECT_EQ(limits.at(RLIMIT_SIGPENDING), Pair(63000, 63000));
  EXPECT_EQ(limits.at(RLIMIT_NICE), Pair(0, 0));
}

TEST(DefaultLimits, OpenFilesStayWithinTheKernelsBoundAndUnknownsAreUnlimited) {
  const auto limits = by_resource(default_limits(800, std::nullopt));
  EXPECT_EQ(limits.at(RLIMIT_NOFILE), Pair(800, 800));
  EXPECT_EQ(limits.at(RLIMIT_NPROC), Pair(RLIM_INFINITY, RLIM_INFINITY));
  EXPECT_EQ(by_resource(default_limits(std::nullopt, 1)).at(RLIMIT_NPROC), Pair(1, 1));
}

// What the child found wrong after the reset, one bit each.
enum Fault {
  kUmask = 1,
  kNice = 2,
  kMask = 4,
  kIgnored = 8,
  kHandled = 16,
  kFileSize = 32,
  kOpenFiles = 64,
  kTimerSlack = 128,
  kOomScore = 256,
  kAffinity = 512,
  kPolicy = 1024,
  kIoPriority = 2048,
  kEnvironment = 4096,
  kDescriptor = 8192,
  kTimer = 16384,
  kPersonality = 32768,
  kStandardStream = 65536,
};

void on_signal(int) {}

// The effective capability, as /proc shows it.
bool capable(int capability) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("CapEff:")) {
      return (std::stoull(line.substr(7), nullptr, 16) >> capability & 1) != 0;
    }
  }
  return false;
}

// A line of /proc/self/status, such as "Cpus_allowed_list".
std::string status_field(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(name + ":")) return line.substr(name.size() + 1);
  }
  return "";
}

std::string oom_score_adj() {
  std::string value;
  std::ifstream("/proc/self/oom_score_adj") >> value;
  return value;
}

void write_oom_score_adj(const char* value) {
  std::ofstream("/proc/self/oom_score_adj") << value;
}

// The processors a request for all of them gives, which the test itself may
// not have (run under taskset): the kernel narrows it to the cpuset's.
std::string every_allowed_cpu() {
  constexpr int kCpus = 8192;
  cpu_set_t* all = CPU_ALLOC(kCpus);
  const std::size_t size = CPU_ALLOC_SIZE(kCpus);
  CPU_ZERO_S(size, all);
  for (int cpu = 0; cpu < kCpus; ++cpu) CPU_SET_S(cpu, size, all);
  ::sched_setaffinity(0, size, all);
  CPU_FREE(all);
  return status_field("Cpus_allowed_list");
}

// The first processor of those allowed, alone.
void one_cpu() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ::sched_getaffinity(0, sizeof allowed, &allowed);
  int first = 0;
  while (first < CPU_SETSIZE && !CPU_ISSET(first, &allowed)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ::sched_setaffinity(0, sizeof one, &one);
}

std::vector<std::string> environment() {
  std::vector<std::string> variables;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    variables.emplace_back(*entry);
  }
  std::sort(variables.begin(), variables.end());
  return variables;
}

// An invoker's state, in a child of its own: a search path, shell start-up
// file, locale and variable of its own, a file open on a descriptor and
// standard input closed, an interval timer pending, the personality of
// `setarch -R --uname-2.6`, umask 000, nice 15, signals blocked, ignored and
// handled, files limited to 10 bytes and 40 open, a timer slack of an hour,
// OOM score adjustment 900, one processor, SCHED_BATCH and the idle I/O class.
int reset_in_child(Environment kept) {
  ::clearenv();
  ::setenv("PATH", "/tmp/mine:/usr/bin", 1);
  ::setenv("BASH_ENV", "/tmp/mine/start", 1);
  ::setenv("LC_ALL", "fr_FR.UTF-8", 1);
  ::setenv("LANGUAGE", "fr", 1);
  ::setenv("reason", "BOUND", 1);
  ::dup2(STDOUT_FILENO, 7);
  ::close(STDIN_FILENO);
  const itimerval pending{{0, 0}, {3600, 0}};
  ::setitimer(ITIMER_REAL, &pending, nullptr);
  ::personality(ADDR_NO_RANDOMIZE | UNAME26);

  // The best this process can reach, which may fall short of the defaults
  // when the test itself runs under taskset, choom or chrt: the reset can do
  // no better.
  const std::string every_cpu = every_allowed_cpu();
  write_oom_score_adj("0");
  const std::string least_oom = oom_score_adj();
  const sched_param normal{.sched_priority = 0};
  ::sched_setscheduler(0, SCHED_OTHER, &normal);
  const int best_policy = ::sched_getscheduler(0);

  ::prctl(PR_SET_TIMERSLACK, 3'600'000'000'000UL, 0, 0, 0);
  write_oom_score_adj("900");
  const std::string invoker_oom = oom_score_adj();
  one_cpu();
  ::sched_setscheduler(0, SCHED_BATCH, &normal);
  ::syscall(SYS_ioprio_set, IOPRIO_WHO_PROCESS, 0, IOPRIO_PRIO_VALUE(IOPRIO_CLASS_IDLE, 0));
  ::umask(0);
  errno = 0;
  ::nice(15);
  const int invoker_nice = ::getpriority(PRIO_PROCESS, 0);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  sigaddset(&blocked, SIGCHLD);
  ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGHUP, SIG_IGN);
  ::signal(SIGUSR1, on_signal);
  rlimit small{10, 10};
  ::setrlimit(RLIMIT_FSIZE, &small);
  rlimit few{40, 40};
  ::setrlimit(RLIMIT_NOFILE, &few);

  reset_process_state(kept);

  int faults = 0;
  const std::vector<std::string> fixed{"LANG=C.UTF-8", "PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
  std::vector<std::string> wanted = fixed;
  if (kept == Environment::fixed_over_inherited) {
    wanted = {"BASH_ENV=/tmp/mine/start", "LANG=C.UTF-8", "PATH=/usr/sbin:/usr/bin:/sbin:/bin",
              "reason=BOUND"};
  }
  if (environment() != wanted) faults |= kEnvironment;
  if (::fcntl(7, F_GETFD) >= 0 || errno != EBADF) faults |= kDescriptor;
  itimerval timer{};
  ::getitimer(ITIMER_REAL, &timer);
  if (timer.it_value.tv_sec != 0 || timer.it_value.tv_usec != 0) faults |= kTimer;
  if (::personality(0xffffffff) != PER_LINUX) faults |= kPersonality;
  char null[32] = {};
  if (::readlink("/proc/self/fd/0", null, sizeof null - 1) < 0 ||
      std::strcmp(null, "/dev/null") != 0) {
    faults |= kStandardStream;
  }

  // Root in a container may lack the right to raise hard limits.
  const bool root = ::geteuid() == 0;
  const bool raises = root && capable(CAP_SYS_RESOURCE);
  if (::umask(022) != 022) faults |= kUmask;
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, 0);
  if (nice != (root && capable(CAP_SYS_NICE) ? 0 : invoker_nice)) faults |= kNice;
  sigset_t mask;
  ::sigprocmask(SIG_BLOCK, nullptr, &mask);
  if (!sigisemptyset(&mask)) faults |= kMask;
  struct sigaction action {};
  ::sigaction(SIGXFSZ, nullptr, &action);
  if (action.sa_handler != SIG_DFL) faults |= kIgnored;
  ::sigaction(SIGHUP, nullptr, &action);
  if (action.sa_handler != SIG_DFL) faults |= kIgnored;
  ::sigaction(SIGUSR1, nullptr, &action);
  if (action.sa_handler != SIG_DFL) faults |= kHandled;
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  // Without root a lowered hard limit stays; the soft one follows it.
  if (raises ? limit.rlim_cur != RLIM_INFINITY || limit.rlim_max != RLIM_INFINITY
             : limit.rlim_cur != 10) {
    faults |= kFileSize;
  }
  ::getrlimit(RLIMIT_NOFILE, &limit);
  if (raises ? limit.rlim_cur != 1024 || limit.rlim_max < 1024 : limit.rlim_cur != 40) {
    faults |= kOpenFiles;
  }
  if (::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0) != static_cast<int>(kDefaultTimerSlackNs)) {
    faults |= kTimerSlack;
  }
  if (oom_score_adj() != (least_oom == "0" ? "0" : invoker_oom)) faults |= kOomScore;
  if (status_field("Cpus_allowed_list") != every_cpu) faults |= kAffinity;
  if (::sched_getscheduler(0) != best_policy) faults |= kPolicy;
  const long io = ::syscall(SYS_ioprio_get, IOPRIO_WHO_PROCESS, 0);
  if (io < 0 || IOPRIO_PRIO_CLASS(io) != IOPRIO_CLASS_NONE) faults |= kIoPriority;
  return faults;
}

TEST(ResetProcessState, TakesNothingFromTheInvoker) {
  for (const auto kept : {Environment::fixed, Environment::fixed_over_inherited}) {
    int faults_pipe[2];
    ASSERT_EQ(::pipe(faults_pipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Standard output outlives the reset, which closes every descriptor
      // above standard error.
      ::dup2(faults_pipe[1], STDOUT_FILENO);
      const int faults = reset_in_child(kept);
      ::_exit(::write(STDOUT_FILENO, &faults, sizeof faults) == sizeof faults ? 0 : 1);
    }
    ::close(faults_pipe[1]);
    int faults = -1;
    const auto got = ::read(faults_pipe[0], &faults, sizeof faults);
    ::close(faults_pipe[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof faults));
    EXPECT_EQ(faults, 0) << "faults (bits of Fault): " << faults << ", environment kept "
                         << static_cast<int>(kept);
  }
}

TEST(DeferOutsideSignals, BlocksWhatComesFromOutsideButNotTheProcesssOwnFaults) {
  const sigset_t signals = outside_signals();
  for (const int outside : {SIGINT, SIGHUP, SIGTERM, SIGQUIT, SIGTSTP, SIGXFSZ, SIGPIPE}) {
    EXPECT_TRUE(sigismember(&signals, outside)) << outside;
  }
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    EXPECT_FALSE(sigismember(&signals, fault)) << fault;
  }
}

}  // namespace
}  // namespace netcore

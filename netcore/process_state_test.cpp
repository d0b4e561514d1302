// The clean start of the programs root runs, from an invoker's state.
#include "netcore/process_state.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <linux/capability.h>

#include <cerrno>
#include <fstream>
#include <map>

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

// An invoker's state, in a child of its own: umask 000, nice 15, signals
// blocked, ignored and handled, files limited to 10 bytes and 40 open.
int reset_in_child() {
  ::umask(0);
  errno = 0;
  ::nice(15);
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

  reset_process_state();

  // Root in a container may lack the right to raise hard limits.
  const bool root = ::geteuid() == 0;
  const bool raises = root && capable(CAP_SYS_RESOURCE);
  int faults = 0;
  if (::umask(022) != 022) faults |= kUmask;
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, 0);
  if (nice != (root && capable(CAP_SYS_NICE) ? 0 : 15)) faults |= kNice;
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
  return faults;
}

TEST(ResetProcessState, TakesNothingFromTheInvoker) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(reset_in_child());
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "faults (bits of Fault): " << WEXITSTATUS(status);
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

// The process state a program running as root starts from. Whoever starts it
// (pkexec, sudo, a DHCP client) hands down their environment, open
// descriptors, umask, resource limits, nice value, signal mask and ignored
// signals, interval timers, personality, timer slack, OOM score adjustment,
// CPU affinity, scheduling policy and I/O priority; none of them may shape
// what root runs or writes, or a daemon root leaves running.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <optional>
#include <vector>

namespace netcore {

struct LimitDefault {
  int resource;  // RLIMIT_*
  rlim_t soft;
  rlim_t hard;
};

// The limits a system service gets on a systemd system, which are the
// kernel's own but for the open files' hard limit. `nr_open` (fs.nr_open)
// bounds that hard limit; the processes and pending signals default to half
// of `threads_max` (kernel.threads-max) as the kernel sets them at boot, and
// are unlimited when it is unknown.
std::vector<LimitDefault> default_limits(std::optional<rlim_t> nr_open,
                                         std::optional<rlim_t> threads_max);

// The timer slack a process gets from the kernel when nobody set one: what
// init has. PR_SET_TIMERSLACK with 0 would restore the slack inherited at
// fork, the invoker's.
inline constexpr unsigned long kDefaultTimerSlackNs = 50'000;

// The search path and locale root's programs run with, and hand down: the
// system's own program folders only (/usr/local is left to the local admin's
// group on some systems), and a locale every system has.
inline constexpr const char* kFixedPath = "/usr/sbin:/usr/bin:/sbin:/bin";
inline constexpr const char* kFixedLocale = "C.UTF-8";

// What a program keeps of the environment it was started with.
enum class Environment {
  // Only PATH and LANG, fixed: a program a user starts through pkexec or sudo
  // keeps none of that user's variables (a PATH, BASH_ENV or a bus address).
  fixed,
  // The variables it was given, with PATH and the locale fixed over them: the
  // DHCP client's hook, which root's own client starts with the lease in its
  // variables.
  fixed_over_inherited,
};

// The environment as `environment` says, no descriptor open above standard
// error (a standard stream the invoker closed is opened on /dev/null, so no
// file root opens later takes its place), no interval timer pending, the
// plain Linux personality, umask 022, every resource limit at its default, SCHED_OTHER at nice 0,
// every signal's action the default and none blocked, the kernel's default
// timer slack (50 µs), OOM score adjustment 0, every processor the process may
// use and the default I/O priority. As root all of it holds; without root what
// may be done is done (a limit lowered, a soft one moved within its hard one)
// and the rest is left, never failing. Call it first thing, while the process
// has one thread. Returns the invoker's umask, for the files made for the
// invoker.
mode_t reset_process_state(Environment environment = Environment::fixed);

// The signals that end or stop a process from outside (a terminal's ^C or
// hang-up, a kill), less the faults the process raises itself. While they are
// blocked, such a signal waits until the work in hand is whole.
sigset_t outside_signals();

// Blocks the outside signals for the rest of the process's life: one that
// comes is never acted on, and the process ends with its own outcome. The
// programs it starts begin with no signal blocked (run_command).
void defer_outside_signals();

}  // namespace netcore

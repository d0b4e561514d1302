// How long a page's processes waited for a processor, read from the kernel's
// scheduler statistics of each of their threads under /proc. A process that
// waits for a processor could not have answered: the check for a hung page
// (page_process.cpp) does not count that time as silence.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace shell::gtk {

// A thread's time spent waiting for a processor since it started. The kernel
// adds a wait once the thread gets a processor, so a wait under way shows
// only later, all at once.
struct ThreadWait {
  pid_t thread = 0;
  std::uint64_t waited_ns = 0;
};

// The run-queue wait in the text of /proc/PID/task/TID/schedstat (time on a
// processor, time waited for one, both in nanoseconds, and timeslices), or
// nothing when the text is not of that form.
std::optional<std::uint64_t> schedstat_wait(std::string_view text);

// The process ids in the text of /proc/PID/task/TID/children ("12 34 "), or
// nothing when it holds anything else.
std::optional<std::vector<pid_t>> children_in(std::string_view text);

// Where a silence that began at `since` counts from at `now` (microseconds
// of one clock), given the threads' waits at the last check (`before`, by
// thread id) and now (`after`, likewise): later by what they waited for a
// processor in between, but never after `now`. A thread in `after` only came
// meanwhile and adds all its wait; one whose wait went down is not the thread
// it was and adds nothing; one that has gone adds nothing more, so threads
// that end never make a silence longer.
std::int64_t silence_counted_from(std::int64_t since, std::int64_t now,
                                  std::span<const ThreadWait> before,
                                  std::span<const ThreadWait> after);

// The waits of the threads of a process (`own`) and of those of the
// processes its main thread started, theirs, and so on (`started`), each
// sorted by thread id. What cannot be read (no /proc, a process that has just
// ended) is left out.
struct TreeWaits {
  std::vector<ThreadWait> own;
  std::vector<ThreadWait> started;
};
TreeWaits tree_waits(pid_t pid);

}  // namespace shell::gtk

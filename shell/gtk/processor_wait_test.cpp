/*
 * Checks the parsers of the scheduler and children texts, and the arithmetic that pushes a silence
 * later by processor waits. It also runs tree_waits on a real forked child and grandchild, which
 * needs Linux's /proc.
 */
#include "shell/gtk/processor_wait.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace shell::gtk {
namespace {

TEST(ProcessorWait, ReadsTheRunQueueWaitOfSchedstatAndRefusesAnythingElse) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> waited;
  };
  // Only the middle of exactly three words is returned; every word must be all digits, so a minus
  // sign or a stray letter in any word refuses the whole text.
  const Case cases[] = {
      {"539471015 23150517 401\n", 23150517u},
      {"0 0 0\n", 0u},
      {"1 18446744073709551615 2", 18446744073709551615u},
      {"1 18446744073709551616 2\n", std::nullopt},  // past 64 bits
      {"539471015 23150517\n", std::nullopt},
      {"539471015 23150517 401 7\n", std::nullopt},
      {"539471015 -23150517 401\n", std::nullopt},
      {"539471015 2315x517 401\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(schedstat_wait(c.text), c.waited);
  }
}

TEST(ProcessorWait, ReadsTheChildrenOfAThread) {
  EXPECT_EQ(children_in("16889 16901 "), (std::vector<pid_t>{16889, 16901}));
  EXPECT_EQ(children_in(""), std::vector<pid_t>{});
  EXPECT_EQ(children_in("12\n"), std::vector<pid_t>{12});
  EXPECT_EQ(children_in("12 x 14"), std::nullopt);
  // Process ids must be positive, so 0 is refused; 99999999999 does not fit in pid_t, so
  // from_chars refuses it.
  EXPECT_EQ(children_in("0"), std::nullopt);
  EXPECT_EQ(children_in("99999999999"), std::nullopt);
}

// Silences that began at 1 000 000 µs, counted at 6 000 000 µs.
TEST(ProcessorWait, ASilenceCountsFromLaterByWhatItsThreadsWaitedAndNeverFromAfterNow) {
  struct Case {
    const char* what;
    std::vector<ThreadWait> before;
    std::vector<ThreadWait> after;
    std::int64_t from;
  };
  // Worked numbers for the adding case: thread 10 waited 1,499,000,000 ns more and thread 11
  // 1,000,000,000 ns more, 2,499,000 µs together, so 1,000,000 + 2,499,000 = 3,499,000. The capped
  // case would add 8,000,000 µs but stops at now, 6,000,000. A wait of 999 ns rounds down to 0 µs.
  const Case cases[] = {
      {"nothing waited", {{10, 5'000}, {11, 7'000}}, {{10, 5'000}, {11, 7'000}}, 1'000'000},
      {"the threads' waits add up",
       {{10, 1'000'000}, {11, 0}},
       {{10, 1'500'000'000}, {11, 1'000'000'000}},
       3'499'000},
      {"a thread that came adds all of its wait",
       {{10, 0}},
       {{10, 0}, {12, 2'000'000'000}},
       3'000'000},
      {"a thread that went adds nothing",
       {{10, 0}, {11, 9'000'000'000}},
       {{10, 1'000'000'000}},
       2'000'000},
      {"a thread whose wait went down is another one and adds nothing",
       {{10, 3'000'000'000}},
       {{10, 1'000'000'000}},
       1'000'000},
      {"no more than the silence so far",
       {{10, 0}, {11, 0}},
       {{10, 4'000'000'000}, {11, 4'000'000'000}},
       6'000'000},
      {"nothing read now, as without /proc", {{10, 0}}, {}, 1'000'000},
      {"nothing read before: all of each wait", {}, {{10, 2'000'000'000}}, 3'000'000},
      {"less than a microsecond", {{10, 0}}, {{10, 999}}, 1'000'000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(silence_counted_from(1'000'000, 6'000'000, c.before, c.after), c.from);
  }
  // A silence that began now, or after now, stays as it is.
  const std::vector<ThreadWait> waited{{10, 5'000'000'000}};
  // A since at or after now is returned before the waits are applied, however much they add.
  EXPECT_EQ(silence_counted_from(6'000'000, 6'000'000, {}, waited), 6'000'000);
  EXPECT_EQ(silence_counted_from(7'000'000, 6'000'000, {}, waited), 7'000'000);
}

TEST(ProcessorWait, FindsTheThreadsOfAProcessAndOfTheProcessesItStarted) {
  // The pipe lets the parent go on only once the grandchild exists; setpgid gives the child its
  // own process group, so kill(-child) ends both.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // A group of its own, which goes whole; a grandchild, then both wait.
    ::setpgid(0, 0);
    if (::fork() == 0) {
      ::close(ready[0]);
      (void)::write(ready[1], "g", 1);
      while (true) ::pause();
    }
    // The grandchild's word tells the test that both are there: the child
    // must not read it first.
    ::close(ready[0]);
    ::close(ready[1]);
    while (true) ::pause();
  }
  ::close(ready[1]);
  char byte;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  const auto has = [](const std::vector<ThreadWait>& waits, pid_t thread) {
    return std::any_of(waits.begin(), waits.end(),
                       [&](const ThreadWait& wait) { return wait.thread == thread; });
  };
  const TreeWaits waits = tree_waits(::getpid());
  EXPECT_TRUE(has(waits.own, ::gettid()));
  EXPECT_FALSE(has(waits.own, child));
  EXPECT_TRUE(has(waits.started, child));
  // Each forked process has a single thread, so two entries mean the grandchild was reached
  // through the child's children file.
  EXPECT_EQ(waits.started.size(), 2u);  // the child's thread and its child's
  EXPECT_TRUE(std::is_sorted(waits.own.begin(), waits.own.end(),
                             [](const auto& a, const auto& b) { return a.thread < b.thread; }));
  ::kill(-child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // Once the child is reaped its /proc entry is gone, and tree_waits leaves out what it cannot
  // read instead of failing.
  EXPECT_TRUE(tree_waits(child).own.empty());
}

}  // namespace
}  // namespace shell::gtk

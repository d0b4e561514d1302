/*
 * Tests the text of join errors and how run_blocking delivers a result, an error or a panic to its
 * callback. It also checks that jobs run at the same time with distinct task numbers, and that a
 * pool whose threads timed out still runs new work.
 */
#include "app/blocking_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <set>
#include <stdexcept>
#include <thread>

namespace app {
namespace {

TEST(JoinErrorText, NamesTheTaskAndQuotesTheMessage) {
  using Kind = JoinError::Kind;
  EXPECT_EQ(join_error_text({7, Kind::cancelled, std::nullopt}), "task 7 was cancelled");
  EXPECT_EQ(join_error_text({8, Kind::panicked, std::nullopt}), "task 8 panicked");
  // The quote, newline, tab and backslash in the message each come back escaped inside added
  // quotes.
  EXPECT_EQ(join_error_text({9, Kind::panicked, "dijo \"no\"\n\tc:\\x"}),
            "task 9 panicked with message \"dijo \\\"no\\\"\\n\\tc:\\\\x\"");
}

template <class T>
std::expected<T, std::string> run_and_wait(std::function<std::expected<T, std::string>()> job) {
  // The promise blocks the test until done has run on the pool's thread.
  std::promise<std::expected<T, std::string>> done;
  run_blocking<T>(std::move(job),
                  [&](std::expected<T, std::string> result) { done.set_value(std::move(result)); });
  return done.get_future().get();
}

TEST(RunBlocking, GivesTheJobsResultOrThePanicsText) {
  EXPECT_EQ(run_and_wait<int>([] { return std::expected<int, std::string>(42); }), 42);
  EXPECT_EQ(run_and_wait<int>([] {
              return std::expected<int, std::string>(std::unexpected("no"));
            }).error(),
            "no");
  auto panicked = run_and_wait<int>(
      []() -> std::expected<int, std::string> { throw std::runtime_error("se rompió"); });
  ASSERT_FALSE(panicked);
  EXPECT_TRUE(panicked.error().starts_with("task ")) << panicked.error();
  EXPECT_TRUE(panicked.error().ends_with(" panicked with message \"se rompió\""))
      << panicked.error();
  // A thrown int carries no text, so the error ends at "panicked".
  auto silent = run_and_wait<int>([]() -> std::expected<int, std::string> { throw 5; });
  EXPECT_TRUE(silent.error().ends_with(" panicked")) << silent.error();
}

TEST(BlockingPool, RunsManyJobsAtOnceWithTheirOwnNumbers) {
  // Eight jobs that only end when all eight run together.
  constexpr int kJobs = 8;
  std::latch all_running(kJobs);
  std::set<std::uint64_t> ids;
  for (int i = 0; i < kJobs; ++i) {
    // Each job waits on the latch until all eight arrive, so the test ends only if the pool gives
    // every job its own thread.
    ids.insert(BlockingPool::instance().spawn([&] { all_running.arrive_and_wait(); }));
  }
  BlockingPool::instance().wait_until_idle();
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kJobs));
}

TEST(BlockingPool, IdleThreadsLeaveAndWorkStillRuns) {
  // At most two threads, which leave after 10 ms without work.
  BlockingPool pool(2, std::chrono::milliseconds(10));
  std::atomic<int> ran = 0;
  for (int i = 0; i < 5; ++i) pool.spawn([&] { ++ran; });
  pool.wait_until_idle();
  // After 50 ms idle both threads have left, so the next spawn must start a new thread.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  pool.spawn([&] { ++ran; });
  pool.wait_until_idle();
  EXPECT_EQ(ran, 6);
}

}  // namespace
}  // namespace app

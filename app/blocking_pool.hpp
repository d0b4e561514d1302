// The task runtime's pool of threads for blocking work: applies, adapter
// listings, diagnoses, key derivations. Every job is a task with a number of
// its own. A job that throws ends as a panic (the exception's message is its
// payload); the other jobs go on. Threads are made when work arrives and leave
// after a spell without work, so an idle application holds none.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace app {

// How a job ended without returning.
struct JoinError {
  enum class Kind { cancelled, panicked };

  std::uint64_t task_id = 0;
  Kind kind = Kind::panicked;
  std::optional<std::string> message;  // the panic's text, when its payload was one
};

// "task N was cancelled", "task N panicked with message \"…\"" (the message
// quoted with its quotes, backslashes and control characters escaped) or
// "task N panicked".
std::string join_error_text(const JoinError& error);

class BlockingPool {
 public:
  using Job = std::function<void()>;
  using Failed = std::function<void(const JoinError&)>;

  // The process's pool. It lives until the process ends.
  static BlockingPool& instance();

  BlockingPool(std::size_t max_threads, std::chrono::milliseconds keep_alive);
  // Lets queued and running jobs end, then waits for every thread to leave.
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // Starts `job` on a thread of the pool and returns its task number at once.
  // When the job ends without returning, `failed` runs in its place, on the
  // job's thread (or on the caller's, when no thread could be started: the job
  // is then cancelled).
  std::uint64_t spawn(Job job, Failed failed = {});

  // Waits until no job is queued or running. For tests and orderly ends.
  void wait_until_idle();

 private:
  struct Task {
    std::uint64_t id;
    Job job;
    Failed failed;
  };

  void worker();
  static void run(Task& task);

  const std::size_t max_threads_;
  const std::chrono::milliseconds keep_alive_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable idle_;
  std::deque<Task> queue_;
  std::size_t threads_ = 0;
  std::size_t idle_threads_ = 0;
  std::size_t running_ = 0;
  std::uint64_t next_id_ = 1;
  bool stopping_ = false;
};

// Runs `job` on the process's pool; `done` receives the job's own result, or
// the text of `join_error_text` when the job ended without one. `done` runs on
// the job's thread; the caller never waits.
template <class T>
void run_blocking(std::function<std::expected<T, std::string>()> job,
                  std::function<void(std::expected<T, std::string>)> done) {
  auto answer = std::make_shared<decltype(done)>(std::move(done));
  BlockingPool::instance().spawn(
      [job = std::move(job), answer] {
        auto result = job();
        (*answer)(std::move(result));
      },
      [answer](const JoinError& error) { (*answer)(std::unexpected(join_error_text(error))); });
}

}  // namespace app

/*
 * Implements the pool and its error texts. spawn queues a task under one mutex, then wakes an idle
 * worker, starts a detached worker, or leaves the task for a busy one. Workers wait up to
 * keep_alive for work and run each task outside the lock. They turn a thrown exception into a
 * panicked JoinError, and leave when the wait times out with nothing queued. The idle_ condition
 * wakes both wait_until_idle and the destructor, which waits for threads_ to reach zero.
 */
#include "app/blocking_pool.hpp"

#include <fmt/format.h>
#include <pthread.h>

#include <exception>
#include <system_error>
#include <thread>

#include "netcore/text.hpp"

namespace app {
namespace {

// Rethrows to learn the payload's type. std::exception gives what(), and a thrown string or C
// string is taken as it is. Any other payload, such as an int, gives no message.
std::optional<std::string> panic_message(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return std::string(e.what());
  } catch (const std::string& text) {
    return text;
  } catch (const char* text) {
    return std::string(text);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

std::string join_error_text(const JoinError& error) {
  if (error.kind == JoinError::Kind::cancelled) {
    return fmt::format("task {} was cancelled", error.task_id);
  }
  if (error.message) {
    return fmt::format("task {} panicked with message {}", error.task_id,
                       netcore::quoted(netcore::utf8_lossy(*error.message)));
  }
  return fmt::format("task {} panicked", error.task_id);
}

BlockingPool& BlockingPool::instance() {
  // Never destroyed: detached workers may still be leaving when the process
  // ends.
  static auto* pool = new BlockingPool(512, std::chrono::seconds(10));
  return *pool;
}

BlockingPool::BlockingPool(std::size_t max_threads, std::chrono::milliseconds keep_alive)
    : max_threads_(max_threads), keep_alive_(keep_alive) {}

BlockingPool::~BlockingPool() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  work_.notify_all();
  idle_.wait(lock, [this] { return threads_ == 0; });
}

std::uint64_t BlockingPool::spawn(Job job, Failed failed) {
  std::unique_lock lock(mutex_);
  const std::uint64_t id = next_id_++;
  queue_.push_back(Task{id, std::move(job), std::move(failed)});
  // A wake is enough when there are as many idle workers as queued tasks. For example, 2 idle with
  // 2 queued wakes one worker, while 1 idle with 2 queued goes on to start a thread.
  if (idle_threads_ >= queue_.size()) {
    work_.notify_one();
    return id;
  }
  if (threads_ >= max_threads_) return id;  // a busy thread takes it later
  try {
    std::thread(&BlockingPool::worker, this).detach();
    ++threads_;
  } catch (const std::system_error&) {
    // If starting a thread fails while other threads exist, they take the task later.
    if (threads_ > 0) return id;
    // No thread at all to run it: the runtime cancels the job.
    Task task = std::move(queue_.back());
    queue_.pop_back();
    // The lock is released before failed runs, so a callback that calls spawn again does not block
    // on mutex_.
    lock.unlock();
    if (task.failed) task.failed(JoinError{id, JoinError::Kind::cancelled, std::nullopt});
    idle_.notify_all();
  }
  return id;
}

void BlockingPool::wait_until_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && running_ == 0; });
}

void BlockingPool::run(Task& task) {
  try {
    task.job();
  } catch (...) {
    if (task.failed) {
      task.failed(
          JoinError{task.id, JoinError::Kind::panicked, panic_message(std::current_exception())});
    }
  }
}

void BlockingPool::worker() {
  pthread_setname_np(pthread_self(), "blocking-pool");
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_threads_;
    // wait_for returns false on timeout. After a wake by stopping_, the queue is checked again, so
    // a stopping pool still drains queued tasks before its threads leave.
    const bool has_work = work_.wait_for(lock, keep_alive_, [this] {
      return !queue_.empty() || stopping_;
    }) && !queue_.empty();
    --idle_threads_;
    if (!has_work) {
      // The thread leaves for good; spawn will start a new one once all are gone.
      --threads_;
      idle_.notify_all();
      return;
    }
    Task task = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    lock.unlock();
    run(task);
    task = Task{};  // the job's captures go before the pool counts it done
    lock.lock();
    --running_;
    // Waiters are woken only when nothing is queued or running, the condition they wait for.
    if (queue_.empty() && running_ == 0) idle_.notify_all();
  }
}

}  // namespace app

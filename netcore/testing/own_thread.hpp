// Test helper: a test step on a thread of its own, which the step's set-up
// changes (namespaces, credentials) without touching the rest of the process.
#pragma once

#include <functional>
#include <thread>

namespace netcore::testing {

// Runs `prepare` on a new thread and, when it succeeds, `body` on the same
// thread; waits for both. False when `prepare` failed and `body` did not run.
inline bool run_on_own_thread(const std::function<bool()>& prepare,
                              const std::function<void()>& body) {
  bool ready = false;
  std::thread thread([&] {
    ready = prepare();
    if (ready) body();
  });
  thread.join();
  return ready;
}

}  // namespace netcore::testing

// Test support for the GTK shell's whole-program tests: the context of a test
// application, and a watchdog that ends an application which hangs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "shell/app_handle.hpp"
#include "ui/context/context.hpp"

namespace shell::gtk {

// The program's context, with its window icon, under an identifier of the
// test's own.
inline ui::Context test_context(std::string identifier) {
  ui::Context context;
  context.config = ui::app_configuration();
  context.config.identifier = std::move(identifier);
  context.capabilities = ui::capability_table();
  context.default_window_icon = ui::default_window_icon();
  return context;
}

// Ends the application with status 3 should it still run a minute after
// start(), so that a test that never finishes fails instead of hanging.
class Watchdog {
 public:
  Watchdog() = default;
  ~Watchdog() { stop(); }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  void start(AppHandle& app) {
    thread_ = std::thread([this, &app] {
      std::unique_lock lock(mutex_);
      if (!wake_.wait_for(lock, std::chrono::seconds(60), [this] { return finished_; })) {
        app.exit(3);
      }
    });
  }

  // The application's run has returned.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool finished_ = false;
  std::thread thread_;
};

}  // namespace shell::gtk

// The Wi-Fi watcher: a thread of its own that reads the joined network's name
// every 5 seconds, keeps it in AppState for the page, the tray and the
// history, and applies or suggests the profile whose rule names a network
// just joined.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "netcore/uuid.hpp"
#include "shell/app_handle.hpp"

namespace app {

struct AppState;

// A copy of the Wi-Fi name last seen, its lock held only for the copy; a
// poisoned lock counts as no name.
std::optional<std::string> copy_current_ssid(AppState& state);

// The name in an interface summary: the first "SSID : " line whose value,
// trimmed, is neither empty nor "<redacted>".
std::optional<std::string> parse_ssid_summary(std::string_view summary);

// The current Wi-Fi name from the platform's summary tool, or none when the
// tool fails or names none.
std::optional<std::string> read_ssid();

// One watcher: the name it last handled, and one cycle of its work.
class SsidWatcher {
 public:
  explicit SsidWatcher(shell::AppHandle& app) : app_(app) {}

  // Stores the name just read, tells the page and the tray when it changed,
  // and, with automatic switching on, acts on a newly joined network.
  void cycle(const std::optional<std::string>& name);

  const std::optional<std::string>& last_handled() const { return last_handled_; }

 private:
  void handle_arrival(const AppState& state, const std::string& name, bool notify,
                      const std::optional<netcore::Uuid>& active);

  shell::AppHandle& app_;
  std::optional<std::string> last_handled_;
};

// The thread's body: a cycle with a fresh reading, then `pause`, for as long
// as `pause` returns true (the real one sleeps 5 seconds, and ends the loop
// when the application is ending).
void watch_ssid(shell::AppHandle& app, const std::function<bool()>& pause);
void watch_ssid(shell::AppHandle& app);

// Starts the thread "ssid-watcher", detached, with a copy of the handle. A
// thread that cannot be made ends the process with "no se pudo lanzar el
// vigilante".
void start_watcher(shell::AppHandle& app);

// How `start_watcher` starts the thread: the real starter makes a detached
// thread named "ssid-watcher" and answers false when it cannot. Tests, whose
// applications do not live for the whole process, replace it; call it before
// any application starts.
using ThreadStarter = std::function<bool(std::function<void()> body)>;
void override_watcher_thread_starter(ThreadStarter starter);

}  // namespace app

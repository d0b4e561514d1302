// The application handle: how the back end's commands, handlers and jobs reach
// the running application — its windows, the page's events, the activation
// policy, the platform services, the main thread, the state it keeps and the
// end of the process. Every member may be called from any thread, also after
// the event loop has ended: the services then refuse or do nothing. The
// application is always owned by a shared pointer; a thread that may outlive
// the event loop keeps a copy of the handle (`share`), not a reference.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/dialogs.hpp"
#include "shell/error.hpp"
#include "shell/services.hpp"
#include "shell/state_store.hpp"
#include "shell/window.hpp"

namespace shell {

// Whether the application shows itself in the task bar (regular) or lives in
// the tray only (accessory: its windows are left out of the task bar).
enum class ActivationPolicy { regular, accessory };

class AppHandle : public std::enable_shared_from_this<AppHandle> {
 public:
  virtual ~AppHandle() = default;

  // A copy of the handle that keeps the application alive while it is held.
  std::shared_ptr<AppHandle> share() { return shared_from_this(); }

  virtual bool on_main_thread() const = 0;
  // Runs `work` on the main thread: at once when called there, otherwise queued
  // to the event loop without waiting for it.
  virtual void run_on_main_thread(std::function<void()> work) = 0;

  // The window with this label, or null.
  virtual std::shared_ptr<Window> get_window(std::string_view label) = 0;
  virtual Status set_activation_policy(ActivationPolicy policy) = 0;

  // Sends an event to every page listener of `event`; `payload_json` is the
  // JSON text of its payload. Never waits for the page.
  virtual Status emit(std::string_view event, std::string payload_json) = 0;

  // The services of the plugins (see services.hpp).
  virtual TrayService& tray() = 0;
  virtual NotificationService& notifications() = 0;
  virtual ShortcutService& global_shortcuts() = 0;
  virtual AutostartService& autostart() = 0;
  virtual DialogService& dialogs() = 0;

  // The context's default window icon, or null when it has none.
  virtual const ui::Icon* default_window_icon() const = 0;

  // Ends the application: the exit hook of the builder runs first, on a thread
  // of its own while the event loop goes on, then the loop ends and the
  // process exits with `code`. The first call's code stands.
  virtual void exit(int code) = 0;

  // The path of the running executable.
  virtual Result<std::string> executable_path() const;

  // Values kept for the life of the process, one per type.
  template <class T>
  bool manage(std::shared_ptr<T> value) {
    return states_.manage(std::move(value));
  }
  template <class T>
  std::shared_ptr<T> try_state() const {
    return states_.get<T>();
  }

 private:
  StateStore states_;
};

}  // namespace shell

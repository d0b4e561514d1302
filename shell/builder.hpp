// What the back end registers with the shell before the application is built:
// the plugins in their order, the setup hook, the window-event handler and the
// command dispatcher; and the built application, whose event loop runs until
// the process ends.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "shell/app_handle.hpp"
#include "shell/error.hpp"
#include "shell/invoke.hpp"
#include "shell/window.hpp"

namespace ui {
struct Context;
}

namespace shell {

// Called once on the main thread when the event loop starts, after the windows
// of the configuration exist (hidden). An error ends the process.
using SetupHook = std::function<std::expected<void, std::string>(AppHandle& app)>;
using WindowEventHandler = std::function<void(AppHandle& app, Window& window, WindowEvent& event)>;
// Runs once when the application is asked to end, on a thread of its own
// while the event loop still runs; the loop ends when it returns.
using ExitHook = std::function<void(AppHandle& app)>;
// A second launch of the program: its arguments (program path first) and its
// working folder. The second process then ends.
using SecondInstanceHandler =
    std::function<void(AppHandle& app, std::vector<std::string> args, std::string cwd)>;

// One application per user session: a second launch hands over and ends.
struct SingleInstancePlugin {
  SecondInstanceHandler on_second_instance;
};

// Start at login: the executable is started at the user's login with `args`.
struct AutostartPlugin {
  std::vector<std::string> args;
};

struct NotificationPlugin {};

// The page's file dialogs (open and save).
struct DialogPlugin {};

using ShortcutHandler =
    std::function<void(AppHandle& app, const Shortcut& shortcut, ShortcutState state)>;

// Global shortcuts, none registered at start; `handler` receives every event of
// a registered one on the main thread.
struct GlobalShortcutPlugin {
  ShortcutHandler handler;
};

// The platform services, started in the order of registration when the
// application is built.
using Plugin = std::variant<SingleInstancePlugin, AutostartPlugin, NotificationPlugin, DialogPlugin,
                            GlobalShortcutPlugin>;

struct Builder {
  std::vector<Plugin> plugins;
  SetupHook on_setup;
  WindowEventHandler on_window;
  InvokeHandler dispatcher;
  ExitHook on_exit;
  // The setup hook shows the windows: their pages may start loading while the
  // application starts, before they are shown.
  bool windows_shown_at_start = false;

  // The registered plugin of this kind, or null.
  template <class P>
  const P* find_plugin() const {
    for (const auto& p : plugins) {
      if (const auto* found = std::get_if<P>(&p)) return found;
    }
    return nullptr;
  }

  Builder& plugin(Plugin p) {
    plugins.push_back(std::move(p));
    return *this;
  }
  Builder& setup(SetupHook hook) {
    on_setup = std::move(hook);
    return *this;
  }
  Builder& on_window_event(WindowEventHandler handler) {
    on_window = std::move(handler);
    return *this;
  }
  Builder& invoke_handler(InvokeHandler handler) {
    dispatcher = std::move(handler);
    return *this;
  }
  Builder& before_exit(ExitHook hook) {
    on_exit = std::move(hook);
    return *this;
  }
};

class App {
 public:
  virtual ~App() = default;
  virtual AppHandle& handle() = 0;
  // Runs the event loop on the calling (main) thread until the application
  // exits, then lets the desktop services go (tray icon, shortcuts, image
  // files); the result is the process's exit status.
  virtual int run() = 0;
};

// Builds the application on one platform: starts the plugins, takes the
// context. `args` are the process arguments, program path first. The
// application is shared with the threads that hold its handle.
using Launcher = std::function<Result<std::shared_ptr<App>>(Builder builder, ui::Context context,
                                                            std::vector<std::string> args)>;

// The line that ends the process when the windows cannot be created or the
// setup hook fails.
std::string setup_failure_text(std::string_view product_name, std::string_view error);

}  // namespace shell

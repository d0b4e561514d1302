// The application on GTK: a GtkApplication (which gives single instance
// through the session bus), its windows, the platform services of the plugins
// and the main loop. The services live in their own files; this one starts
// them in the order of the plugins, owns them, and lets them go on the main
// thread when the loop has ended, so that the threads which still hold the
// handle afterwards find services that refuse, never freed ones. SIGTERM and
// SIGINT end the application as its own exit does.
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/autostart_xdg.hpp"
#include "shell/builder.hpp"
#include "shell/gtk/dialogs.hpp"
#include "shell/gtk/icon_folder.hpp"
#include "shell/gtk/notifications.hpp"
#include "shell/gtk/page_process.hpp"
#include "shell/gtk/shortcuts.hpp"
#include "shell/gtk/tray.hpp"
#include "ui/context/context.hpp"

namespace shell::gtk {

class GtkShellWindow;

class GtkApp : public App, public AppHandle {
 public:
  // `started_web_view`: the web view program the executable started for the
  // first window, should it show at start (web_view_start.hpp).
  GtkApp(Builder builder, ui::Context context, std::vector<std::string> args,
         std::optional<StartedWebView> started_web_view = std::nullopt);
  // Any thread, once `run` has returned; the main thread otherwise.
  ~GtkApp() override;

  // Opens the display, registers the application with the session bus (which
  // decides whether this is the first instance) and starts the plugins.
  Status init();

  // App.
  AppHandle& handle() override { return *this; }
  int run() override;

  // AppHandle.
  bool on_main_thread() const override;
  void run_on_main_thread(std::function<void()> work) override;
  std::shared_ptr<Window> get_window(std::string_view label) override;
  Status set_activation_policy(ActivationPolicy policy) override;
  Status emit(std::string_view event, std::string payload_json) override;
  TrayService& tray() override { return tray_; }
  NotificationService& notifications() override { return notifications_; }
  ShortcutService& global_shortcuts() override { return shortcuts_; }
  AutostartService& autostart() override { return autostart_; }
  DialogService& dialogs() override { return dialogs_; }
  const ui::Icon* default_window_icon() const override;
  void exit(int code) override;

  // For the windows.
  const Builder& builder() const { return builder_; }
  // How long a hidden window keeps its page (page_release.hpp), in seconds.
  unsigned release_after() const { return release_after_; }
  // The application is ending: no page is made any more.
  bool ending() const { return exit_code_.load() != kNoExit || shut_down_.load(); }
  // A web view for the window `label` showing the page at `url`: the one
  // started for it as the application started (Builder::windows_shown_at_start),
  // else a new one.
  Result<std::unique_ptr<PageProcess>> start_page(std::string_view label, std::string_view url);
  void forget_window(const std::string& label);

 private:
  static constexpr int kNoExit = -1000;

  static int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data);
  static gboolean on_signal(gpointer data);
  void start_pages();
  // Lets every page go, then ends the loop once their programs have ended
  // (page_process.hpp), the loop answering the desktop meanwhile.
  void end_pages_then_quit();
  void discard_started_web_view();
  void start_plugins();
  // A global shortcut's press goes to the active window's page when it is
  // recording shortcuts (KeybinderShortcutService::Offer).
  void offer_shortcut(const Shortcut& shortcut, std::function<void(bool taken)> done);
  void start_loop();
  // Main thread, after the loop: windows, tray icons, shortcuts, notifications
  // and image files go. Runs once.
  void shut_down();
  void join_exit_thread();
  std::shared_ptr<GtkShellWindow> find_window(std::string_view label);
  std::vector<std::shared_ptr<GtkShellWindow>> windows_snapshot();

  Builder builder_;
  ui::Context context_;
  std::vector<std::string> args_;
  GtkApplication* app_ = nullptr;
  bool started_ = false;
  ActivationPolicy policy_ = ActivationPolicy::regular;
  unsigned release_after_ = 0;
  std::atomic<int> exit_code_ = kNoExit;
  std::thread exit_thread_;  // runs the exit hook, then ends the loop
  std::atomic<bool> shut_down_ = false;
  std::vector<guint> signal_sources_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<GtkShellWindow>, std::less<>> windows_;
  std::optional<StartedWebView> started_web_view_;  // not yet taken over
  std::map<std::string, std::unique_ptr<PageProcess>, std::less<>> started_pages_;

  // Declared in the order they start; they go in reverse, the images last.
  IconFolder images_;
  GtkTrayService tray_;
  LibnotifyService notifications_;
  KeybinderShortcutService shortcuts_;
  XdgAutostartService autostart_;
  GtkDialogService dialogs_;
};

}  // namespace shell::gtk

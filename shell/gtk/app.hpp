// The application on GTK: a GtkApplication (which gives single instance
// through the session bus), its windows and the main loop.
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/builder.hpp"
#include "ui/context/context.hpp"

namespace shell::gtk {

class GtkShellWindow;

// Stand-ins until the desktop services are wired: the tray icon exists but
// shows nothing, the other services refuse.
class PendingTrayIcon : public TrayIcon {
 public:
  explicit PendingTrayIcon(std::string id) : id_(std::move(id)) {}
  const std::string& id() const override { return id_; }
  Status set_menu(Menu) override { return {}; }
  Status set_tooltip(std::string) override { return {}; }

 private:
  std::string id_;
};

class PendingServices : public TrayService,
                        public NotificationService,
                        public ShortcutService,
                        public AutostartService {
 public:
  Result<std::shared_ptr<TrayIcon>> create(TrayIconSpec spec) override {
    std::lock_guard lock(mutex_);
    icon_ = std::make_shared<PendingTrayIcon>(spec.id);
    return icon_;
  }
  std::shared_ptr<TrayIcon> find(std::string_view id) override {
    std::lock_guard lock(mutex_);
    return icon_ && icon_->id() == id ? icon_ : nullptr;
  }
  Status show(std::string, std::string) override { return unavailable(); }
  Status register_shortcut(const Shortcut&) override { return unavailable(); }
  Status unregister_all() override { return {}; }
  Result<bool> is_enabled() override { return std::unexpected(unavailable().error()); }
  Status enable() override { return unavailable(); }
  Status disable() override { return unavailable(); }

 private:
  static Status unavailable() { return shell_error("not available on this desktop yet"); }
  std::mutex mutex_;
  std::shared_ptr<TrayIcon> icon_;
};

class GtkApp : public App, public AppHandle {
 public:
  GtkApp(Builder builder, ui::Context context, std::vector<std::string> args);
  ~GtkApp() override;

  // Opens the display, registers the application with the session bus (which
  // decides whether this is the first instance).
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
  TrayService& tray() override { return pending_; }
  NotificationService& notifications() override { return pending_; }
  ShortcutService& global_shortcuts() override { return pending_; }
  AutostartService& autostart() override { return pending_; }
  const ui::Icon* default_window_icon() const override;
  void exit(int code) override;

  // For the windows.
  const Builder& builder() const { return builder_; }
  void forget_window(const std::string& label);

 private:
  static constexpr int kNoExit = -1000;

  static int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data);
  void start_loop();
  std::vector<std::shared_ptr<GtkShellWindow>> windows_snapshot();

  Builder builder_;
  ui::Context context_;
  std::vector<std::string> args_;
  GtkApplication* app_ = nullptr;
  bool started_ = false;
  ActivationPolicy policy_ = ActivationPolicy::regular;
  std::atomic<int> exit_code_ = kNoExit;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<GtkShellWindow>, std::less<>> windows_;
  PendingServices pending_;
};

}  // namespace shell::gtk

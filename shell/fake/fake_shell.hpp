// The shell in memory, for back-end tests: windows that only record what was
// asked of them, events kept in a list, a page whose calls the test makes, and
// a main thread that is the thread that built the application. Like the real
// one it is owned by a shared pointer (make_shared), since jobs share it.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "shell/bridge.hpp"
#include "shell/builder.hpp"
#include "shell/fake/fake_services.hpp"
#include "ui/context/context.hpp"

namespace shell::fake {

class FakeWindow : public Window {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}

  const std::string& label() const override { return label_; }
  Status show() override;
  Status hide() override;
  Status unminimize() override;
  Status set_focus() override;
  Result<bool> is_visible() override;

  // What the window looks like now.
  bool visible() const;
  bool minimized() const;
  bool focused() const;
  bool in_task_bar() const;
  // The requests made, in order ("show", "hide", "unminimize", "focus").
  std::vector<std::string> requests() const;

  void set_minimized(bool minimized);
  void set_in_task_bar(bool in_task_bar);
  // Makes every later request fail with this text.
  void fail_requests(std::string text);

 private:
  Status record(std::string_view request);

  std::string label_;
  mutable std::mutex mutex_;
  bool visible_ = false;
  bool minimized_ = false;
  bool focused_ = false;
  bool in_task_bar_ = true;
  std::vector<std::string> requests_;
  std::optional<std::string> failure_;
};

struct EmittedEvent {
  std::string event;
  std::string payload_json;
};

// The answer a page call got, if any yet.
struct PageCall {
  std::shared_ptr<std::optional<Reply>> reply = std::make_shared<std::optional<Reply>>();
  bool answered() const { return reply->has_value(); }
};

class FakeApp : public App, public AppHandle {
 public:
  FakeApp(Builder builder, ui::Context context, std::vector<std::string> args);
  ~FakeApp() override;

  // App. `run` does what the event loop does at its start — creates the
  // configured windows hidden, then runs the setup hook — and returns at once:
  // 0, or 1 after printing the fatal message when setup fails. With
  // `set_event_loop` it then goes on as the event loop does: runs the work
  // queued for the main thread until the application has exited, and returns
  // the exit code.
  AppHandle& handle() override { return *this; }
  int run() override;
  void set_event_loop(bool runs) { event_loop_ = runs; }
  // As `run`, but hands back the setup failure instead of printing it.
  Status start();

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
  // Records the first code and runs the exit hook on a thread of its own; the
  // application has exited when the hook returns.
  void exit(int code) override;
  // Waits until the exit hook has returned.
  void wait_for_exit();

  // The test drives.
  // A call from the page of window `label`, as the bridge delivers it.
  PageCall invoke(std::string_view command, netcore::json::Value args,
                  std::string_view label = "main");
  // The page's own message text, as the page posts it.
  PageCall post_message(std::string_view text, std::string_view label = "main");
  // The user asks to close the window; true when it stays open.
  bool request_close(std::string_view label);
  void second_launch(std::vector<std::string> args, std::string cwd);
  // Runs work queued for the main thread by other threads; the count run.
  std::size_t run_queued();
  // The user chooses an item of the tray icon's menu, or acts on the icon.
  void choose_tray_item(std::string_view item_id, std::string_view icon_id = "main");
  void tray_icon_event(TrayIconEvent event, std::string_view icon_id = "main");
  // The user presses (or releases) a global shortcut.
  void press_shortcut(std::string_view text, ShortcutState state = ShortcutState::pressed);

  // What happened.
  std::shared_ptr<FakeWindow> window(std::string_view label);
  std::vector<ActivationPolicy> policy_requests() const;
  std::optional<ActivationPolicy> policy() const;
  std::vector<EmittedEvent> events() const;
  // Scripts the page would have run for events, per window.
  std::vector<std::string> page_scripts(std::string_view label) const;
  std::optional<int> exit_code() const;
  const std::vector<std::string>& args() const { return args_; }
  const Builder& builder() const { return builder_; }
  const ui::Context& context() const { return context_; }
  FakeTrayService& fake_tray() { return tray_; }
  FakeNotificationService& fake_notifications() { return notifications_; }
  FakeShortcutService& fake_shortcuts() { return shortcuts_; }
  FakeAutostartService& fake_autostart() { return autostart_; }
  FakeDialogService& fake_dialogs() { return dialogs_; }
  void fail_activation_policy(std::string text);

 private:
  Builder builder_;
  ui::Context context_;
  std::vector<std::string> args_;
  std::thread::id main_thread_;
  FakeTrayService tray_;
  FakeNotificationService notifications_;
  FakeShortcutService shortcuts_;
  FakeAutostartService autostart_;
  FakeDialogService dialogs_;

  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<FakeWindow>, std::less<>> windows_;
  std::map<std::string, std::unique_ptr<Bridge>, std::less<>> bridges_;
  std::map<std::string, std::vector<std::string>, std::less<>> scripts_;
  std::vector<ActivationPolicy> policies_;
  std::optional<std::string> policy_failure_;
  std::vector<EmittedEvent> events_;
  std::deque<std::function<void()>> queued_;
  std::optional<int> exit_code_;
  bool event_loop_ = false;
  bool exited_ = false;
  std::condition_variable wake_;  // work queued, or the application exited
  std::thread exit_thread_;
};

}  // namespace shell::fake

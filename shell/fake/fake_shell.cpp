/*
 * A window that records each request and keeps simple visibility rules, and an app that starts one
 * window and one bridge per configured window, runs the setup hook and, when event_loop_ is set,
 * serves work queued from other threads until exit. Exit runs the on_exit hook on its own thread
 * and then flags the app as exited, which both run and wait_for_exit wait on; the destructor joins
 * that thread. Page calls go through the window's bridge with the builder's dispatcher, and the
 * responder writes the reply into the returned call.
 */
#include "shell/fake/fake_shell.hpp"

#include <cstdio>

namespace shell::fake {

// The request is recorded before the failure check, so even failed requests show in requests().
// Hide clears focus too, and focus takes the window's visibility, so focusing a hidden window
// leaves it unfocused.
Status FakeWindow::record(std::string_view request) {
  std::lock_guard lock(mutex_);
  requests_.emplace_back(request);
  if (failure_) return shell_error(*failure_);
  if (request == "show") visible_ = true;
  if (request == "hide") visible_ = focused_ = false;
  if (request == "unminimize") minimized_ = false;
  if (request == "focus") focused_ = visible_;
  return {};
}

Status FakeWindow::show() {
  return record("show");
}
Status FakeWindow::hide() {
  return record("hide");
}
Status FakeWindow::unminimize() {
  return record("unminimize");
}
Status FakeWindow::set_focus() {
  return record("focus");
}

// Fails like the requests do, but leaves no record.
Result<bool> FakeWindow::is_visible() {
  std::lock_guard lock(mutex_);
  if (failure_) return shell_error(*failure_);
  return visible_;
}

bool FakeWindow::visible() const {
  std::lock_guard lock(mutex_);
  return visible_;
}
bool FakeWindow::minimized() const {
  std::lock_guard lock(mutex_);
  return minimized_;
}
bool FakeWindow::focused() const {
  std::lock_guard lock(mutex_);
  return focused_;
}
bool FakeWindow::in_task_bar() const {
  std::lock_guard lock(mutex_);
  return in_task_bar_;
}
std::vector<std::string> FakeWindow::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}
void FakeWindow::set_minimized(bool minimized) {
  std::lock_guard lock(mutex_);
  minimized_ = minimized;
}
void FakeWindow::set_in_task_bar(bool in_task_bar) {
  std::lock_guard lock(mutex_);
  in_task_bar_ = in_task_bar;
}
void FakeWindow::fail_requests(std::string text) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(text);
}

// Members initialize in declaration order, so builder_ has to be declared before the services that
// read it. The constructing thread becomes the main thread that run_on_main_thread compares
// against.
FakeApp::FakeApp(Builder builder, ui::Context context, std::vector<std::string> args)
    : builder_(std::move(builder)),
      context_(std::move(context)),
      args_(std::move(args)),
      main_thread_(std::this_thread::get_id()),
      notifications_(builder_.find_plugin<NotificationPlugin>() != nullptr),
      shortcuts_(builder_.find_plugin<GlobalShortcutPlugin>()),
      autostart_(builder_.find_plugin<AutostartPlugin>()),
      dialogs_(builder_.find_plugin<DialogPlugin>() != nullptr) {}

// The exit thread uses this app, so it is joined before the members are destroyed.
FakeApp::~FakeApp() {
  if (exit_thread_.joinable()) exit_thread_.join();
}

// A window marked visible gets a show request, so its requests start with "show"; a label listed
// twice replaces the earlier window and bridge.
Status FakeApp::start() {
  for (const auto& options : context_.config.windows) {
    std::lock_guard lock(mutex_);
    auto window = std::make_shared<FakeWindow>(options.label);
    if (options.visible) (void)window->show();
    windows_[options.label] = window;
    bridges_[options.label] = std::make_unique<Bridge>(context_.capabilities, options.label);
  }
  if (!builder_.on_setup) return {};
  auto result = builder_.on_setup(*this);
  if (!result) return shell_error(result.error());
  return {};
}

// A setup failure is printed and gives 1; without an event loop run returns 0 right after setup.
// Exit is checked before the queue, so work still queued at exit never runs, and each item runs
// unlocked so it may queue more or call exit.
int FakeApp::run() {
  auto started = start();
  if (!started) {
    std::fprintf(stderr, "%s\n",
                 setup_failure_text(context_.config.product_name, started.error().text).c_str());
    return 1;
  }
  if (!event_loop_) return 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return exited_ || !queued_.empty(); });
    if (exited_) return exit_code_.value_or(0);
    auto work = std::move(queued_.front());
    queued_.pop_front();
    lock.unlock();
    work();
    lock.lock();
  }
}

bool FakeApp::on_main_thread() const {
  return std::this_thread::get_id() == main_thread_;
}

// On the main thread the work runs at once; from any other thread it is queued and run is woken.
void FakeApp::run_on_main_thread(std::function<void()> work) {
  if (on_main_thread()) return work();
  std::lock_guard lock(mutex_);
  queued_.push_back(std::move(work));
  wake_.notify_all();
}

// Runs queued work on the caller's thread, including work that this work queues, until the queue
// is empty, and returns how many ran.
std::size_t FakeApp::run_queued() {
  std::size_t count = 0;
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(mutex_);
      if (queued_.empty()) return count;
      work = std::move(queued_.front());
      queued_.pop_front();
    }
    work();
    ++count;
  }
}

// Nothing happens for an unknown icon or a spec without a handler.
void FakeApp::choose_tray_item(std::string_view item_id, std::string_view icon_id) {
  auto icon = tray_.icon(icon_id);
  if (icon && icon->spec().on_menu) icon->spec().on_menu(*this, item_id);
}

void FakeApp::tray_icon_event(TrayIconEvent event, std::string_view icon_id) {
  auto icon = tray_.icon(icon_id);
  if (icon && icon->spec().on_icon) icon->spec().on_icon(*this, event);
}

void FakeApp::press_shortcut(std::string_view text, ShortcutState state) {
  shortcuts_.press(*this, text, state);
}

const ui::Icon* FakeApp::default_window_icon() const {
  return context_.default_window_icon ? &*context_.default_window_icon : nullptr;
}

std::shared_ptr<Window> FakeApp::get_window(std::string_view label) {
  return window(label);
}

std::shared_ptr<FakeWindow> FakeApp::window(std::string_view label) {
  std::lock_guard lock(mutex_);
  const auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

// The request is recorded even when it fails; a failure leaves every window's task-bar state
// unchanged, and only the regular policy puts them in the task bar.
Status FakeApp::set_activation_policy(ActivationPolicy policy) {
  std::lock_guard lock(mutex_);
  policies_.push_back(policy);
  if (policy_failure_) return shell_error(*policy_failure_);
  for (auto& [label, window] : windows_) {
    window->set_in_task_bar(policy == ActivationPolicy::regular);
  }
  return {};
}

// An invalid name is rejected before anything is recorded; an empty script from a bridge is not
// kept, and the event is recorded once however many windows received it.
Status FakeApp::emit(std::string_view event, std::string payload_json) {
  if (!is_event_name_valid(event)) return shell_error(invalid_event_name_text());
  std::lock_guard lock(mutex_);
  for (const auto& [label, bridge] : bridges_) {
    std::string script = bridge->event_script(event, payload_json);
    if (!script.empty()) scripts_[label].push_back(std::move(script));
  }
  events_.push_back(EmittedEvent{std::string(event), std::move(payload_json)});
  return {};
}

// Only the first call counts. The thread takes the mutex only after on_exit, so on_exit may call
// methods that lock; it cannot flag exited before exit itself releases the mutex.
void FakeApp::exit(int code) {
  std::lock_guard lock(mutex_);
  if (exit_code_) return;
  exit_code_ = code;
  exit_thread_ = std::thread([this] {
    if (builder_.on_exit) builder_.on_exit(*this);
    std::lock_guard done(mutex_);
    exited_ = true;
    wake_.notify_all();
  });
}

// Returns once the exit thread has flagged exited, and blocks for good if exit is never called.
void FakeApp::wait_for_exit() {
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [this] { return exited_; });
}

// The mutex is held only to look up the bridge, and an unknown label is answered with "no such
// window".
PageCall FakeApp::invoke(std::string_view command, netcore::json::Value args,
                         std::string_view label) {
  PageCall call;
  Responder responder([reply = call.reply](Reply r) { *reply = std::move(r); });
  Bridge* bridge = nullptr;
  {
    std::lock_guard lock(mutex_);
    const auto it = bridges_.find(label);
    if (it != bridges_.end()) bridge = it->second.get();
  }
  if (bridge == nullptr) {
    responder.reject("no such window");
    return call;
  }
  bridge->handle(PageMessage{std::string(command), std::move(args)}, true, std::move(responder),
                 builder_.dispatcher, *this);
  return call;
}

// A message that does not parse becomes a failed reply carrying the parse error, without reaching
// any bridge.
PageCall FakeApp::post_message(std::string_view text, std::string_view label) {
  auto message = parse_page_message(text);
  if (message) return invoke(message->command, std::move(message->args), label);
  PageCall call;
  *call.reply = Reply{false, message.error()};
  return call;
}

// True when the window hook prevented the close; otherwise the window is hidden and dropped, and
// false is returned, as for an unknown label. Its bridge stays, so emit and invoke still reach
// that label.
bool FakeApp::request_close(std::string_view label) {
  auto target = window(label);
  if (!target) return false;
  WindowEvent event(WindowEvent::Kind::close_requested);
  if (builder_.on_window) builder_.on_window(*this, *target, event);
  if (event.close_prevented()) return true;
  (void)target->hide();
  std::lock_guard lock(mutex_);
  windows_.erase(std::string(label));
  return false;
}

// Only the first single-instance plugin is used, and nothing happens without one.
void FakeApp::second_launch(std::vector<std::string> args, std::string cwd) {
  for (const auto& plugin : builder_.plugins) {
    if (const auto* single = std::get_if<SingleInstancePlugin>(&plugin)) {
      if (single->on_second_instance) single->on_second_instance(*this, std::move(args), cwd);
      return;
    }
  }
}

std::vector<ActivationPolicy> FakeApp::policy_requests() const {
  std::lock_guard lock(mutex_);
  return policies_;
}

// The last requested policy, or none when none was requested or a failure is set.
std::optional<ActivationPolicy> FakeApp::policy() const {
  std::lock_guard lock(mutex_);
  if (policies_.empty() || policy_failure_) return std::nullopt;
  return policies_.back();
}

std::vector<EmittedEvent> FakeApp::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

// An empty list for a label that never received a script.
std::vector<std::string> FakeApp::page_scripts(std::string_view label) const {
  std::lock_guard lock(mutex_);
  const auto it = scripts_.find(label);
  return it == scripts_.end() ? std::vector<std::string>{} : it->second;
}

std::optional<int> FakeApp::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

void FakeApp::fail_activation_policy(std::string text) {
  std::lock_guard lock(mutex_);
  policy_failure_ = std::move(text);
}

}  // namespace shell::fake

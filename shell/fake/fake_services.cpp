/*
 * In-memory tray, notification, shortcut, start-at-login and dialog services for tests. Each keeps
 * its state behind its own mutex and hands out copies for inspection; a failure text set by a fail
 * call makes later calls return it as an error and skip the change. Shortcut presses and dialog
 * closes call the plugin's handler or the stored completion after the lock is released, so that
 * code may call the service again. Notifications and dialogs count as installed by a flag,
 * shortcuts and start-at-login by a non-null plugin pointer.
 */
#include "shell/fake/fake_services.hpp"

#include "shell/app_handle.hpp"

namespace shell::fake {

// The menu and tooltip start from the spec's, so the first menu never shows up among the updates.
FakeTrayIcon::FakeTrayIcon(TrayIconSpec spec)
    : id_(spec.id), spec_(spec), menu_(spec.menu), tooltip_(spec.tooltip) {}

// The failure check comes first, so a failed update neither changes the menu nor appears in
// menu_updates.
Status FakeTrayIcon::set_menu(Menu menu) {
  std::lock_guard lock(mutex_);
  if (failure_) return shell_error(*failure_);
  updates_.push_back(menu);
  menu_ = std::move(menu);
  return {};
}

Status FakeTrayIcon::set_tooltip(std::string tooltip) {
  std::lock_guard lock(mutex_);
  if (failure_) return shell_error(*failure_);
  tooltip_ = std::move(tooltip);
  return {};
}

Menu FakeTrayIcon::menu() const {
  std::lock_guard lock(mutex_);
  return menu_;
}

std::string FakeTrayIcon::tooltip() const {
  std::lock_guard lock(mutex_);
  return tooltip_;
}

std::vector<Menu> FakeTrayIcon::menu_updates() const {
  std::lock_guard lock(mutex_);
  return updates_;
}

void FakeTrayIcon::fail_updates(std::string text) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(text);
}

// The icon is stored under its id, replacing any earlier icon with the same id.
Result<std::shared_ptr<TrayIcon>> FakeTrayService::create(TrayIconSpec spec) {
  std::lock_guard lock(mutex_);
  if (failure_) return shell_error(*failure_);
  auto icon = std::make_shared<FakeTrayIcon>(std::move(spec));
  icons_[icon->id()] = icon;
  return icon;
}

// Takes no lock of its own: icon takes it, and the mutex is not recursive.
std::shared_ptr<TrayIcon> FakeTrayService::find(std::string_view id) {
  return icon(id);
}

std::shared_ptr<FakeTrayIcon> FakeTrayService::icon(std::string_view id) const {
  std::lock_guard lock(mutex_);
  const auto it = icons_.find(id);
  return it == icons_.end() ? nullptr : it->second;
}

void FakeTrayService::fail_create(std::string text) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(text);
}

bool FakeTrayService::has_host() {
  std::lock_guard lock(mutex_);
  return host_;
}

void FakeTrayService::set_host(bool present) {
  std::lock_guard lock(mutex_);
  host_ = present;
}

// The installed flag is const and needs no lock; a missing plugin is reported before any set
// failure.
Status FakeNotificationService::show(std::string title, std::string body) {
  if (!installed_) return shell_error("the notification plugin is not installed");
  std::lock_guard lock(mutex_);
  if (failure_) return shell_error(*failure_);
  shown_.push_back(Notification{std::move(title), std::move(body)});
  return {};
}

std::vector<Notification> FakeNotificationService::shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

void FakeNotificationService::fail(std::string text) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(text);
}

// The already-registered check comes before the refusal, so a combination that is both reports the
// duplicate; a success stores a copy keyed by the shortcut's id.
Status FakeShortcutService::register_shortcut(const Shortcut& shortcut) {
  if (plugin_ == nullptr) return shell_error("the global shortcut plugin is not installed");
  std::lock_guard lock(mutex_);
  if (registered_.contains(shortcut.id())) {
    return shell_error("HotKey already registered: " + shortcut.description());
  }
  if (refused_.contains(shortcut.id())) {
    return shell_error("Unable to register hotkey: the system refused " + shortcut.description());
  }
  registered_[shortcut.id()] = shortcut;
  return {};
}

Status FakeShortcutService::unregister_all() {
  if (plugin_ == nullptr) return shell_error("the global shortcut plugin is not installed");
  std::lock_guard lock(mutex_);
  if (unregister_failure_) return shell_error(*unregister_failure_);
  registered_.clear();
  return {};
}

std::map<std::uint32_t, std::string> FakeShortcutService::registered() const {
  std::lock_guard lock(mutex_);
  std::map<std::uint32_t, std::string> all;
  for (const auto& [id, shortcut] : registered_) all[id] = shortcut.description();
  return all;
}

// Text that does not parse is ignored, so it refuses nothing.
void FakeShortcutService::refuse(std::string_view text) {
  auto shortcut = parse_shortcut(text);
  if (!shortcut) return;
  std::lock_guard lock(mutex_);
  refused_.insert(shortcut->id());
}

void FakeShortcutService::fail_unregister(std::string text) {
  std::lock_guard lock(mutex_);
  unregister_failure_ = std::move(text);
}

// The press is dropped when the text does not parse, no plugin or handler exists, or the
// combination is not registered; the lock is released before the handler runs, so it may register
// or unregister.
void FakeShortcutService::press(AppHandle& app, std::string_view text, ShortcutState state) {
  auto shortcut = parse_shortcut(text);
  if (!shortcut || plugin_ == nullptr || !plugin_->handler) return;
  {
    std::lock_guard lock(mutex_);
    if (!registered_.contains(shortcut->id())) return;
  }
  plugin_->handler(app, *shortcut, state);
}

// Takes no lock: every caller already holds the mutex while it reads the failure text.
Status FakeAutostartService::check() const {
  if (plugin_ == nullptr) return shell_error("the start-at-login plugin is not installed");
  if (failure_) return shell_error(*failure_);
  return {};
}

Result<bool> FakeAutostartService::is_enabled() {
  std::lock_guard lock(mutex_);
  // The Status error is rewrapped, since Result<bool> and Status are different expected types.
  if (auto ok = check(); !ok) return std::unexpected(ok.error());
  return enabled_;
}

Status FakeAutostartService::enable() {
  std::lock_guard lock(mutex_);
  if (auto ok = check(); !ok) return ok;
  enabled_ = true;
  return {};
}

Status FakeAutostartService::disable() {
  std::lock_guard lock(mutex_);
  if (auto ok = check(); !ok) return ok;
  enabled_ = false;
  return {};
}

void FakeAutostartService::fail(std::string text) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(text);
}

// Save fills only the save options and open only the open options, so each request has exactly one
// of them set.
void FakeDialogService::save(std::string_view window_label, SaveDialogOptions options,
                             DialogDone done) {
  show(DialogRequest{std::string(window_label), std::move(options), std::nullopt}, std::move(done));
}

void FakeDialogService::open(std::string_view window_label, OpenDialogOptions options,
                             DialogDone done) {
  show(DialogRequest{std::string(window_label), std::nullopt, std::move(options)}, std::move(done));
}

// Without the plugin, done runs at once with the error and nothing is recorded; otherwise the
// request is kept and done waits in the queue until close_next.
void FakeDialogService::show(DialogRequest request, DialogDone done) {
  if (!installed_) return done(shell_error("the dialog plugin is not installed"));
  std::lock_guard lock(mutex_);
  requests_.push_back(std::move(request));
  open_.push_back(std::move(done));
}

std::vector<DialogRequest> FakeDialogService::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Closes dialogs oldest first; done runs after the lock is released, so it may open another
// dialog, which joins the back of the queue.
bool FakeDialogService::close_next(Result<DialogChoice> choice) {
  DialogDone done;
  {
    std::lock_guard lock(mutex_);
    if (open_.empty()) return false;
    done = std::move(open_.front());
    open_.pop_front();
  }
  done(std::move(choice));
  return true;
}

}  // namespace shell::fake

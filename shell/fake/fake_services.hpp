// The platform services in memory, for back-end tests: a tray icon that keeps
// every menu and tooltip it was given, notifications kept in a list, global
// shortcuts that the test presses, a start-at-login switch, and file dialogs
// that stay open until the test closes them.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell/builder.hpp"
#include "shell/dialogs.hpp"
#include "shell/services.hpp"

namespace shell::fake {

class FakeTrayIcon : public TrayIcon {
 public:
  explicit FakeTrayIcon(TrayIconSpec spec);

  const std::string& id() const override { return id_; }
  Status set_menu(Menu menu) override;
  Status set_tooltip(std::string tooltip) override;

  const TrayIconSpec& spec() const { return spec_; }
  Menu menu() const;
  std::string tooltip() const;
  // Every menu given after the first, in order.
  std::vector<Menu> menu_updates() const;
  void fail_updates(std::string text);

 private:
  const std::string id_;
  const TrayIconSpec spec_;
  mutable std::mutex mutex_;
  Menu menu_;
  std::string tooltip_;
  std::vector<Menu> updates_;
  std::optional<std::string> failure_;
};

class FakeTrayService : public TrayService {
 public:
  Result<std::shared_ptr<TrayIcon>> create(TrayIconSpec spec) override;
  std::shared_ptr<TrayIcon> find(std::string_view id) override;
  bool has_host() override;

  std::shared_ptr<FakeTrayIcon> icon(std::string_view id) const;
  void fail_create(std::string text);
  // Whether a tray host shows the icons (one does unless told otherwise).
  void set_host(bool present);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<FakeTrayIcon>, std::less<>> icons_;
  std::optional<std::string> failure_;
  bool host_ = true;
};

struct Notification {
  std::string title;
  std::string body;
  bool operator==(const Notification&) const = default;
};

class FakeNotificationService : public NotificationService {
 public:
  explicit FakeNotificationService(bool installed) : installed_(installed) {}

  Status show(std::string title, std::string body) override;

  std::vector<Notification> shown() const;
  void fail(std::string text);

 private:
  const bool installed_;
  mutable std::mutex mutex_;
  std::vector<Notification> shown_;
  std::optional<std::string> failure_;
};

class FakeShortcutService : public ShortcutService {
 public:
  explicit FakeShortcutService(const GlobalShortcutPlugin* plugin) : plugin_(plugin) {}

  Status register_shortcut(const Shortcut& shortcut) override;
  Status unregister_all() override;

  // The registered combinations, by id.
  std::map<std::uint32_t, std::string> registered() const;
  // The system refuses this combination from now on.
  void refuse(std::string_view text);
  void fail_unregister(std::string text);
  // The user presses or releases a combination: the plugin's handler gets it
  // when it is registered. Call it on the main thread, as the system would.
  void press(AppHandle& app, std::string_view text, ShortcutState state = ShortcutState::pressed);

 private:
  const GlobalShortcutPlugin* plugin_;
  mutable std::mutex mutex_;
  std::map<std::uint32_t, Shortcut> registered_;
  std::set<std::uint32_t> refused_;
  std::optional<std::string> unregister_failure_;
};

class FakeAutostartService : public AutostartService {
 public:
  explicit FakeAutostartService(const AutostartPlugin* plugin) : plugin_(plugin) {}

  Result<bool> is_enabled() override;
  Status enable() override;
  Status disable() override;

  void fail(std::string text);

 private:
  Status check() const;

  const AutostartPlugin* plugin_;
  mutable std::mutex mutex_;
  bool enabled_ = false;
  std::optional<std::string> failure_;
};

struct DialogRequest {
  std::string window_label;
  std::optional<SaveDialogOptions> save;  // set for a save dialog
  std::optional<OpenDialogOptions> open;  // set for an open dialog
};

class FakeDialogService : public DialogService {
 public:
  explicit FakeDialogService(bool installed) : installed_(installed) {}

  void save(std::string_view window_label, SaveDialogOptions options, DialogDone done) override;
  void open(std::string_view window_label, OpenDialogOptions options, DialogDone done) override;

  // Every dialog shown, in order.
  std::vector<DialogRequest> requests() const;
  // The user closes the oldest dialog still open with `choice`; false when
  // none is open. Call it on the main thread, as the toolkit would.
  bool close_next(Result<DialogChoice> choice);

 private:
  void show(DialogRequest request, DialogDone done);

  const bool installed_;
  mutable std::mutex mutex_;
  std::vector<DialogRequest> requests_;
  std::deque<DialogDone> open_;
};

}  // namespace shell::fake

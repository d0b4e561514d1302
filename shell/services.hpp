// The platform services the back end reaches through the application handle:
// the tray icon with its menu, notifications, global shortcuts and start at
// login (the page's file dialogs are in dialogs.hpp). Each is started by its
// plugin when the application is built; a service whose plugin was not
// registered answers every request with an error. Every member may be called
// from any thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/error.hpp"
#include "shell/menu.hpp"
#include "shell/shortcut.hpp"
#include "ui/context/icon.hpp"

namespace shell {

class AppHandle;

// What the user did with the tray icon itself (not its menu).
struct TrayIconEvent {
  enum class Kind { click, double_click };
  enum class Button { left, right, middle };

  Kind kind = Kind::click;
  Button button = Button::left;
};

// Both handlers run on the main thread.
using TrayMenuHandler = std::function<void(AppHandle& app, std::string_view item_id)>;
using TrayIconHandler = std::function<void(AppHandle& app, const TrayIconEvent& event)>;

struct TrayIconSpec {
  std::string id;
  ui::Icon icon;
  bool icon_is_template = false;  // drawn in the panel's own colours where the host can
  std::string tooltip;
  Menu menu;
  TrayMenuHandler on_menu;
  TrayIconHandler on_icon;
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual const std::string& id() const = 0;
  // Swaps in a whole new menu. Never waits for the main thread; of two menus
  // set one after the other, the later one stays.
  virtual Status set_menu(Menu menu) = 0;
  virtual Status set_tooltip(std::string tooltip) = 0;
};

class TrayService {
 public:
  virtual ~TrayService() = default;
  virtual Result<std::shared_ptr<TrayIcon>> create(TrayIconSpec spec) = 0;
  // The icon created with this id, or null.
  virtual std::shared_ptr<TrayIcon> find(std::string_view id) = 0;
  // Whether the desktop shows tray icons now. Without a host the icon and its
  // menu cannot be reached at all. Asks the desktop each time.
  virtual bool has_host() = 0;
};

class NotificationService {
 public:
  virtual ~NotificationService() = default;
  virtual Status show(std::string title, std::string body) = 0;
};

// Global shortcuts: pressed anywhere in the session, delivered to the plugin's
// handler on the main thread. A registration from another thread waits for
// the main thread.
class ShortcutService {
 public:
  virtual ~ShortcutService() = default;
  // Fails with "HotKey already registered: DESCRIPTION" when this program holds
  // the combination already, and "Unable to register hotkey: REASON" when the
  // system refuses it.
  virtual Status register_shortcut(const Shortcut& shortcut) = 0;
  virtual Status unregister_all() = 0;
};

// Start at login, with the launch arguments of the plugin.
class AutostartService {
 public:
  virtual ~AutostartService() = default;
  virtual Result<bool> is_enabled() = 0;
  virtual Status enable() = 0;
  // Succeeds also when nothing is registered.
  virtual Status disable() = 0;
};

}  // namespace shell

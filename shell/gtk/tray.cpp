#include "shell/gtk/tray.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <optional>
#include <utility>

#include "shell/app_handle.hpp"
#include "shell/gtk/icon_folder.hpp"
#include "shell/gtk/keys.hpp"
#include "shell/gtk/main_thread.hpp"
#include "shell/gtk/x11.hpp"

namespace shell::gtk {

// One icon in the tray. Its menu and tooltip may be replaced from any thread:
// the newest of each waits in a slot until the main loop swaps it in, so the
// caller never waits and the later of two menus is the one that stays.
class GtkTrayIcon : public TrayIcon, public std::enable_shared_from_this<GtkTrayIcon> {
 public:
  GtkTrayIcon(AppHandle& app, TrayIconSpec& spec)
      : app_(app),
        id_(spec.id),
        on_menu_(std::move(spec.on_menu)),
        on_icon_(std::move(spec.on_icon)) {}

  const std::string& id() const override { return id_; }

  Status set_menu(Menu menu) override {
    return schedule([&](Pending& pending) { pending.menu = std::move(menu); });
  }
  Status set_tooltip(std::string tooltip) override {
    return schedule([&](Pending& pending) { pending.tooltip = std::move(tooltip); });
  }

  // Main thread from here on.
  void open(const std::string& indicator_id, const std::string& image_folder,
            const std::string& image_name, const TrayIconSpec& spec) {
    indicator_ = app_indicator_new_with_path(indicator_id.c_str(), image_name.c_str(),
                                             APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                             image_folder.c_str());
    show_tooltip(spec.tooltip);
    show_menu(spec.menu);
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
    GObject* server = nullptr;
    g_object_get(indicator_, "dbus-menu-server", &server, nullptr);
    if (server != nullptr) {
      gchar* menu_path = nullptr;
      g_object_get(server, "dbus-object", &menu_path, nullptr);
      // The item's own object is the parent of its menu's.
      if (menu_path != nullptr) {
        std::string path = menu_path;
        item_path_ = path.substr(0, path.rfind('/'));
      }
      g_free(menu_path);
      g_object_unref(server);
    }
  }

  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    if (indicator_ == nullptr) return;
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(indicator_);
    indicator_ = nullptr;
    drop_menu();
  }

  // Set by open() before the icon is shared; read by the bus filter.
  const std::string& item_path() const { return item_path_; }

  void secondary_activate() {
    if (indicator_ == nullptr || !on_icon_) return;
    const auto handler = on_icon_;
    handler(app_, TrayIconEvent{TrayIconEvent::Kind::double_click, TrayIconEvent::Button::left});
  }

 private:
  struct Pending {
    std::optional<Menu> menu;
    std::optional<std::string> tooltip;
    bool scheduled = false;
  };
  struct ItemData {
    std::weak_ptr<GtkTrayIcon> icon;
    std::string id;
    bool checked = false;
  };

  template <class Fn>
  Status schedule(Fn store) {
    std::lock_guard lock(mutex_);
    if (closed_) return shell_error("the tray icon \"" + id_ + "\" is gone");
    store(pending_);
    if (pending_.scheduled) return {};
    pending_.scheduled = true;
    // Never at once, even on the main thread: the handler of an item of the
    // current menu may be the one replacing it.
    post_to_main([self = shared_from_this()] { self->apply_pending(); });
    return {};
  }

  void apply_pending() {
    Pending taken;
    {
      std::lock_guard lock(mutex_);
      taken = std::exchange(pending_, Pending{});
    }
    if (indicator_ == nullptr) return;
    if (taken.menu) show_menu(*taken.menu);
    if (taken.tooltip) show_tooltip(*taken.tooltip);
  }

  void show_tooltip(const std::string& tooltip) {
    app_indicator_set_title(indicator_, tooltip.c_str());
  }

  void show_menu(const Menu& menu) {
    GtkWidget* widget = gtk_menu_new();
    g_object_ref_sink(widget);
    GtkAccelGroup* accelerators = nullptr;
    for (const MenuItem& item : menu.items) {
      GtkWidget* entry = make_entry(item);
      if (item.accelerator && item.kind != MenuItem::Kind::separator) {
        const guint key = gdk_keyval(*item.accelerator);
        const GdkModifierType modifiers = gdk_modifiers(item.accelerator->modifiers);
        if (key != GDK_KEY_VoidSymbol && gtk_accelerator_valid(key, modifiers)) {
          // The group belongs to no window, so it only shows the keys: the
          // global shortcuts do the pressing.
          if (accelerators == nullptr) {
            accelerators = gtk_accel_group_new();
            gtk_menu_set_accel_group(GTK_MENU(widget), accelerators);
            // The menu lets go of its group while it is destroyed, before its
            // items, whose labels then still disconnect from the group: the
            // menu's data keeps it until the menu is finalised, after them.
            g_object_set_data_full(G_OBJECT(widget), "brivola-accelerators", accelerators,
                                   g_object_unref);
          }
          gtk_widget_add_accelerator(entry, "activate", accelerators, key, modifiers,
                                     GTK_ACCEL_VISIBLE);
        }
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(widget), entry);
    }
    gtk_widget_show_all(widget);
    app_indicator_set_menu(indicator_, GTK_MENU(widget));
    drop_menu();
    menu_ = widget;
  }

  GtkWidget* make_entry(const MenuItem& item) {
    if (item.kind == MenuItem::Kind::separator) return gtk_separator_menu_item_new();
    GtkWidget* entry = nullptr;
    if (item.kind == MenuItem::Kind::check) {
      entry = gtk_check_menu_item_new_with_label(item.text.c_str());
      // Before the handler is connected: setting the state activates the item.
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(entry), item.checked);
    } else {
      entry = gtk_menu_item_new_with_label(item.text.c_str());
    }
    gtk_widget_set_sensitive(entry, item.enabled);
    g_signal_connect_data(
        entry, "activate", G_CALLBACK(&GtkTrayIcon::on_activate),
        new ItemData{weak_from_this(), item.id, item.checked},
        [](gpointer data, GClosure*) { delete static_cast<ItemData*>(data); }, GConnectFlags{});
    return entry;
  }

  static void on_activate(GtkMenuItem* entry, gpointer data) {
    const auto* item = static_cast<ItemData*>(data);
    if (GTK_IS_CHECK_MENU_ITEM(entry)) keep_mark(GTK_CHECK_MENU_ITEM(entry), data);
    const auto self = item->icon.lock();
    if (!self || self->indicator_ == nullptr || !self->on_menu_) return;
    // Copies: the handler may replace the menu that owns `item`.
    const std::string id = item->id;
    const auto handler = self->on_menu_;
    handler(self->app_, id);
  }

  // GTK flips a check item's mark when it is chosen, and the host shows that
  // flip at once; the mark says which profile is active, which only the menu
  // rebuilt once the apply has ended may change. Putting the mark back
  // activates the item again, so this handler sits that out.
  static void keep_mark(GtkCheckMenuItem* entry, gpointer data) {
    const bool checked = static_cast<ItemData*>(data)->checked;
    if (gtk_check_menu_item_get_active(entry) == checked) return;
    g_signal_handlers_block_by_func(entry, reinterpret_cast<gpointer>(&GtkTrayIcon::on_activate),
                                    data);
    gtk_check_menu_item_set_active(entry, checked);
    g_signal_handlers_unblock_by_func(entry, reinterpret_cast<gpointer>(&GtkTrayIcon::on_activate),
                                      data);
  }

  void drop_menu() {
    if (menu_ == nullptr) return;
    // Only let go: the menu's exporter still holds it and cleans up later.
    g_object_unref(menu_);
    menu_ = nullptr;
  }

  AppHandle& app_;
  const std::string id_;
  const TrayMenuHandler on_menu_;
  const TrayIconHandler on_icon_;
  std::string item_path_;

  // Main thread only.
  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;

  std::mutex mutex_;
  Pending pending_;
  bool closed_ = false;
};

namespace {

constexpr std::string_view kItemInterface = "org.kde.StatusNotifierItem";

bool is_secondary_activation(GDBusMessage* message) {
  if (g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return false;
  const char* interface = g_dbus_message_get_interface(message);
  const char* member = g_dbus_message_get_member(message);
  if (interface == nullptr || member == nullptr || interface != kItemInterface) return false;
  const std::string_view name = member;
  return name == "SecondaryActivate" || name == "XAyatanaSecondaryActivate";
}

// Runs on GDBus's worker thread for every message of the session connection;
// it only looks, and hands what it saw to the main thread.
GDBusMessage* watch_filter(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                           gpointer data) {
  if (!incoming || !is_secondary_activation(message)) return message;
  const char* path = g_dbus_message_get_path(message);
  if (path == nullptr) return message;
  const auto registry = *static_cast<std::weak_ptr<GtkTrayService::Registry>*>(data);
  post_to_main([registry, path = std::string(path)] {
    const auto icons = registry.lock();
    if (!icons) return;
    std::shared_ptr<GtkTrayIcon> target;
    {
      std::lock_guard lock(icons->mutex);
      for (const auto& icon : icons->icons) {
        if (icon->item_path() == path) target = icon;
      }
    }
    if (target) target->secondary_activate();
  });
  return message;
}

}  // namespace

GtkTrayService::GtkTrayService(AppHandle& app, IconFolder& images, std::string prefix)
    : app_(app), images_(images), prefix_(std::move(prefix)) {}

GtkTrayService::~GtkTrayService() {
  close();
}

void GtkTrayService::close() {
  if (closed_) return;
  closed_ = true;
  if (filter_ != 0) g_dbus_connection_remove_filter(bus_, filter_);
  filter_ = 0;
  if (bus_ != nullptr) g_object_unref(bus_);
  bus_ = nullptr;
  std::vector<std::shared_ptr<GtkTrayIcon>> icons;
  {
    std::lock_guard lock(registry_->mutex);
    icons.swap(registry_->icons);
  }
  for (auto& icon : icons) icon->close();
}

Result<std::shared_ptr<TrayIcon>> GtkTrayService::create(TrayIconSpec spec) {
  return call_on_main(
      [this, spec = std::move(spec)]() mutable { return create_on_main(std::move(spec)); });
}

std::shared_ptr<TrayIcon> GtkTrayService::find(std::string_view id) {
  std::lock_guard lock(registry_->mutex);
  for (const auto& icon : registry_->icons) {
    if (icon->id() == id) return icon;
  }
  return nullptr;
}

Result<std::shared_ptr<TrayIcon>> GtkTrayService::create_on_main(TrayIconSpec spec) {
  if (closed_) return shell_error("the tray is gone: the application has ended");
  if (find(spec.id)) return shell_error("the tray icon \"" + spec.id + "\" exists already");
  // A new name for every image: hosts may keep an image by its name.
  const std::string image = "tray-" + std::to_string(next_image_++);
  auto written = images_.write_png(image, spec.icon);
  if (!written) return std::unexpected(written.error());
  watch_host_requests();

  auto icon = std::make_shared<GtkTrayIcon>(app_, spec);
  icon->open(prefix_ + "-" + spec.id, images_.path(), image, spec);
  std::lock_guard lock(registry_->mutex);
  registry_->icons.push_back(icon);
  return icon;
}

namespace {

constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";

// The watcher's answer, or none when no watcher runs on the session bus.
std::optional<bool> watcher_has_host() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return std::nullopt;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kWatcherName, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, nullptr);
  g_object_unref(bus);
  if (reply == nullptr) return std::nullopt;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  const bool registered =
      g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
  g_variant_unref(value);
  g_variant_unref(reply);
  return registered;
}

}  // namespace

bool GtkTrayService::has_host() {
  if (const auto watched = watcher_has_host()) return *watched;
  return call_on_main(&x_system_tray_owned);
}

void GtkTrayService::watch_host_requests() {
  if (bus_ != nullptr) return;
  // The session connection the indicator exports its item on.
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus_ == nullptr) return;
  filter_ = g_dbus_connection_add_filter(
      bus_, &watch_filter, new std::weak_ptr<Registry>(registry_),
      [](gpointer data) { delete static_cast<std::weak_ptr<Registry>*>(data); });
}

}  // namespace shell::gtk

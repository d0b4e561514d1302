#include "shell/gtk/shortcuts.hpp"

#include <gtk/gtk.h>
#include <keybinder.h>

#include "shell/display_session.hpp"
#include "shell/gtk/keys.hpp"
#include "shell/gtk/main_thread.hpp"
#include "shell/gtk/x11.hpp"

namespace shell::gtk {
namespace {

std::string refused(std::string_view reason) {
  return "Unable to register hotkey: " + std::string(reason);
}

}  // namespace

struct KeybinderShortcutService::Binding {
  KeybinderShortcutService* service;
  std::weak_ptr<const Delivery> delivery;
  Shortcut shortcut;
  std::string accelerator;
};

KeybinderShortcutService::KeybinderShortcutService(AppHandle& app) : app_(app) {}

KeybinderShortcutService::~KeybinderShortcutService() {
  close();
}

void KeybinderShortcutService::close() {
  if (closed_.exchange(true)) return;
  unregister_on_main();
  if (initialised_) gdk_window_remove_filter(nullptr, &KeybinderShortcutService::watch_keys, this);
}

void KeybinderShortcutService::install(const GlobalShortcutPlugin& plugin, Offer offer) {
  delivery_ = std::make_shared<const Delivery>(Delivery{app_, plugin.handler, std::move(offer)});
}

Status KeybinderShortcutService::register_shortcut(const Shortcut& shortcut) {
  // The loop that would run the registration may have ended.
  if (closed_) return shell_error(refused("the application has ended"));
  return call_on_main([this, shortcut] { return register_on_main(shortcut); });
}

Status KeybinderShortcutService::unregister_all() {
  if (closed_) return {};
  if (!delivery_) return shell_error("the global shortcut plugin is not installed");
  call_on_main([this] { unregister_on_main(); });
  return {};
}

Status KeybinderShortcutService::register_on_main(const Shortcut& shortcut) {
  if (!delivery_) return shell_error("the global shortcut plugin is not installed");
  const std::string description = shortcut.description();
  if (bindings_.contains(shortcut.id())) {
    return shell_error("HotKey already registered: " + description);
  }
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !keybinder_supported()) {
    const char* name = display != nullptr ? G_OBJECT_TYPE_NAME(display) : "no display";
    return shell_error(
        refused("global shortcuts need an X11 display, this session has " + std::string(name)));
  }
  // X11 key grabs made through XWayland see only the keys pressed in X11
  // windows: a shortcut that would fire now and then is refused outright.
  if (wayland_session(g_getenv("WAYLAND_DISPLAY"), g_getenv("XDG_SESSION_TYPE"),
                      x_server_is_xwayland())) {
    return shell_error(
        refused("global shortcuts need an X11 session: in a Wayland session the keys pressed "
                "in other windows do not reach Brivola"));
  }
  if (!initialised_) {
    keybinder_init();
    // The keysym is taken as written: "<Shift>1" is the key 1 with Shift, as
    // a W3C code means it, not the key that types "!".
    keybinder_set_use_cooked_accelerators(FALSE);
    // A filter for all windows runs before the root window's, where
    // keybinder's sits: the press is known to be new or repeated by the time
    // keybinder hands it on.
    gdk_window_add_filter(nullptr, &KeybinderShortcutService::watch_keys, this);
    initialised_ = true;
  }
  const std::string accelerator = keybinder_accelerator(shortcut);
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  const guint keyval = gdk_keyval(shortcut);
  if (accelerator.empty() || keyval == GDK_KEY_VoidSymbol ||
      !gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys,
                                         &count)) {
    return shell_error(refused("Unknown scancode for " + description));
  }
  g_free(keys);
  auto binding = std::make_unique<Binding>(Binding{this, delivery_, shortcut, accelerator});
  // The X server refuses the grab when another client holds the combination.
  // Asked first, so that keybinder is not left to warn about it on its own.
  if (!x_key_grab_free(keyval, gdk_modifiers(shortcut.modifiers)) ||
      !keybinder_bind(accelerator.c_str(), &KeybinderShortcutService::on_key, binding.get())) {
    return shell_error(refused("XGrabKey failed for " + description));
  }
  bindings_[shortcut.id()] = std::move(binding);
  return {};
}

void KeybinderShortcutService::unregister_on_main() {
  for (const auto& [id, binding] : bindings_) {
    keybinder_unbind(binding->accelerator.c_str(), &KeybinderShortcutService::on_key);
  }
  bindings_.clear();
  // Releases of keys held now go elsewhere once their grabs are gone.
  held_.clear();
}

GdkFilterReturn KeybinderShortcutService::watch_keys(GdkXEvent* native, GdkEvent*, gpointer data) {
  auto* self = static_cast<KeybinderShortcutService*>(data);
  const auto key = x_key_event(native);
  if (!key) return GDK_FILTER_CONTINUE;
  if (key->press) {
    self->press_is_new_ = self->held_.press(key->keycode, key->time);
  } else {
    self->held_.release(key->keycode, key->time);
  }
  return GDK_FILTER_CONTINUE;
}

void KeybinderShortcutService::on_key(const char*, void* data) {
  const auto* binding = static_cast<Binding*>(data);
  // Held down, the key is pressed once.
  if (!binding->service->press_is_new_) return;
  // Delivered from the main loop rather than from inside keybinder's own
  // walk over its bindings, which the handler may change.
  post_to_main([delivery = binding->delivery, shortcut = binding->shortcut] {
    const auto target = delivery.lock();
    if (!target || !target->handler) return;
    target->offer(shortcut, [delivery, shortcut](bool taken) {
      const auto target = delivery.lock();
      if (!taken && target) target->handler(target->app, shortcut, ShortcutState::pressed);
    });
  });
}

}  // namespace shell::gtk

#include "shell/gtk/shortcuts.hpp"

#include <gtk/gtk.h>
#include <keybinder.h>

#include "shell/gtk/keys.hpp"
#include "shell/gtk/main_thread.hpp"

namespace shell::gtk {
namespace {

std::string refused(std::string_view reason) {
  return "Unable to register hotkey: " + std::string(reason);
}

}  // namespace

struct KeybinderShortcutService::Binding {
  std::weak_ptr<const Delivery> delivery;
  Shortcut shortcut;
  std::string accelerator;
};

KeybinderShortcutService::KeybinderShortcutService(AppHandle& app) : app_(app) {}

KeybinderShortcutService::~KeybinderShortcutService() {
  unregister_on_main();
}

void KeybinderShortcutService::install(const GlobalShortcutPlugin& plugin) {
  delivery_ = std::make_shared<const Delivery>(Delivery{app_, plugin.handler});
}

Status KeybinderShortcutService::register_shortcut(const Shortcut& shortcut) {
  return call_on_main([this, shortcut] { return register_on_main(shortcut); });
}

Status KeybinderShortcutService::unregister_all() {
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
  if (!initialised_) {
    keybinder_init();
    // The keysym is taken as written: "<Shift>1" is the key 1 with Shift, as
    // a W3C code means it, not the key that types "!".
    keybinder_set_use_cooked_accelerators(FALSE);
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
  auto binding = std::make_unique<Binding>(Binding{delivery_, shortcut, accelerator});
  // Fails when the X server refuses the grab, as it does when another client
  // holds the combination.
  if (!keybinder_bind(accelerator.c_str(), &KeybinderShortcutService::on_key, binding.get())) {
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
}

void KeybinderShortcutService::on_key(const char*, void* data) {
  const auto* binding = static_cast<Binding*>(data);
  // Delivered from the main loop rather than from inside keybinder's own
  // walk over its bindings, which the handler may change.
  post_to_main([delivery = binding->delivery, shortcut = binding->shortcut] {
    const auto target = delivery.lock();
    if (target && target->handler) target->handler(target->app, shortcut, ShortcutState::pressed);
  });
}

}  // namespace shell::gtk

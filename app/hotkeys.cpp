/*
 * Keeps the global shortcut registrations and the shared shortcut-to-profile map in step with the
 * stored profiles, and turns a press into an apply of the mapped profile. register_hotkeys clears
 * both and rebuilds them from the profile file; on_hotkey only reads the map under its lock.
 */
#include "app/hotkeys.hpp"

#include <fmt/format.h>

#include "app/state.hpp"
#include "app/switcher.hpp"
#include "netcore/store.hpp"

namespace app {

std::vector<std::string> register_hotkeys(shell::AppHandle& app) {
  auto state = app.try_state<AppState>();
  if (!state) return {};
  (void)app.global_shortcuts().unregister_all();
  {
    auto map = state->hotkeys.lock();
    // With the map poisoned, nothing is registered and no warning is returned.
    if (map.poisoned()) return {};
    map->clear();
  }

  std::vector<std::string> warnings;
  auto profiles = netcore::load_profiles(state->data_dir);
  // A profile file that cannot be loaded leaves all shortcuts unregistered and gives no warnings.
  if (!profiles) return warnings;
  // Profiles go in stored order, so when two use the same combination the earlier one keeps it and
  // the later one gets the warning.
  for (const netcore::Profile& profile : *profiles) {
    if (!profile.hotkey || profile.hotkey->empty()) continue;
    const std::string& text = *profile.hotkey;
    auto shortcut = shell::parse_shortcut(text);
    if (!shortcut) {
      warnings.push_back(
          fmt::format("«{}» ({}) no es válido: {}", text, profile.name, shortcut.error()));
      continue;
    }
    // No lock of the state is held here: the registration may wait for the
    // main thread, which takes the map's lock on every press.
    if (auto registered = app.global_shortcuts().register_shortcut(*shortcut); !registered) {
      warnings.push_back(
          fmt::format("«{}» ({}) no disponible: {}", text, profile.name, registered.error().text));
      continue;
    }
    auto map = state->hotkeys.lock();
    (*map)[shortcut->id()] = profile.id;
  }
  return warnings;
}

void on_hotkey(shell::AppHandle& app, const shell::Shortcut& shortcut, shell::ShortcutState state) {
  if (state != shell::ShortcutState::pressed) return;
  auto app_state = app.try_state<AppState>();
  if (!app_state) return;
  std::optional<netcore::Uuid> id;
  {
    auto map = app_state->hotkeys.lock();
    if (map.poisoned()) return;
    if (auto it = map->find(shortcut.id()); it != map->end()) id = it->second;
  }
  // The apply starts only after the map's lock is released.
  if (id) spawn_apply(app, *id, kTriggerHotkey);
}

}  // namespace app

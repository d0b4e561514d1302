/*
 * Builds and serves the tray icon: each build reads the stored profiles, settings and current
 * Wi-Fi name again and swaps a whole new menu in. create_tray runs once during setup, refresh_tray
 * after changes, and the two handlers turn menu choices into window actions, exit, or a background
 * apply. Profile items carry "profile:" plus the id, which on_tray_menu parses back to spawn an
 * apply with the tray trigger. Any unreadable data falls back to a plainer menu or the plain
 * tooltip instead of an error.
 */
#include "app/tray.hpp"

#include <fmt/format.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>

#include "app/logger.hpp"
#include "app/startup.hpp"
#include "app/state.hpp"
#include "app/switcher.hpp"
#include "app/watcher.hpp"
#include "netcore/store.hpp"

namespace app {
namespace {

using netcore::log::Level;
constexpr std::string_view kTarget = "brivola_lib::tray";

// Each missing piece, whether unreadable settings, no active profile, unreadable profiles or an
// active id with no profile, gives the plain title.
std::string tooltip(const std::filesystem::path& dir) {
  auto settings = netcore::load_settings(dir);
  if (!settings || !settings->active_profile) return "Brivola";
  auto profiles = netcore::load_profiles(dir);
  if (!profiles) return "Brivola";
  auto active = find_active_profile(std::move(*profiles), *settings->active_profile);
  if (!active) return "Brivola";
  return fmt::format("Brivola · {}", active->name);
}

}  // namespace

std::string tray_profile_label(const netcore::Profile& profile) {
  if (const auto* fixed = std::get_if<netcore::Static>(&profile.ipv4)) {
    return fmt::format("{}  ·  {}", profile.name, netcore::format_ipv4(fixed->address));
  }
  return fmt::format("{}  ·  DHCP", profile.name);
}

shell::Result<shell::Menu> build_tray_menu(shell::AppHandle& app) {
  auto state = app.try_state<AppState>();
  if (!state) return shell::shell_error("the application state is not set up");

  // Unreadable profiles count as none, so the menu offers to create one.
  std::vector<netcore::Profile> profiles =
      netcore::load_profiles(state->data_dir).value_or(std::vector<netcore::Profile>{});
  std::optional<netcore::Uuid> active;
  if (auto settings = netcore::load_settings(state->data_dir)) active = settings->active_profile;
  // A poisoned Wi-Fi name reads as none, and the header then shows the plain title.
  const std::optional<std::string> ssid = copy_current_ssid(*state);

  using shell::MenuItem;
  shell::Menu menu;
  auto& items = menu.items;
  items.push_back(MenuItem::normal("header", ssid ? fmt::format("Wi-Fi: {}", *ssid) : "Brivola",
                                   /*enabled=*/false));
  items.push_back(MenuItem::separator());
  if (profiles.empty()) items.push_back(MenuItem::normal("open", "Crear un perfil…"));
  // Only the first kTrayProfileLimit profiles appear, in stored order.
  for (std::size_t i = 0; i < profiles.size() && i < kTrayProfileLimit; ++i) {
    const netcore::Profile& profile = profiles[i];
    std::optional<shell::Shortcut> accelerator;
    if (profile.hotkey) {
      // A hotkey that does not parse leaves the item without an accelerator rather than failing
      // the menu.
      if (auto shortcut = shell::parse_shortcut(*profile.hotkey)) accelerator = *shortcut;
    }
    items.push_back(MenuItem::check(fmt::format("{}{}", kProfileItemPrefix, profile.id.to_string()),
                                    tray_profile_label(profile), /*enabled=*/true,
                                    active && *active == profile.id, accelerator));
  }
  items.push_back(MenuItem::separator());
  items.push_back(MenuItem::normal("diagnose", "Diagnóstico rápido"));
  items.push_back(MenuItem::normal("open", "Abrir Brivola"));
  items.push_back(MenuItem::separator());
  items.push_back(MenuItem::normal("quit", "Salir"));
  return menu;
}

shell::Status create_tray(shell::AppHandle& app) {
  auto menu = build_tray_menu(app);
  if (!menu) return std::unexpected(menu.error());
  const ui::Icon* icon = app.default_window_icon();
  // No default window icon ends the whole process with status 1.
  if (icon == nullptr) {
    std::fprintf(stderr, "falta icono\n");
    std::exit(1);
  }
  auto created = app.tray().create(shell::TrayIconSpec{
      .id = std::string(kTrayId),
      .icon = *icon,
      .icon_is_template = true,
      .tooltip = "Brivola",
      .menu = std::move(*menu),
      .on_menu = &on_tray_menu,
      .on_icon = &on_tray_icon,
  });
  if (!created) return std::unexpected(created.error());
  return {};
}

void refresh_tray(shell::AppHandle& app) {
  auto icon = app.tray().find(kTrayId);
  // Before create_tray has run there is no icon, and refresh does nothing.
  if (!icon) return;
  if (auto menu = build_tray_menu(app)) {
    (void)icon->set_menu(std::move(*menu));
  } else {
    log(Level::warn, kTarget, "no se pudo reconstruir el menú: {}", menu.error().text);
  }
  auto state = app.try_state<AppState>();
  (void)icon->set_tooltip(state ? tooltip(state->data_dir) : std::string("Brivola"));
}

std::optional<netcore::Profile> find_active_profile(std::vector<netcore::Profile> profiles,
                                                    const netcore::Uuid& id) {
  // The first profile with the id wins when ids repeat.
  const auto it = std::ranges::find(profiles, id, &netcore::Profile::id);
  if (it == profiles.end()) return std::nullopt;
  return std::move(*it);
}

void on_tray_menu(shell::AppHandle& app, std::string_view item_id) {
  if (item_id == "open") return show_main_window(app);
  if (item_id == "quit") return app.exit(0);
  if (item_id == "diagnose") {
    show_main_window(app);
    (void)app.emit("navigate", "\"diagnostics\"");
    return;
  }
  // Unknown ids are ignored, and so is a profile id that does not parse as a Uuid.
  if (!item_id.starts_with(kProfileItemPrefix)) return;
  auto id = netcore::Uuid::parse(item_id.substr(kProfileItemPrefix.size()));
  if (id) spawn_apply(app, *id, kTriggerTray);
}

void on_tray_icon(shell::AppHandle& app, const shell::TrayIconEvent& event) {
  if (event.kind == shell::TrayIconEvent::Kind::double_click &&
      event.button == shell::TrayIconEvent::Button::left) {
    show_main_window(app);
  }
}

}  // namespace app

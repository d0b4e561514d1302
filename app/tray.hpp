// The tray icon "main" and its menu: the current Wi-Fi network, the first 15
// profiles with the active one checked, and the items to diagnose, open the
// window and quit. The menu is never edited in place: every refresh builds it
// again from the stored data and swaps it in.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "netcore/profile.hpp"
#include "netcore/uuid.hpp"
#include "shell/app_handle.hpp"
#include "shell/menu.hpp"

namespace app {

inline constexpr std::string_view kTrayId = "main";
inline constexpr std::size_t kTrayProfileLimit = 15;
inline constexpr std::string_view kProfileItemPrefix = "profile:";

// The menu from the stored profiles and settings and the current Wi-Fi name.
shell::Result<shell::Menu> build_tray_menu(shell::AppHandle& app);

// During setup: the menu and the icon. A context without a default window
// icon ends the process with "falta icono".
shell::Status create_tray(shell::AppHandle& app);

// Builds the menu again and rewrites the tooltip; reports nothing to the
// caller (a menu that cannot be built leaves the old one, with a warning).
void refresh_tray(shell::AppHandle& app);

// The first profile with this id, or none.
std::optional<netcore::Profile> find_active_profile(std::vector<netcore::Profile> profiles,
                                                    const netcore::Uuid& id);

// The tray service's handlers, on the main thread.
void on_tray_menu(shell::AppHandle& app, std::string_view item_id);
void on_tray_icon(shell::AppHandle& app, const shell::TrayIconEvent& event);

// The label of a profile's item: the name, two blanks, a middle dot, two
// blanks, and "DHCP" or the static address.
std::string tray_profile_label(const netcore::Profile& profile);

}  // namespace app

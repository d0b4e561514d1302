// Global shortcuts of the profiles: registrations kept in step with the stored
// profiles, and a pressed shortcut turned into an apply.
#pragma once

#include <string>
#include <vector>

#include "shell/app_handle.hpp"
#include "shell/shortcut.hpp"

namespace app {

// Unregisters every shortcut, then registers one per profile that has a
// hotkey. The warnings, in profile order, say which could not be read or
// registered; the others are registered all the same.
std::vector<std::string> register_hotkeys(shell::AppHandle& app);

// The shortcut service's handler, on the main thread; never blocks.
void on_hotkey(shell::AppHandle& app, const shell::Shortcut& shortcut, shell::ShortcutState state);

}  // namespace app

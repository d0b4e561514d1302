// Start at login on this desktop: the XDG autostart entry of
// shell/autostart_xdg.hpp, in the autostart folder of the user whose home
// GLib finds ($HOME, else the user database).
#pragma once

#include <string>

#include "shell/autostart_xdg.hpp"
#include "shell/builder.hpp"

namespace ui {
struct Context;
}

namespace shell::gtk {

// The entry "IDENTIFIER.desktop" that starts `executable` (the running
// program's path, or why it is unknown) with the plugin's arguments.
XdgAutostartService::Config autostart_config(const AutostartPlugin& plugin,
                                             const ui::Context& context,
                                             const Result<std::string>& executable);

}  // namespace shell::gtk

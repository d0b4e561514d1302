// The shell on GTK 3 + WebKitGTK: one GtkWindow with a WebKitWebView per
// configured window, the page served from the embedded assets through the
// "brivola" URI scheme, single instance through GtkApplication, and the
// desktop services: the tray (ayatana-appindicator), notifications
// (libnotify), global shortcuts (keybinder), start at login (an XDG autostart
// entry) and the page's file dialogs (GtkFileChooserNative).
#pragma once

#include <optional>

#include "shell/builder.hpp"
#include "shell/web_view_start.hpp"

namespace shell::gtk {

// Builds the application: opens the display, registers the application with
// the session bus (which decides whether this is the first instance) and
// starts the plugins. `started_web_view`: the web view program the executable
// started for the window shown at start, which the application takes over, or
// ends when another instance runs.
Launcher launcher(std::optional<StartedWebView> started_web_view = std::nullopt);

}  // namespace shell::gtk

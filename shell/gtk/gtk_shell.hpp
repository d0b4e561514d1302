// The shell on GTK 3 + WebKitGTK: one GtkWindow with a WebKitWebView per
// configured window, the page served from the embedded assets through the
// "brivola" URI scheme, and single instance through GtkApplication.
#pragma once

#include "shell/builder.hpp"

namespace shell::gtk {

// Builds the application: opens the display and registers the application
// with the session bus (which decides whether this is the first instance).
Launcher launcher();

}  // namespace shell::gtk

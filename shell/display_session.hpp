// Which display the program draws on, and what kind of session it runs in,
// without any toolkit. The window embeds its page through XEmbed, which GTK 3
// offers on X11 alone, so both of the program's GTK processes open an X11
// display: in a Wayland session the one XWayland gives (GNOME and KDE Plasma
// start it for X11 programs), never the Wayland one.
#pragma once

#include <string>

namespace shell {

// Has GDK open X11 displays only, here and in the programs this process
// starts, whatever GDK_BACKEND the session sets. Call before GTK opens a
// display, while the process has no other thread.
void use_x11_display();

// Whether the environment names an X11 display to open (DISPLAY is set and
// not empty).
bool x_display_named();

// The reason, for the user, why no display could be opened: with `display`
// (DISPLAY) and `wayland_display` (WAYLAND_DISPLAY) as the environment has
// them, null when unset.
std::string no_display_text(const char* display, const char* wayland_display);

// Whether this is a Wayland session, in which X11 key grabs see only the keys
// pressed in X11 windows: the X server is XWayland, or the session says so
// (`session_type`, XDG_SESSION_TYPE, "wayland"), or — where the session does
// not say — the environment names a Wayland display (`wayland_display`,
// WAYLAND_DISPLAY). Null means unset.
bool wayland_session(const char* wayland_display, const char* session_type, bool xwayland_server);

}  // namespace shell

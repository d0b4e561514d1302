// Which display the program draws on, and what kind of session it runs in,
// without any toolkit. The window embeds its page through XEmbed, which GTK 3
// offers on X11 alone, so both of the program's GTK processes open an X11
// display: in a Wayland session the one XWayland gives (GNOME and KDE Plasma
// start it for X11 programs), never the Wayland one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// Has GDK open X11 displays only, here and in the programs this process
// starts, whatever GDK_BACKEND the session sets. Call before GTK opens a
// display, while the process has no other thread.
void use_x11_display();

// The socket addresses a local X server named by `display` (DISPLAY's value)
// listens on, in the order to try them: for ":N", ":N.S", "unix:N" and
// "unix:N.S" the abstract "\0/tmp/.X11-unix/XN", then the file
// /tmp/.X11-unix/XN; for "/path/to/socket" (with or without a trailing ".S")
// that file. Empty for a local form no X server could be named by (":",
// ":x"). Nullopt for anything else — a host reached over TCP, a protocol
// prefix — which the toolkit alone can tell about.
std::optional<std::vector<std::string>> x_server_sockets(std::string_view display);

// Whether the X11 display DISPLAY names may be opened: it is set, and its
// local X server accepts a connection, or it is not a local one. Loads no X
// library, so the executable can ask before it starts anything that would
// draw.
bool x_display_reachable();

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

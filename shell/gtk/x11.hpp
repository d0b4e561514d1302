// What the shell asks of X11 itself, in a file of its own: Xlib's macros
// (Status, None, Bool…) clash with the shell's names.
#pragma once

#include <cstdint>
#include <optional>

#include <gtk/gtk.h>

namespace shell::gtk {

struct KeyEvent {
  bool press = false;  // else a release
  unsigned keycode = 0;
  std::uint32_t time = 0;  // the server's time, in milliseconds
};

// The key event in an X event as GDK's filters receive it, or none.
std::optional<KeyEvent> x_key_event(const void* native);

// Main thread: whether the key with these modifiers (GDK's, virtual ones
// included) can be grabbed on the root window of the default display now. The
// server refuses a combination another client holds. True without an X11
// display, where nothing can be asked.
bool x_key_grab_free(unsigned keyval, unsigned modifiers);

// Main thread: the default display's X server is XWayland, a Wayland
// compositor's server for X11 programs. False without an X11 display.
bool x_server_is_xwayland();

// Main thread: the X server's input focus is on `window` (a toplevel of the
// default display) or inside it, where an XEmbed plug may hold it. A passive
// key grab moves no focus, so this holds while a global shortcut's press is
// being handled, when GTK itself takes the window for inactive. False without
// an X11 display.
bool x_focus_within(GtkWindow* window);

// Main thread: an XEmbed tray manager owns the system-tray selection of the
// default display's screen. False without an X11 display.
bool x_system_tray_owned();

}  // namespace shell::gtk

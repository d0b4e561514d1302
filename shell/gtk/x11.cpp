#include "shell/gtk/x11.hpp"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <string>

namespace shell::gtk {

std::optional<KeyEvent> x_key_event(const void* native) {
  const auto* event = static_cast<const XEvent*>(native);
  if (event->type != KeyPress && event->type != KeyRelease) return std::nullopt;
  return KeyEvent{event->type == KeyPress, event->xkey.keycode,
                  static_cast<std::uint32_t>(event->xkey.time)};
}

bool x_system_tray_owned() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(XDefaultScreen(xdisplay));
  const Atom atom = gdk_x11_get_xatom_by_name_for_display(display, selection.c_str());
  return XGetSelectionOwner(xdisplay, atom) != None;
}

}  // namespace shell::gtk

/*
 * Asks the X server behind GDK's default display what GTK does not tell. Each function first
 * checks that the default display is an X11 one and otherwise returns its fixed fallback, then
 * calls Xlib directly. The key-grab probe and the focus walk wrap their requests in GDK's X error
 * trap, so a refused grab or a vanished window sets an error code there instead of reaching the
 * default X error handler. Nothing is kept between calls.
 */
#include "shell/gtk/x11.hpp"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <string>
#include <string_view>

namespace shell::gtk {

std::optional<KeyEvent> x_key_event(const void* native) {
  const auto* event = static_cast<const XEvent*>(native);
  if (event->type != KeyPress && event->type != KeyRelease) return std::nullopt;
  // The server's timestamp is narrowed to 32 bits.
  return KeyEvent{event->type == KeyPress, event->xkey.keycode,
                  static_cast<std::uint32_t>(event->xkey.time)};
}

bool x_key_grab_free(unsigned keyval, unsigned modifiers) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return true;
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  auto state = static_cast<GdkModifierType>(modifiers);
  gdk_keymap_map_virtual_modifiers(gdk_keymap_get_for_display(display), &state);
  // GDK's virtual modifiers, such as Super, are first mapped onto real ones; only the low eight
  // bits form an X modifier mask, so GDK's own higher flags are dropped here.
  const unsigned real = static_cast<unsigned>(state) & 0xff;  // X's own eight
  const KeyCode keycode = XKeysymToKeycode(xdisplay, keyval);
  // A keysym that this keyboard cannot produce has no keycode, and it is reported as free.
  if (keycode == 0) return true;
  const Window root = DefaultRootWindow(xdisplay);
  gdk_x11_display_error_trap_push(display);
  XGrabKey(xdisplay, keycode, real, root, False, GrabModeAsync, GrabModeAsync);
  // XSync makes the server handle the grab now, so that a refusal reaches the trap before it is
  // popped rather than arriving later outside it.
  XSync(xdisplay, False);
  const bool refused = gdk_x11_display_error_trap_pop(display) != 0;
  if (!refused) {
    // The grab only probes: once it succeeds it is released at once, and the sync applies the
    // release before returning.
    XUngrabKey(xdisplay, keycode, real, root);
    XSync(xdisplay, False);
  }
  return !refused;
}

bool x_server_is_xwayland() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return false;
  int opcode = 0;
  int event = 0;
  int error = 0;
  // Newer servers say so in an extension of their own; older ones only in
  // the names of their outputs, XWAYLAND0 and on, which GDK gives as models.
  if (XQueryExtension(GDK_DISPLAY_XDISPLAY(display), "XWAYLAND", &opcode, &event, &error)) {
    return true;
  }
  // Older servers: any monitor whose model starts with that prefix counts.
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    const char* model = gdk_monitor_get_model(gdk_display_get_monitor(display, i));
    if (model != nullptr && std::string_view(model).starts_with("XWAYLAND")) return true;
  }
  return false;
}

bool x_focus_within(GtkWindow* window) {
  GdkDisplay* display = gdk_display_get_default();
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display) || gdk_window == nullptr) return false;
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  const Window target = GDK_WINDOW_XID(gdk_window);
  Window focus = None;
  int revert = 0;
  gdk_x11_display_error_trap_push(display);
  XGetInputFocus(xdisplay, &focus, &revert);
  // Up from the focus to the root; a window that goes meanwhile ends the walk.
  for (int depth = 0; depth < 64 && focus != None && focus != PointerRoot; ++depth) {
    if (focus == target) break;
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    // XQueryTree fails when the window was destroyed during the walk; the walk then ends with no
    // match.
    if (XQueryTree(xdisplay, focus, &root, &parent, &children, &count) == 0) {
      focus = None;
      break;
    }
    if (children != nullptr) XFree(children);
    // Reaching the root ends the walk with None, so focus held outside `window` gives false, as do
    // None and PointerRoot.
    focus = focus == root ? None : parent;
  }
  gdk_x11_display_error_trap_pop_ignored(display);
  return focus == target;
}

bool x_system_tray_owned() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  // One selection per screen: screen 0 gives "_NET_SYSTEM_TRAY_S0", and any owner of it is taken
  // as a running tray manager.
  const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(XDefaultScreen(xdisplay));
  const Atom atom = gdk_x11_get_xatom_by_name_for_display(display, selection.c_str());
  return XGetSelectionOwner(xdisplay, atom) != None;
}

}  // namespace shell::gtk

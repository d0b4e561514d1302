/*
 * Opens a second X connection holding a Control+Alt key grab on the root window until destroyed.
 */
#include "shell/gtk/other_x_client.hpp"

#include <X11/Xlib.h>

namespace shell::gtk {

OtherXClient::OtherXClient(const char* keysym) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  XGrabKey(display, XKeysymToKeycode(display, XStringToKeysym(keysym)), ControlMask | Mod1Mask,
           DefaultRootWindow(display), True, GrabModeAsync, GrabModeAsync);
  // Waits for the server, so the grab holds once the constructor returns.
  XSync(display, False);
  display_ = display;
}

OtherXClient::~OtherXClient() {
  if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}

}  // namespace shell::gtk

#include "shell/display_session.hpp"

#include <cstdlib>
#include <string_view>

namespace shell {
namespace {

bool set(const char* value) {
  return value != nullptr && *value != '\0';
}

}  // namespace

void use_x11_display() {
  // GDK takes the environment's list of back ends over the program's own
  // choice, and a session that asks for Wayland would leave it none. The web
  // view program inherits the setting: its plug must be on the window's X
  // server.
  ::setenv("GDK_BACKEND", "x11", 1);
}

bool x_display_named() {
  return set(std::getenv("DISPLAY"));
}

std::string no_display_text(const char* display, const char* wayland_display) {
  if (set(display)) return "no se puede abrir la pantalla X11 «" + std::string(display) + "»";
  if (set(wayland_display)) {
    return "no hay pantalla X11 (DISPLAY no está definida): en una sesión Wayland Brivola "
           "necesita XWayland";
  }
  return "no hay pantalla (DISPLAY no está definida)";
}

bool wayland_session(const char* wayland_display, const char* session_type, bool xwayland_server) {
  if (xwayland_server) return true;
  // A Wayland display left in the environment of an X11 session (a nested
  // compositor's, say) does not change where the user's keys go.
  if (set(session_type)) return std::string_view(session_type) == "wayland";
  return set(wayland_display);
}

}  // namespace shell

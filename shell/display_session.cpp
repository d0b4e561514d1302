#include "shell/display_session.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace shell {
namespace {

bool set(const char* value) {
  return value != nullptr && *value != '\0';
}

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Whether something listens at `address` (a leading NUL makes it abstract).
// The connection is closed at once: a server sees a client that left before
// it said anything.
bool accepts(const std::string& address) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (address.empty() || address.size() > sizeof(addr.sun_path) - 1) return false;
  std::memcpy(addr.sun_path, address.data(), address.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return true;  // nothing learnt: the toolkit will tell
  // Abstract names are as long as they are; a file name ends at its NUL.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address.size() +
                                             (address.front() == '\0' ? 0 : 1));
  const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), length) == 0 ||
                         errno == EAGAIN || errno == EINPROGRESS;  // a full backlog is a server
  ::close(fd);
  return connected;
}

}  // namespace

void use_x11_display() {
  // GDK takes the environment's list of back ends over the program's own
  // choice, and a session that asks for Wayland would leave it none. The web
  // view program inherits the setting: its plug must be on the window's X
  // server.
  ::setenv("GDK_BACKEND", "x11", 1);
}

std::optional<std::vector<std::string>> x_server_sockets(std::string_view display) {
  if (display.starts_with('/')) {
    std::vector<std::string> paths{std::string(display)};
    const auto dot = display.rfind('.');
    if (dot != std::string_view::npos && display.find('/', dot) == std::string_view::npos &&
        all_digits(display.substr(dot + 1))) {
      paths.emplace_back(display.substr(0, dot));
    }
    return paths;
  }
  const auto colon = display.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view host = display.substr(0, colon);
  if (!host.empty() && host != "unix") return std::nullopt;
  std::string_view number = display.substr(colon + 1);
  if (const auto dot = number.find('.'); dot != std::string_view::npos) {
    if (!all_digits(number.substr(dot + 1))) return std::vector<std::string>{};
    number = number.substr(0, dot);
  }
  if (!all_digits(number)) return std::vector<std::string>{};
  const std::string path = "/tmp/.X11-unix/X" + std::string(number);
  return std::vector<std::string>{'\0' + path, path};
}

bool x_display_reachable() {
  const char* display = std::getenv("DISPLAY");
  if (!set(display)) return false;
  const auto sockets = x_server_sockets(display);
  if (!sockets) return true;
  for (const auto& address : *sockets) {
    if (accepts(address)) return true;
  }
  return false;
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

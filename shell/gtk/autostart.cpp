#include "shell/gtk/autostart.hpp"

namespace shell::gtk {
namespace {

Status unavailable() {
  return shell_error("start at login is not available on this desktop yet");
}

}  // namespace

Result<bool> PendingAutostart::is_enabled() {
  return std::unexpected(unavailable().error());
}

Status PendingAutostart::enable() {
  return unavailable();
}

Status PendingAutostart::disable() {
  return unavailable();
}

}  // namespace shell::gtk

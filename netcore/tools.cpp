#include "netcore/tools.hpp"

#include <unistd.h>

#include <cerrno>
#include <optional>

#include "netcore/run_dir.hpp"

namespace netcore {
namespace {

// Never destroyed, as the table below: jobs of the application may still read
// them while the process ends.
std::optional<ToolTable>& overridden() {
  static auto* table = new std::optional<ToolTable>;
  return *table;
}

ToolTable linux_tools() {
  // Our stand-ins for the macOS tools live beside the executable.
  const std::string dir = executable_dir();
  return ToolTable{
      .platform = "linux",
      .networksetup = dir + "/networksetup",
      .ipconfig = dir + "/ipconfig",
      .elevate = "/usr/bin/pkexec",
      .elevation = ElevationKind::pkexec,
      .ping = "/usr/bin/ping",
      .ping_timeout_flag = "-W",
      .run_dir = kRunDir,
  };
}

}  // namespace

ToolTable macos_tools() {
  return ToolTable{
      .platform = "macos",
      .networksetup = "/usr/sbin/networksetup",
      .ipconfig = "/usr/sbin/ipconfig",
      .elevate = "/usr/bin/osascript",
      .elevation = ElevationKind::script_runner,
      .ping = "/sbin/ping",
      .ping_timeout_flag = "-t",
      .run_dir = "/var/run/brivola",
  };
}

Result<std::string> executable_path() {
  // A buffer that the link fills to the brim may have cut it short.
  for (std::size_t size = 256;; size *= 2) {
    std::string path(size, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return io_errno(errno);
    if (static_cast<std::size_t>(n) < size) {
      path.resize(static_cast<std::size_t>(n));
      return path;
    }
  }
}

std::string executable_dir() {
  const std::string path = executable_path().value_or(std::string());
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash);
}

const ToolTable& platform_tools() {
  if (overridden()) return *overridden();
  static const auto* table = new ToolTable(linux_tools());
  return *table;
}

void override_platform_tools(ToolTable table) {
  overridden() = std::move(table);
}

}  // namespace netcore

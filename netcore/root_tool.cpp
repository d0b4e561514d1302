#include "netcore/root_tool.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

namespace netcore {
namespace {

std::unexpected<CoreError> refused(const std::string& program, const std::string& reason) {
  return fail(Io{IoError::other(
      fmt::format("no se ejecuta {} con derechos de administrador: {}", program, reason))});
}

std::string parent_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Why the entry is not root's alone, or nothing when it is.
std::optional<std::string> open_to_others(const std::string& path, const struct stat& info,
                                          bool sticky_allowed) {
  if (info.st_uid != 0) return fmt::format("{} es del usuario {}, no de root", path, info.st_uid);
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0) return std::nullopt;
  if (sticky_allowed && (info.st_mode & S_ISVTX) != 0) return std::nullopt;
  return fmt::format("otros usuarios pueden escribir en {}", path);
}

}  // namespace

Result<std::string> checked_root_tool(const std::string& program) {
  char resolved[PATH_MAX];
  if (::realpath(program.c_str(), resolved) == nullptr) return io_errno(errno);
  const std::string path = resolved;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return io_errno(errno);
  if (!S_ISREG(info.st_mode)) return refused(program, path + " no es un archivo regular");
  if (auto reason = open_to_others(path, info, false)) return refused(program, *reason);
  // The program's own folder must be closed; a sticky folder further up (such
  // as /tmp) lets nobody move or replace the folders root made in it.
  bool own_folder = true;
  for (std::string dir = parent_of(path);; dir = parent_of(dir)) {
    if (::stat(dir.c_str(), &info) != 0) return io_errno(errno);
    if (auto reason = open_to_others(dir, info, !own_folder)) return refused(program, *reason);
    own_folder = false;
    if (dir == "/") break;
  }
  return path;
}

Result<std::string> root_tool_path(const std::string& program) {
  if (::geteuid() != 0) return program;
  return checked_root_tool(program);
}

}  // namespace netcore

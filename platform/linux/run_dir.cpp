/*
 * Opens the folder that outlives a restart after checking its parent's owner and write bits, and
 * keeps per-interface records in directory descriptors. DHCP-client records are empty files;
 * profile records hold one UUID. Each name comes from record_name and is opened relative to the
 * directory descriptor without following links. Profile records are replaced through a flushed
 * part file and a rename.
 */
#include "platform/linux/run_dir.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "netcore/error.hpp"
#include "netcore/uuid.hpp"

namespace standins {
namespace {

std::string os_error(int code) {
  return netcore::IoError::from_errno(code).message();
}

// Every refusal names the path and the reason and ends with the same note.
std::unexpected<std::string> refused(const std::string& path, const std::string& reason) {
  return std::unexpected(fmt::format("no se usa {}: {}; no se cambió nada", path, reason));
}

// A record's name; none for a name no interface can have.
std::optional<std::string> record_name(const std::string& interface,
                                       std::string_view kind = "dhcp-") {
  // Slashes and NUL bytes are refused so a name cannot reach outside the folder ("a/b", "../x");
  // the prefix keeps "." and ".." from naming a directory.
  if (interface.empty() || interface.size() > 64 ||
      interface.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
    return std::nullopt;
  }
  return std::string(kind) + interface;
}

constexpr std::string_view kProfileRecord = "nm-profile-";

}  // namespace

std::expected<StateDir, std::string> open_state_dir(const std::string& path) {
  const auto slash = path.rfind('/');
  // A path with no slash, or ending in one, has no last component to create.
  if (slash == std::string::npos || slash + 1 == path.size()) {
    return refused(path, "no es una carpeta");
  }
  const std::string above = slash == 0 ? "/" : path.substr(0, slash);
  // The parent is checked through this same descriptor and the folder is opened relative to it, so
  // the checks and the opening concern one folder.
  const netcore::Fd parent{::open(above.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  struct stat info {};
  if (parent.get() < 0 || ::fstat(parent.get(), &info) != 0) {
    return refused(path, fmt::format("no se puede abrir {}: {}", above, os_error(errno)));
  }
  if (info.st_uid != ::geteuid()) {
    return refused(path, fmt::format("{} es del usuario {}", above, info.st_uid));
  }
  // 022 is the group and other write bits; the sticky bit is no exception, so a 1777 parent is
  // refused.
  if ((info.st_mode & 022) != 0) {
    return refused(path, fmt::format("otros usuarios pueden escribir en {} (modo {:04o})", above,
                                     info.st_mode & 07777));
  }
  auto dir = netcore::open_own_dir(parent.get(), path.substr(slash + 1), path);
  if (!dir) return std::unexpected(dir.error());
  return StateDir{std::move(*dir), path};
}

bool dhcp_client_recorded(const RunDir& dir, const std::string& interface) {
  const auto name = record_name(interface);
  struct stat info {};
  // A link or any non-regular file at the name is no record.
  return name && ::fstatat(dir.fd.get(), name->c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(info.st_mode);
}

bool record_dhcp_client(const RunDir& dir, const std::string& interface, bool running) {
  const auto name = record_name(interface);
  if (!name) return false;
  // Forgetting an absent record succeeds, so it can be repeated.
  if (!running) return ::unlinkat(dir.fd.get(), name->c_str(), 0) == 0 || errno == ENOENT;
  const netcore::Fd record{
      ::openat(dir.fd.get(), name->c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)};
  return record.get() >= 0;
}

std::optional<std::string> recorded_profile(const StateDir& dir, const std::string& interface) {
  const auto name = record_name(interface, kProfileRecord);
  if (!name) return std::nullopt;
  const netcore::Fd record{
      ::openat(dir.fd.get(), name->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
  struct stat info {};
  if (record.get() < 0 || ::fstat(record.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  // One read of at most 64 bytes; anything after the UUID stays in line and fails the round-trip
  // check.
  char text[64];
  const auto size = ::read(record.get(), text, sizeof text);
  if (size <= 0) return std::nullopt;
  std::string_view line(text, static_cast<std::size_t>(size));
  if (line.ends_with('\n')) line.remove_suffix(1);
  const auto uuid = netcore::Uuid::parse(line);
  // Only the exact text to_string writes counts, so any other spelling of the same UUID is no
  // record.
  if (!uuid || uuid->to_string() != line) return std::nullopt;
  return std::string(line);
}

bool record_profile(const StateDir& dir, const std::string& interface, const std::string& uuid) {
  const auto name = record_name(interface, kProfileRecord);
  if (!name) return false;
  if (uuid.empty()) {
    // A missing record counts as forgotten; after a removal the folder is flushed so it survives a
    // power cut.
    if (::unlinkat(dir.fd.get(), name->c_str(), 0) != 0) return errno == ENOENT;
    return ::fsync(dir.fd.get()) == 0;
  }
  // Written beside it, flushed and renamed over it, and the rename flushed: a
  // record is whole or absent, also after a power cut. A part file is one a
  // crash left, since only root makes files here.
  const std::string part = "." + *name + ".part";
  (void)::unlinkat(dir.fd.get(), part.c_str(), 0);
  // O_EXCL guarantees a freshly made file; any stale part was removed just above.
  netcore::Fd record{::openat(dir.fd.get(), part.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
  if (record.get() < 0) return false;
  const std::string line = uuid + "\n";
  // A short write counts as a failure; flushing before the rename gives the renamed record its
  // bytes.
  const bool written =
      ::write(record.get(), line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
      ::fsync(record.get()) == 0;
  // On any failure the part is removed and the old record stays as it was.
  if (record.close() != 0 || !written ||
      ::renameat(dir.fd.get(), part.c_str(), dir.fd.get(), name->c_str()) != 0) {
    (void)::unlinkat(dir.fd.get(), part.c_str(), 0);
    return false;
  }
  return ::fsync(dir.fd.get()) == 0;
}

}  // namespace standins

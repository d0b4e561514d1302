/*
 * Opens the folder that holds lock files and takes named locks in it. open_own_dir creates the
 * folder if needed and opens it without following links. It refuses the folder unless the
 * effective user owns it and no group or other permission bits are set. open_run_dir applies that
 * check to a whole path. take_lock opens or creates a lock file relative to that folder's
 * descriptor, so the name is looked up only inside the checked folder, then polls flock until it
 * holds the lock or the limit passes.
 */
#include "netcore/run_dir.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "netcore/error.hpp"

namespace netcore {
namespace {

std::string os_error(int code) {
  return IoError::from_errno(code).message();
}

// Every refusal ends by saying that nothing was changed, so a caller can pass the line on as it
// is.
std::unexpected<std::string> refused(const std::string& path, const std::string& reason) {
  return std::unexpected(fmt::format("no se usa {}: {}; no se cambió nada", path, reason));
}

}  // namespace

std::expected<Fd, std::string> open_own_dir(int parent, const std::string& name,
                                            const std::string& path) {
  // EEXIST is accepted so that an existing folder goes through the same checks as a new one.
  if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) {
    return refused(path, "no se puede crear: " + os_error(errno));
  }
  Fd dir{::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
  if (dir.get() < 0) {
    const int error = errno;
    struct stat link {};
    // The link test runs before the ENOTDIR test, so a link is reported as a link whichever errno
    // the open gave; fstatat without following looks at the name itself.
    if (error == ELOOP || (::fstatat(parent, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
                           S_ISLNK(link.st_mode))) {
      return refused(path, "es un enlace simbólico");
    }
    if (error == ENOTDIR) return refused(path, "no es una carpeta");
    return refused(path, "no se puede abrir: " + os_error(error));
  }
  // Owner and mode are read from the open descriptor, so they describe the folder actually opened,
  // not whatever the name points to later.
  struct stat info {};
  if (::fstat(dir.get(), &info) != 0) return refused(path, os_error(errno));
  if (info.st_uid != ::geteuid()) {
    return refused(path, fmt::format("es del usuario {}", info.st_uid));
  }
  // Example: mode 0755 gives 0755 & 077 = 055, so it is refused and shown as 0755; 0700 gives 0
  // and passes.
  if ((info.st_mode & 077) != 0) {
    return refused(path,
                   fmt::format("otros usuarios tienen acceso (modo {:04o})", info.st_mode & 07777));
  }
  return dir;
}

std::expected<RunDir, std::string> open_run_dir(const std::string& path) {
  auto dir = open_own_dir(AT_FDCWD, path, path);
  if (!dir) return std::unexpected(dir.error());
  return RunDir{std::move(*dir), path};
}

std::expected<Fd, std::string> take_lock(const RunDir& dir, const std::string& name,
                                         std::chrono::milliseconds limit) {
  const std::string path = dir.path + "/" + name;
  // A link under the lock's name is not followed, and anything other than a regular file is
  // refused just below.
  Fd lock{::openat(dir.fd.get(), name.c_str(),
                   O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600)};
  if (lock.get() < 0) return refused(path, os_error(errno));
  struct stat info {};
  if (::fstat(lock.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return refused(path, "no es un archivo regular");
  }
  // Polled rather than waited for, so the wait has an end.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The deadline is checked only after a failed try, so a zero limit still tries once; the lock
  // stays held until the returned descriptor is closed.
  while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return refused(path, os_error(errno));
    // {:g} shows a 90000 ms limit as 90 and a 1500 ms limit as 1.5.
    if (std::chrono::steady_clock::now() >= deadline) {
      return std::unexpected(fmt::format(
          "otro cambio de la red sigue en curso: {} lleva más de {:g} s tomado; no se cambió nada",
          path, std::chrono::duration<double>(limit).count()));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return lock;
}

}  // namespace netcore

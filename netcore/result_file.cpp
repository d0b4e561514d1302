#include "netcore/result_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <expected>
#include <string_view>
#include <utility>
#include <vector>

#include "netcore/fd.hpp"

namespace netcore {
namespace {

std::optional<uid_t> parse_uid(std::string_view text) {
  uid_t uid = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), uid);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty() ||
      uid == static_cast<uid_t>(-1)) {
    return std::nullopt;
  }
  return uid;
}

// While it lives, the process's file accesses are checked as the given user's
// (user, primary group and supplementary groups); its other rights stay root's.
class CallerIdentity {
 public:
  static std::expected<CallerIdentity, std::string> assume(const CallingUser& caller) {
    const auto uid = parse_uid(caller.uid);
    if (!uid) {
      return std::unexpected(fmt::format("{} no es un usuario: {}", caller.variable, caller.uid));
    }
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(*uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
      return std::unexpected(fmt::format("el usuario {} no existe", *uid));
    }
    int count = 64;
    std::vector<gid_t> groups(count);
    if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
      groups.resize(count);
      if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) count = 0;
    }
    groups.resize(count);

    CallerIdentity identity;
    identity.saved_groups_.resize(::getgroups(0, nullptr));
    if (::getgroups(static_cast<int>(identity.saved_groups_.size()),
                    identity.saved_groups_.data()) < 0 ||
        ::setgroups(groups.size(), groups.data()) != 0) {
      return std::unexpected(std::string("no se pudo tomar la identidad del usuario"));
    }
    identity.active_ = true;
    ::setfsgid(entry.pw_gid);
    ::setfsuid(*uid);
    // setfsuid and setfsgid report no error; asking again shows what holds.
    if (static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) != *uid ||
        static_cast<gid_t>(::setfsgid(static_cast<gid_t>(-1))) != entry.pw_gid) {
      return std::unexpected(std::string("no se pudo tomar la identidad del usuario"));
    }
    return identity;
  }

  CallerIdentity(CallerIdentity&& other) noexcept
      : saved_groups_(std::move(other.saved_groups_)),
        active_(std::exchange(other.active_, false)) {}
  CallerIdentity& operator=(CallerIdentity&&) = delete;
  ~CallerIdentity() {
    if (!active_) return;
    // The user first: back to root's, which gives the file capabilities back.
    ::setfsuid(::geteuid());
    ::setfsgid(::getegid());
    (void)::setgroups(saved_groups_.size(), saved_groups_.data());
  }

 private:
  CallerIdentity() = default;
  std::vector<gid_t> saved_groups_;
  bool active_ = false;
};

bool write_all(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

// The open file, a refusal, or nothing (a plain failure).
std::expected<Fd, std::optional<std::string>> open_result(const std::string& path,
                                                          std::optional<mode_t> creation_mask) {
  const mode_t own_mask = creation_mask ? ::umask(*creation_mask) : 0;
  // No O_TRUNC: nothing changes before the file is known to be a plain one.
  Fd file{::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                 0666)};
  const int open_error = errno;
  if (creation_mask) ::umask(own_mask);
  errno = open_error;
  if (file.get() < 0) {
    if (errno == ELOOP) return std::unexpected(std::string("es un enlace simbólico"));
    // A pipe nobody reads, or a socket.
    if (errno == ENXIO) return std::unexpected(std::string("no es un archivo regular"));
    return std::unexpected(std::nullopt);
  }
  return file;
}

// The file written as whoever holds the process's file identity.
std::optional<std::string> write_as_current(const std::string& path, const std::string& message,
                                            std::optional<mode_t> creation_mask) {
  const auto refusal = [&](const std::string& reason) {
    return fmt::format("no se escribe el resultado en {}: {}", path, reason);
  };
  auto file = open_result(path, creation_mask);
  if (!file) {
    if (file.error()) return refusal(*file.error());
    return std::nullopt;
  }
  struct stat info {};
  if (::fstat(file->get(), &info) != 0) return std::nullopt;
  if (!S_ISREG(info.st_mode)) return refusal("no es un archivo regular");
  if (info.st_nlink != 1) return refusal("el archivo tiene otros nombres (enlaces duros)");
  if (::ftruncate(file->get(), 0) == 0) (void)write_all(file->get(), message);
  return std::nullopt;
}

}  // namespace

std::optional<CallingUser> calling_user() {
  for (const char* variable : {"SUDO_UID", "PKEXEC_UID"}) {
    if (const char* uid = std::getenv(variable)) return CallingUser{variable, uid};
  }
  return std::nullopt;
}

std::optional<std::string> write_result_file(const std::string& path, const std::string& message,
                                             std::optional<mode_t> creation_mask,
                                             const std::optional<CallingUser>& caller) {
  if (!caller || ::geteuid() != 0) return write_as_current(path, message, creation_mask);
  // The user's identity from the open to the close: the truncation and the
  // write are then the user's too, and the kernel clears the set-user-ID and
  // set-group-ID bits as it does for any user who writes a file (for root,
  // who may set them, it keeps them).
  const auto identity = CallerIdentity::assume(*caller);
  if (!identity) {
    return fmt::format("no se escribe el resultado en {}: {}", path, identity.error());
  }
  return write_as_current(path, message, creation_mask);
}

}  // namespace netcore

#include "platform/linux/system.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <thread>

#include "netcore/data_file.hpp"
#include "netcore/exec.hpp"
#include "netcore/fd.hpp"
#include "netcore/interfaces_linux.hpp"
#include "netcore/root_tool.hpp"
#include "platform/linux/capability.hpp"

namespace standins {
namespace {

// The size bound for reading the resolver file. A larger file is reported as not being a resolver
// file.
constexpr std::size_t kMaxResolvConf = 1 << 20;

std::string os_error(int code) {
  return netcore::IoError::from_errno(code).message();
}

// When there is no slash, rfind gives npos and npos + 1 wraps to 0, so the whole string is kept.
// For example, "/usr/sbin/ip" gives "ip" and "ip" stays "ip".
std::string base_name(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

// Loops until every byte is written, resuming after partial writes and retrying writes interrupted
// by a signal.
bool write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::unexpected<std::string> unwritable(const std::string& path, int code) {
  return std::unexpected("no se puede escribir " + path + ": " + os_error(code));
}

// The truncate cuts away the tail of a longer old text: with 40 old bytes and 20 new ones, the
// file ends at 20. The chain stops at the first failure, so errno still holds that failure's code.
bool write_at_start(int fd, const std::string& text) {
  return ::lseek(fd, 0, SEEK_SET) == 0 && write_all(fd, text) &&
         ::ftruncate(fd, static_cast<off_t>(text.size())) == 0 && ::fsync(fd) == 0;
}

// For a file bound over the path: written where it is, and put back as it was
// when the new text cannot be written whole.
std::expected<void, std::string> rewrite_in_place(const std::string& path,
                                                  const std::string& text) {
  // O_NOFOLLOW makes the open fail on a symbolic link. The caller passes a target that has already
  // been resolved.
  const netcore::Fd file{::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
  if (file.get() < 0) return unwritable(path, errno);
  // The old text is read before anything is written, so it can be written back.
  const auto old = read_resolv_conf(path);
  if (!old) return std::unexpected(old.error());
  if (write_at_start(file.get(), text)) return {};
  // errno is saved before the restoring write, which could overwrite it; the error reported is the
  // first one.
  const int error = errno;
  (void)write_at_start(file.get(), *old);
  return unwritable(path, error);
}

// The file to write for the path: the path itself, or the file a link names.
std::expected<std::string, std::string> resolv_conf_target(const std::string& path) {
  // lstat does not follow the link. A path that is not a link, or that cannot be stat'ed, is
  // returned unchanged, so a missing file is later created at that path.
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
  char resolved[PATH_MAX];
  // realpath succeeds only when every link in the chain leads to an existing file.
  if (::realpath(path.c_str(), resolved) != nullptr) return std::string(resolved);
  char named[PATH_MAX];
  // readlink does not add a terminating NUL, so only its returned length is used. When nothing can
  // be read, "?" is named instead.
  const ssize_t n = ::readlink(path.c_str(), named, sizeof named - 1);
  const std::string target = n > 0 ? std::string(named, static_cast<std::size_t>(n)) : "?";
  return std::unexpected(path + " es un enlace a " + target +
                         ", que no existe: el servicio de resolución al que pertenece no está "
                         "activo; no se cambió nada");
}

}  // namespace

// Folders are tried in this fixed order and the first regular, executable file wins. For example,
// /usr/sbin/ip is chosen over /sbin/ip when both exist.
std::optional<std::string> find_program(const std::string& name) {
  for (const char* dir : {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}) {
    const std::string path = std::string(dir) + "/" + name;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(path.c_str(), X_OK) == 0) {
      return path;
    }
  }
  return std::nullopt;
}

std::expected<std::string, std::string> trusted_tool(const std::string& path) {
  auto checked = netcore::root_tool_path(path);
  if (checked) return std::move(*checked);
  return std::unexpected(netcore::error_message(checked.error()));
}

std::expected<std::string, std::string> require_program(const std::string& name,
                                                        const std::string& package) {
  const auto path = find_program(name);
  if (!path) return std::unexpected("falta el programa " + name + " (paquete " + package + ")");
  return trusted_tool(*path);
}

// The program is vetted again on every call, and the vetted path, not the given one, is what runs.
std::expected<std::string, std::string> run(const std::string& program,
                                            const std::vector<std::string>& args) {
  const auto trusted = trusted_tool(program);
  if (!trusted) return std::unexpected(trusted.error());
  auto output = netcore::run_command(netcore::new_command(*trusted, args));
  if (output) return *output;
  // Messages name the program without its folders, for example "ip" rather than "/usr/sbin/ip".
  const std::string name = base_name(program);
  // A signal is reported by name, with stderr after it when stderr has text. A non-zero exit with
  // stderr reports stderr alone, and a silent failure gets a fixed line. Errors other than a
  // failed command fall through to netcore's message.
  if (const auto* failed = std::get_if<netcore::CommandFailed>(&output.error())) {
    if (failed->signal) {
      const std::string said = failed->stderr_text.empty() ? "" : ": " + failed->stderr_text;
      return std::unexpected(name + " falló (señal " + netcore::signal_name(*failed->signal) + ")" +
                             said);
    }
    if (!failed->stderr_text.empty()) return std::unexpected(name + ": " + failed->stderr_text);
    return std::unexpected(name + " falló sin decir por qué");
  }
  return std::unexpected(name + ": " + netcore::error_message(output.error()));
}

std::vector<netcore::SystemInterface> interfaces() {
  return netcore::query_interfaces();
}

// Reads the kernel's status lines for this process; when they cannot be read, the answer is false.
bool may_administer_network() {
  const auto status = netcore::read_regular_file("/proc/self/status");
  return status && has_capability(*status, kCapNetAdmin);
}

// The interface is checked before the deadline is, so even a zero limit checks once. Checks come
// every 200 ms and the last may land up to 200 ms past the limit. A failed getifaddrs counts as
// not found for that round.
bool wait_for_ipv4(const std::string& name, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    ifaddrs* raw = nullptr;
    if (::getifaddrs(&raw) == 0) {
      // The list is freed on every exit from the block, including the early return.
      const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> list(raw, &::freeifaddrs);
      for (const ifaddrs* entry = list.get(); entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET &&
            entry->ifa_name != nullptr && name == entry->ifa_name) {
          return true;
        }
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

// The file must resolve, through any links, under systemd-resolved's runtime folder, and
// resolvectl must be found in the system folders. A path that cannot be resolved answers false.
bool resolved_runs(const std::string& resolv_conf) {
  char target[PATH_MAX];
  if (::realpath(resolv_conf.c_str(), target) == nullptr) return false;
  return std::string_view(target).starts_with("/run/systemd/resolve/") &&
         find_program("resolvectl").has_value();
}

std::expected<std::string, std::string> read_resolv_conf(const std::string& path) {
  auto text = netcore::read_regular_file(path, kMaxResolvConf);
  if (text) return std::move(*text);
  // A code of 0 means the error was not an I/O error. According to the comment below, that covers
  // a non-regular file or one past the size bound.
  const auto* io = std::get_if<netcore::Io>(&text.error());
  const int code = io != nullptr ? io->error.os_code : 0;
  // A missing file reads as empty, so a later write creates it.
  if (code == ENOENT) return std::string();
  // A folder, anything else that is not a regular file, or a file past the bound.
  if (code == 0 || code == EISDIR) {
    return std::unexpected(path + " no es un archivo de configuración del resolvedor");
  }
  return std::unexpected("no se puede leer " + path + ": " + os_error(code));
}

std::expected<void, std::string> write_resolv_conf(const std::string& path,
                                                   const std::string& text) {
  // Renaming over a symbolic link would replace the link; its target is
  // what the resolver reads.
  const auto target = resolv_conf_target(path);
  if (!target) return std::unexpected(target.error());
  struct stat old {};
  // stat follows the path to the target. A missing target takes mode 0644 and the process's
  // effective owner and group.
  if (::stat(target->c_str(), &old) != 0) {
    if (errno != ENOENT) return unwritable(path, errno);
    old.st_mode = 0644;
    old.st_uid = ::geteuid();
    old.st_gid = ::getegid();
  }
  // For "/etc/resolv.conf" the folder is "/etc" and the template is "/etc/.resolv.conf.XXXXXX". A
  // target directly under the root gives the folder "/".
  const auto slash = target->rfind('/');
  const std::string dir = slash == 0 ? "/" : target->substr(0, slash);
  std::string temporary = target->substr(0, slash + 1) + "." + base_name(*target) + ".XXXXXX";

  // mkostemp replaces the Xs in the string in place and creates the file exclusively.
  const netcore::Fd file{::mkostemp(temporary.data(), O_CLOEXEC)};
  if (file.get() < 0) return unwritable(path, errno);
  // The owner is set before the mode because changing the owner can clear set-id bits that the
  // mode should keep.
  const bool written = ::fchown(file.get(), old.st_uid, old.st_gid) == 0 &&
                       ::fchmod(file.get(), old.st_mode & 07777) == 0 &&
                       write_all(file.get(), text) && ::fsync(file.get()) == 0;
  // errno is captured straight after the chain, before unlink can change it.
  const int write_error = errno;
  if (!written) {
    ::unlink(temporary.c_str());
    return unwritable(path, write_error);
  }
  // The temporary file sits in the target's folder, so rename replaces the target in one step, and
  // readers see the old text or the new, never part of either.
  if (::rename(temporary.c_str(), target->c_str()) != 0) {
    const int rename_error = errno;
    ::unlink(temporary.c_str());
    // A file bound over the path (as container runtimes do) is a mount point.
    if (rename_error == EBUSY) return rewrite_in_place(*target, text);
    return unwritable(path, rename_error);
  }
  // Syncing the folder makes the rename itself durable. A failure to open the folder is not
  // reported.
  const netcore::Fd folder{::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (folder.get() >= 0) ::fsync(folder.get());
  return {};
}

std::expected<void, std::string> update_resolv_conf(
    const std::string& path, const std::function<std::string(const std::string&)>& change,
    const std::string& run_dir) {
  const auto dir = open_run_dir(run_dir);
  if (!dir) return std::unexpected(dir.error());
  // The lock is held until the function returns.
  const auto lock = take_lock(*dir, kResolvConfLock, kResolvConfLockWait);
  if (!lock) return std::unexpected(lock.error());
  // The link is checked before the read, so a dangling link is refused before the change function
  // is ever called.
  if (auto target = resolv_conf_target(path); !target) return std::unexpected(target.error());
  const auto text = read_resolv_conf(path);
  if (!text) return std::unexpected(text.error());
  const std::string changed = change(*text);
  // Unchanged text leaves the file untouched and writes nothing.
  if (changed == *text) return {};
  return write_resolv_conf(path, changed);
}

}  // namespace standins

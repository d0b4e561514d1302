#include "platform/linux/system.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/file.h>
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
#include "platform/linux/capability.hpp"

namespace standins {
namespace {

constexpr std::size_t kMaxResolvConf = 1 << 20;

std::string os_error(int code) {
  return netcore::IoError::from_errno(code).message();
}

std::string base_name(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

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

std::expected<void, std::string> rewrite_in_place(const std::string& path,
                                                  const std::string& text) {
  const netcore::Fd file{::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW)};
  if (file.get() < 0 || !write_all(file.get(), text) || ::fsync(file.get()) != 0) {
    return std::unexpected("no se puede escribir " + path + ": " + os_error(errno));
  }
  return {};
}

}  // namespace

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

std::expected<std::string, std::string> run(const std::string& program,
                                            const std::vector<std::string>& args) {
  auto output = netcore::run_command(netcore::new_command(program, args));
  if (output) return *output;
  const std::string name = base_name(program);
  if (const auto* failed = std::get_if<netcore::CommandFailed>(&output.error())) {
    if (!failed->stderr_text.empty()) return std::unexpected(name + ": " + failed->stderr_text);
    return std::unexpected(name + " falló sin decir por qué");
  }
  return std::unexpected(name + ": " + netcore::error_message(output.error()));
}

std::vector<netcore::SystemInterface> interfaces() {
  return netcore::query_interfaces();
}

bool may_administer_network() {
  const auto status = netcore::read_regular_file("/proc/self/status");
  return status && has_capability(*status, kCapNetAdmin);
}

bool wait_for_ipv4(const std::string& name, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    ifaddrs* raw = nullptr;
    if (::getifaddrs(&raw) == 0) {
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

bool resolved_runs(const std::string& resolv_conf) {
  char target[PATH_MAX];
  if (::realpath(resolv_conf.c_str(), target) == nullptr) return false;
  return std::string_view(target).starts_with("/run/systemd/resolve/") &&
         find_program("resolvectl").has_value();
}

std::optional<std::string> first_wireless_interface() {
  const std::unique_ptr<struct if_nameindex, decltype(&::if_freenameindex)> list(
      ::if_nameindex(), &::if_freenameindex);
  if (!list) return std::nullopt;
  std::vector<std::pair<unsigned, std::string>> names;
  for (const struct if_nameindex* entry = list.get(); entry->if_index != 0; ++entry) {
    names.emplace_back(entry->if_index, entry->if_name);
  }
  std::ranges::sort(names);
  for (const auto& [index, name] : names) {
    if (netcore::is_wireless("/sys/class/net", name)) return name;
  }
  return std::nullopt;
}

std::expected<std::string, std::string> read_resolv_conf(const std::string& path) {
  auto text = netcore::read_regular_file(path, kMaxResolvConf);
  if (text) return std::move(*text);
  const auto* io = std::get_if<netcore::Io>(&text.error());
  const int code = io != nullptr ? io->error.os_code : 0;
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
  char resolved[PATH_MAX];
  const std::string target = ::realpath(path.c_str(), resolved) != nullptr ? resolved : path;
  const auto slash = target.rfind('/');
  const std::string dir = slash == 0 ? "/" : target.substr(0, slash);
  std::string temporary = target.substr(0, slash + 1) + "." + base_name(target) + ".XXXXXX";

  const netcore::Fd file{::mkostemp(temporary.data(), O_CLOEXEC)};
  if (file.get() < 0)
    return std::unexpected("no se puede escribir " + path + ": " + os_error(errno));
  const bool written =
      ::fchmod(file.get(), 0644) == 0 && write_all(file.get(), text) && ::fsync(file.get()) == 0;
  const int write_error = errno;
  if (!written) {
    ::unlink(temporary.c_str());
    return std::unexpected("no se puede escribir " + path + ": " + os_error(write_error));
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int rename_error = errno;
    ::unlink(temporary.c_str());
    // A file bound over the path (as container runtimes do) is a mount point.
    if (rename_error == EBUSY) return rewrite_in_place(target, text);
    return std::unexpected("no se puede escribir " + path + ": " + os_error(rename_error));
  }
  const netcore::Fd folder{::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (folder.get() >= 0) ::fsync(folder.get());
  return {};
}

std::expected<void, std::string> update_resolv_conf(
    const std::string& path, const std::function<std::string(const std::string&)>& change) {
  // The lock lives where only root writes; without it the change still goes
  // ahead, as every resolver-file writer but ours does.
  const netcore::Fd lock{::open("/run/lock/networksetup-resolv.conf.lock",
                                O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)};
  if (lock.get() >= 0) {
    while (::flock(lock.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  const auto text = read_resolv_conf(path);
  if (!text) return std::unexpected(text.error());
  const std::string changed = change(*text);
  if (changed == *text) return {};
  return write_resolv_conf(path, changed);
}

}  // namespace standins

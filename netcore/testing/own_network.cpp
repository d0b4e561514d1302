/*
 * Each runner builds a prepare chain that run_on_own_thread runs on a fresh thread, and the body
 * runs only if every step of the && chain succeeded. The order of the chain matters: unshare comes
 * first, so the mounts that follow land in the thread's new namespace. private_mounts comes before
 * any mount, so no mount spreads back to the host.
 */
#include "netcore/testing/own_network.hpp"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>

#include <cstring>
#include <fstream>

#include "netcore/fd.hpp"
#include "netcore/testing/fake_tool.hpp"
#include "netcore/testing/own_thread.hpp"

namespace netcore::testing {
namespace {

bool loopback_up() {
  const Fd socket{::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
  ifreq request{};
  std::strcpy(request.ifr_name, "lo");
  // Reads the current flags before adding IFF_UP, so the flags already set on loopback are kept.
  if (socket.get() < 0 || ::ioctl(socket.get(), SIOCGIFFLAGS, &request) != 0) return false;
  request.ifr_flags |= IFF_UP;
  return ::ioctl(socket.get(), SIOCSIFFLAGS, &request) == 0;
}

// Mounts made from here on stay in this thread's own mount namespace.
bool private_mounts() {
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

}  // namespace

bool run_in_own_network(const std::function<void()>& body) {
  if (::geteuid() != 0) return false;
  TempDir dir;
  const std::string resolv_conf = (dir.path() / "resolv.conf").string();
  // Creates the empty file before the thread starts, giving the bind mount a source. dir lives
  // until run_on_own_thread has joined the thread.
  std::ofstream{resolv_conf};
  const auto prepare = [&] {
    return ::unshare(CLONE_NEWNET | CLONE_NEWNS) == 0 && private_mounts() &&
           ::mount("sysfs", "/sys", "sysfs", 0, nullptr) == 0 &&
           ::mount(resolv_conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0 &&
           loopback_up();
  };
  return run_on_own_thread(prepare, body);
}

bool run_without_proc(const std::function<void()>& body) {
  if (::geteuid() != 0) return false;
  const auto prepare = [] {
    return ::unshare(CLONE_NEWNS) == 0 && private_mounts() &&
           ::mount("tmpfs", "/proc", "tmpfs", MS_RDONLY, nullptr) == 0;
  };
  return run_on_own_thread(prepare, body);
}

}  // namespace netcore::testing

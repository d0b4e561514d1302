#include "netcore/testing/own_network.hpp"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "netcore/fd.hpp"
#include "netcore/testing/fake_tool.hpp"

namespace netcore::testing {
namespace {

bool loopback_up() {
  const Fd socket{::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
  ifreq request{};
  std::strcpy(request.ifr_name, "lo");
  if (socket.get() < 0 || ::ioctl(socket.get(), SIOCGIFFLAGS, &request) != 0) return false;
  request.ifr_flags |= IFF_UP;
  return ::ioctl(socket.get(), SIOCSIFFLAGS, &request) == 0;
}

}  // namespace

bool run_in_own_network(const std::function<void()>& body) {
  if (::geteuid() != 0) return false;
  TempDir dir;
  const std::string resolv_conf = (dir.path() / "resolv.conf").string();
  std::ofstream{resolv_conf};
  bool ready = false;
  std::thread thread([&] {
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) return;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
    if (::mount("sysfs", "/sys", "sysfs", 0, nullptr) != 0) return;
    if (::mount(resolv_conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) return;
    if (!loopback_up()) return;
    ready = true;
    body();
  });
  thread.join();
  return ready;
}

}  // namespace netcore::testing

// ipconfig: the interface-summary tool of this build. `ipconfig getsummary
// en0` prints "SSID : NAME" for the Wi-Fi network that a wireless interface
// has joined, and no SSID line when none has.
//
// The watcher runs this every few seconds for the life of the application, so
// it asks the kernel (nl80211) itself rather than starting another program,
// and ends at once on a machine without wireless support.
#include <linux/nl80211.h>
#include <netlink/genl/ctrl.h>
#include <netlink/genl/genl.h>
#include <netlink/netlink.h>

#include <cstdio>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "netcore/process_state.hpp"
#include "platform/linux/wifi.hpp"

namespace standins {
namespace {

int add_interface(nl_msg* message, void* arg) {
  auto* genl = static_cast<genlmsghdr*>(nlmsg_data(nlmsg_hdr(message)));
  const auto* data = reinterpret_cast<const std::uint8_t*>(genlmsg_attrdata(genl, 0));
  const auto size = static_cast<std::size_t>(std::max(genlmsg_attrlen(genl, 0), 0));
  if (auto interface = parse_nl80211_interface({data, size})) {
    static_cast<std::vector<WirelessInterface>*>(arg)->push_back(std::move(*interface));
  }
  return NL_OK;
}

std::unexpected<std::string> netlink_error(std::string_view what, int error) {
  return std::unexpected(std::string(what) + ": " + nl_geterror(error));
}

// Every wireless network interface of this network namespace.
std::expected<std::vector<WirelessInterface>, std::string> wireless_interfaces() {
  const std::unique_ptr<nl_sock, decltype(&nl_socket_free)> socket(nl_socket_alloc(),
                                                                   &nl_socket_free);
  if (!socket) return netlink_error("nl80211", -NLE_NOMEM);
  if (const int error = genl_connect(socket.get()); error < 0) {
    return netlink_error("nl80211", error);
  }
  const int family = genl_ctrl_resolve(socket.get(), NL80211_GENL_NAME);
  // The kernel knows no nl80211 when it has no wireless support loaded.
  if (family == -NLE_OBJ_NOTFOUND) return {};
  if (family < 0) return netlink_error("nl80211", family);

  const std::unique_ptr<nl_msg, decltype(&nlmsg_free)> request(nlmsg_alloc(), &nlmsg_free);
  if (!request || genlmsg_put(request.get(), NL_AUTO_PORT, NL_AUTO_SEQ, family, 0, NLM_F_DUMP,
                              NL80211_CMD_GET_INTERFACE, 0) == nullptr) {
    return netlink_error("nl80211", -NLE_NOMEM);
  }
  std::vector<WirelessInterface> interfaces;
  nl_socket_modify_cb(socket.get(), NL_CB_VALID, NL_CB_CUSTOM, add_interface, &interfaces);
  if (const int error = nl_send_auto(socket.get(), request.get()); error < 0) {
    return netlink_error("nl80211", error);
  }
  if (const int error = nl_recvmsgs_default(socket.get()); error < 0) {
    return netlink_error("nl80211", error);
  }
  return interfaces;
}

}  // namespace
}  // namespace standins

int main(int argc, char** argv) {
  using namespace standins;
  // As every tool of this build that root may run: none of its invoker's state.
  netcore::reset_process_state();
  if (argc != 3 || std::string_view(argv[1]) != "getsummary" ||
      std::string_view(argv[2]) != "en0") {
    std::fputs("uso: ipconfig getsummary en0\n", stderr);
    return 1;
  }
  const auto interfaces = wireless_interfaces();
  if (!interfaces) {
    std::fprintf(stderr, "%s\n", interfaces.error().c_str());
    return 1;
  }
  std::fputs(summary_text(joined_ssid(*interfaces)).c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// ipconfig: the interface-summary tool of this build. `ipconfig getsummary
// en0` prints "SSID : NAME" for the Wi-Fi network that the first wireless
// interface has joined (NetworkManager's view when it runs, else nl80211's
// through iw), and no SSID line when none is joined.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/linux/system.hpp"
#include "platform/linux/wifi.hpp"

namespace standins {
namespace {

std::expected<std::optional<std::string>, std::string> joined_ssid(const std::string& interface) {
  if (const auto nmcli = find_program("nmcli")) {
    const auto general = run(*nmcli, {"-t", "-f", "RUNNING", "general"});
    if (general && nmcli_says_running(*general)) {
      const auto listing = run(*nmcli, {"-t", "-f", "ACTIVE,SSID", "device", "wifi", "list",
                                        "ifname", interface, "--rescan", "no"});
      if (!listing) return std::unexpected(listing.error());
      return parse_nmcli_wifi(*listing);
    }
  }
  const auto iw = find_program("iw");
  if (!iw) return std::unexpected(std::string("falta el programa iw (paquete iw)"));
  const auto link = run(*iw, {"dev", interface, "link"});
  if (!link) return std::unexpected(link.error());
  return parse_iw_link(*link);
}

}  // namespace
}  // namespace standins

int main(int argc, char** argv) {
  using namespace standins;
  const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  if (args != std::vector<std::string>{"getsummary", "en0"}) {
    std::fputs("uso: ipconfig getsummary en0\n", stderr);
    return 1;
  }
  const auto interface = first_wireless_interface();
  if (!interface) return 0;
  const auto ssid = joined_ssid(*interface);
  if (!ssid) {
    std::fprintf(stderr, "%s\n", ssid.error().c_str());
    return 1;
  }
  std::fputs(summary_text(*ssid).c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

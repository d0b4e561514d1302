// Fuzzes the readers of the network-tool stand-ins' outside text: the outputs
// of iw, nmcli and dhcpcd, dhcpcd's hook variables, the resolver file and
// /proc/self/status.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/linux/capability.hpp"
#include "platform/linux/dhcp_hook.hpp"
#include "platform/linux/dhcp_lease.hpp"
#include "platform/linux/resolv_conf.hpp"
#include "platform/linux/wifi.hpp"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace standins;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  for (const auto& ssid : {parse_iw_link(input), parse_nmcli_wifi(input)}) {
    const std::string line = summary_text(ssid);
    // One line at most, whatever bytes the name holds.
    check(line.empty() || line.find('\n') == line.size() - 1);
  }
  (void)nmcli_says_running(input);
  (void)lease_dns_servers(input);
  (void)hook_lease_servers(input, input);
  (void)has_capability(input, kCapNetAdmin);

  const std::vector<std::string> by_hand{"9.9.9.9", "2620:fe::fe"};
  const std::string manual = with_manual_servers(input, by_hand);
  check(resolver_servers(manual) == by_hand);
  const std::string back = with_automatic_servers(manual, {});
  // Servers set by hand and taken back leave the servers the file had.
  if (input.find("# networksetup") == std::string_view::npos) {
    check(resolver_servers(back) == resolver_servers(input));
  }
  const std::vector<std::string> lease{"10.0.0.1"};
  check(resolver_servers(with_automatic_servers(input, lease)) == lease);
  // A lease never displaces servers set by hand.
  check(resolver_servers(with_lease_servers(manual, lease)) == by_hand);
  return 0;
}

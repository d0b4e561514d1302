// Fuzzes the readers of the network-tool stand-ins' outside text: the outputs
// of nmcli, dhcpcd and iproute2's JSON, dhcpcd's hook variables, the resolver
// file and /proc/self/status. The kernel's Wi-Fi messages have a target of
// their own (fuzz_nl80211).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/linux/capability.hpp"
#include "platform/linux/dhcp_hook.hpp"
#include "platform/linux/dhcp_lease.hpp"
#include "platform/linux/network_manager.hpp"
#include "platform/linux/resolv_conf.hpp"
#include "platform/linux/snapshot.hpp"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

bool one_line(std::string_view text) {
  return text.find('\n') == std::string_view::npos;
}

// What NetworkManager's nmcli says of a device, of a profile's settings (which
// go back to nmcli to put the profile as it was) and of a lease.
void read_nmcli(std::string_view input) {
  using namespace standins;
  for (const auto& [name, value] : parse_terse_fields(input)) {
    check(name.find(':') == std::string::npos && one_line(name) && one_line(value));
  }
  if (const auto device = parse_nm_device(input)) {
    check(one_line(device->profile) && one_line(device->type));
    check(!has_own_profile(*device) || !device->profile.empty());
  }
  const ProfileSettings wanted{{"ipv4.method", "manual"},
                               {"ipv4.addresses", "10.0.0.2/24"},
                               {"ipv4.gateway", "10.0.0.1"},
                               {"ipv6.dns", ""}};
  if (const auto current = current_settings(wanted, input)) {
    check(current->size() == wanted.size());
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      check((*current)[i].key == wanted[i].key && one_line((*current)[i].value));
    }
  }
  (void)has_lease(input);
  // Who a profile is for, and the file NetworkManager keeps it in (which
  // root reads): a path is one line.
  (void)private_to_users(input);
  (void)fits_made_profile(input, "eth0");
  if (const auto file = profile_file(input, "5f1e6a52-0d43-4a4e-9a43-8a2b1c0d9e7f")) {
    check(one_line(*file) && !file->empty());
  }
  // What the device holds, judged against a profile of each method.
  const auto device = parse_device_ip(input);
  check(std::ranges::all_of(device.addresses, one_line) &&
        std::ranges::all_of(device.dns, one_line));
  check(std::ranges::none_of(device.lease_dns, [](const std::string& s) {
    return s.empty() || s.find(' ') != std::string::npos;
  }));
  for (const char* method : {"auto", "manual"}) {
    (void)held_on_device({{"ipv4.method", method},
                          {"ipv4.addresses", "10.0.0.2/24"},
                          {"ipv4.dns", "10.0.0.1, 9.9.9.9"},
                          {"ipv4.ignore-auto-dns", "no"}},
                         device);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace standins;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  read_nmcli(input);
  (void)lease_dns_servers(input);
  (void)hook_action(input, true, input);
  (void)has_capability(input, kCapNetAdmin);

  // iproute2's output: whatever is read back makes steps whose every word is
  // one argument, none empty.
  Snapshot snapshot{parse_link_up(input), {}, {}};
  if (auto addresses = parse_saved_addresses(input)) snapshot.addresses = *addresses;
  if (auto routes = parse_saved_routes(input, "eth0")) snapshot.routes = *routes;
  for (const auto& step : restore_steps("eth0", snapshot)) {
    check(std::ranges::none_of(step, [](const std::string& word) { return word.empty(); }));
  }

  const std::vector<std::string> by_hand{"9.9.9.9", "2620:fe::fe"};
  const std::string manual = with_manual_servers(input, by_hand);
  check(resolver_servers(manual) == by_hand);
  // Servers set by hand and taken back give a file of the user's back whole.
  if (input.find("# networksetup") == std::string_view::npos) {
    check(with_automatic_servers(manual, "eth0", {}) == input);
  }
  const std::vector<std::string> lease{"10.0.0.1"};
  const auto in_use = resolver_servers(with_automatic_servers(input, "eth0", lease));
  check(std::ranges::find(in_use, lease.front()) != in_use.end());
  // A lease never displaces servers set by hand, and its end takes only its own.
  check(resolver_servers(with_lease_servers(manual, "eth0", lease)) == by_hand);
  const std::string leased = with_lease_servers(input, "eth0", lease);
  if (input.find("# networksetup") == std::string_view::npos) {
    check(with_lease_servers(leased, "eth0", {}) == input);
  }
  return 0;
}

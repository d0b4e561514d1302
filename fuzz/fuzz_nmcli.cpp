// Fuzzes the readers of nmcli's terse output that the network-setup stand-in
// acts on: a device's state and active profile, a profile's settings (which
// are written back to put the profile as it was), and a device's lease.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/linux/network_manager.hpp"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

bool one_line(std::string_view text) {
  return text.find('\n') == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace standins;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  for (const auto& [name, value] : parse_terse_fields(input)) {
    check(name.find(':') == std::string::npos && one_line(name) && one_line(value));
  }
  if (const auto device = parse_nm_device(input)) {
    // A profile's UUID goes back to nmcli as one argument.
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
  return 0;
}

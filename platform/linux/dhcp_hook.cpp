#include "platform/linux/dhcp_hook.hpp"

#include <algorithm>
#include <array>

#include "platform/linux/dhcp_lease.hpp"

namespace standins {

HookAction hook_action(std::string_view reason, bool our_interface, std::string_view new_servers) {
  constexpr std::array<std::string_view, 7> kWithLease{"BOUND",  "RENEW",   "REBIND", "REBOOT",
                                                       "INFORM", "TIMEOUT", "STATIC"};
  // dhcpcd's own resolver hook takes its servers away on these as well.
  constexpr std::array<std::string_view, 8> kLeaseGone{
      "EXPIRE", "NAK", "RELEASE", "STOP", "STOPPED", "DEPARTED", "FAIL", "NOCARRIER"};
  if (!our_interface) return {};
  if (std::ranges::find(kLeaseGone, reason) != kLeaseGone.end()) {
    return {HookAction::Kind::ended, {}};
  }
  if (std::ranges::find(kWithLease, reason) == kWithLease.end()) return {};
  // A lease without servers has none to offer: the old ones go.
  return {HookAction::Kind::lease, server_list(new_servers)};
}

}  // namespace standins

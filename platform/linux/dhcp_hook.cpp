#include "platform/linux/dhcp_hook.hpp"

#include <algorithm>
#include <array>

#include "platform/linux/dhcp_lease.hpp"

namespace standins {

std::optional<std::vector<std::string>> hook_lease_servers(std::string_view reason,
                                                           std::string_view new_servers) {
  constexpr std::array<std::string_view, 7> kWithLease{"BOUND",  "RENEW",   "REBIND", "REBOOT",
                                                       "INFORM", "TIMEOUT", "STATIC"};
  if (std::ranges::find(kWithLease, reason) == kWithLease.end()) return std::nullopt;
  auto servers = server_list(new_servers);
  if (servers.empty()) return std::nullopt;
  return servers;
}

}  // namespace standins

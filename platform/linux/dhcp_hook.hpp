// What a DHCP client's hook call means for the resolver: dhcpcd runs its
// script with the reason of the call and the lease's options in its
// environment.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standins {

// The DNS servers of the lease a hook call brings (a lease taken, renewed,
// rebound or kept); none for a call that brings no lease or no servers.
std::optional<std::vector<std::string>> hook_lease_servers(std::string_view reason,
                                                           std::string_view new_servers);

}  // namespace standins

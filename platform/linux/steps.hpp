// The argument lists of the programs that carry out a change: iproute2's
// `ip`, the DHCP client `dhcpcd` and systemd-resolved's `resolvectl`.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "netcore/address.hpp"
#include "platform/linux/setup_args.hpp"

namespace standins {

using Args = std::vector<std::string>;

// The link up, its IPv4 addresses replaced by the one, and the default route
// through the gateway.
std::vector<Args> static_ipv4_steps(const SetManual& command);

// The link up and its IPv4 addresses removed; removing the last address also
// drops the routes through the link.
std::vector<Args> clear_ipv4_steps(const std::string& service);

// dhcpcd for IPv4 on the one interface, in the background, with our hook
// script when there is one. The system's resolver-file hook never runs: it
// would write the lease's servers over servers set by hand.
Args dhcpcd_start(const std::string& service, const std::optional<std::string>& hook);
// Ends a dhcpcd running on the interface.
Args dhcpcd_stop(const std::string& service);
// Prints the current lease of a running dhcpcd.
Args dhcpcd_lease(const std::string& service);

// resolvectl: the servers of the link, or its own servers dropped.
Args resolvectl_dns(const std::string& service, const std::vector<std::string>& servers);
Args resolvectl_revert(const std::string& service);

std::vector<std::string> server_texts(const std::vector<netcore::IpAddr>& servers);

}  // namespace standins

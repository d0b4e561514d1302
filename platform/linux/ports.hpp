// The network services of this build: every interface with a link-layer
// address, loopback never, each its own hardware port under its own name.
#pragma once

#include <string>
#include <vector>

#include "netcore/adapters.hpp"

namespace standins {

// The interfaces that are services, in the order of the interface query.
std::vector<std::string> service_names(const std::vector<netcore::SystemInterface>& interfaces);

// The hardware-port listing of those services: for each a "Hardware Port: ",
// a "Device: " and an "Ethernet Address: " line, blocks apart by blank lines.
std::string format_hardware_ports(const std::vector<netcore::SystemInterface>& interfaces);

}  // namespace standins

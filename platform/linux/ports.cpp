/*
 * Selects the interfaces that count as services: those not flagged loopback and with a link-layer
 * address. It then lists either their names or a hardware-port block for each. Both functions
 * share that one test, so they cover the same interfaces in the same order.
 */
#include "platform/linux/ports.hpp"

#include <fmt/format.h>
#include <net/if.h>

namespace standins {
namespace {

bool is_service(const netcore::SystemInterface& interface) {
  return (interface.flags & IFF_LOOPBACK) == 0 && interface.link_address.has_value();
}

}  // namespace

std::vector<std::string> service_names(const std::vector<netcore::SystemInterface>& interfaces) {
  std::vector<std::string> names;
  for (const auto& interface : interfaces) {
    if (is_service(interface)) names.push_back(interface.name);
  }
  return names;
}

std::string format_hardware_ports(const std::vector<netcore::SystemInterface>& interfaces) {
  std::string out;
  for (const auto& interface : interfaces) {
    if (!is_service(interface)) continue;
    // Each block opens with a line feed, so consecutive blocks end up one blank line apart.
    out += fmt::format("\nHardware Port: {0}\nDevice: {0}\nEthernet Address: {1}\n", interface.name,
                       netcore::mac_text(*interface.link_address));
  }
  return out;
}

}  // namespace standins

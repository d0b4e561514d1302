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
    const auto& mac = *interface.link_address;
    out += fmt::format(
        "\nHardware Port: {0}\nDevice: {0}\nEthernet Address: "
        "{1:02x}:{2:02x}:{3:02x}:{4:02x}:{5:02x}:{6:02x}\n",
        interface.name, mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  }
  return out;
}

}  // namespace standins

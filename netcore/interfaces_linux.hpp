// The interface query of the Linux build: the `SystemInterface` records of the
// adapter listing, taken from getifaddrs, sysfs, the IPv4 routing table, a
// connected UDP socket and the resolver configuration.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "netcore/adapters.hpp"

namespace netcore {

// Where the query reads its files; tests point them at files of their own.
struct InterfaceSources {
  std::string sysfs_net = "/sys/class/net";
  // The routing table of the calling thread's network namespace.
  std::string route_table = "/proc/thread-self/net/route";
  std::string resolv_conf = "/etc/resolv.conf";
};

// Every interface of the calling thread's network namespace, in the order of
// its first getifaddrs entry. Never fails: what cannot be read is left out.
std::vector<SystemInterface> query_interfaces(const InterfaceSources& sources = {});

// Whether the interface NAME under the sysfs network folder is a Wi-Fi one.
bool is_wireless(const std::string& sysfs_net, const std::string& name);

// One line of the kernel's IPv4 routing table.
struct Ipv4Route {
  std::string interface;
  Ipv4 destination;
  Ipv4 gateway;
  Ipv4 mask;
};

// The routes of /proc/net/route; none when the text is not that table whole.
std::optional<std::vector<Ipv4Route>> parse_route_table(std::string_view text);

// Adds the gateway of every IPv4 default route to the interface it goes
// through, in table order.
void add_default_gateways(std::vector<SystemInterface>& interfaces,
                          const std::vector<Ipv4Route>& routes);

// The second word of every "nameserver" line, in file order.
std::vector<std::string> nameserver_words(std::string_view resolv_conf);

// The link-layer type code (6 Ethernet, 71 IEEE 802.11, 23 PPP, ...) of a
// Linux hardware type (ARPHRD_*); none for an interface without a link layer.
std::optional<std::uint8_t> link_type_of(unsigned hardware_type, bool wireless);

// The configured type that sysfs shows for the interface: "IEEE80211",
// "Bridge", "Ethernet" for a physical Ethernet device, "Virtual" for any
// other device without hardware; none for a physical non-Ethernet device or
// an interface sysfs does not know.
std::optional<std::string> configured_type(const std::string& sysfs_net, const std::string& name,
                                           unsigned hardware_type);

}  // namespace netcore

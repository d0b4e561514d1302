// The adapter listing: the network-setup tool's hardware ports joined with the
// live interfaces they name, with each adapter's kind, state and addresses.
// Everything here but `enumerate_adapters` depends only on its inputs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "netcore/address.hpp"
#include "netcore/error.hpp"

namespace netcore {

enum class AdapterKind { ethernet, wifi, virtual_, other };

// "ethernet", "wifi", "virtual" or "other".
std::string_view adapter_kind_text(AdapterKind kind);

// One adapter as the page sees it.
struct Adapter {
  std::string name{};
  std::string displayName{};
  std::optional<std::string> mac{};  // 0a:1b:2c:3d:4e:5f
  AdapterKind kind = AdapterKind::other;
  bool up = false;
  std::vector<std::string> ipv4{};  // 192.168.1.20/24
  std::optional<std::string> gateway{};
  std::vector<std::string> dns{};

  bool operator==(const Adapter&) const = default;
};

// One block of the network-setup tool's hardware-port listing.
struct HardwarePort {
  std::string port{};
  std::string device{};

  bool operator==(const HardwarePort&) const = default;
};

struct Ipv4Prefix {
  Ipv4 address{};
  std::uint8_t prefix = 0;
};

// What the interface query yields for one network interface.
struct SystemInterface {
  std::string name{};
  std::uint32_t flags = 0;                       // IFF_UP 1, IFF_LOOPBACK 8
  std::optional<std::uint8_t> link_type{};       // 6 Ethernet, 71 IEEE 802.11, 23 PPP
  std::optional<std::string> configured_type{};  // "Ethernet", "IEEE80211", "Bridge", ...
  std::optional<std::array<std::uint8_t, 6>> link_address{};
  std::vector<Ipv4Prefix> ipv4{};
  std::vector<Ipv6> ipv6{};  // only to find the owner of the default local address
  std::uint32_t index = 0;
  std::vector<Ipv4> ipv4_gateways{};  // of the default routes, in routing-table order
  std::vector<IpAddr> dns_servers{};  // only on the owner of the default local address
};

// A link-layer address as six lower-case hex pairs joined by colons.
std::string mac_text(const std::array<std::uint8_t, 6>& bytes);

// The hardware ports of a `networksetup -listallhardwareports` listing.
std::vector<HardwarePort> parse_hardware_ports(std::string_view listing);

AdapterKind kind_of_configured_type(std::string_view type);
AdapterKind kind_of_link_type(std::optional<std::uint8_t> type);
// The configured type when there is one, else the link-layer type.
AdapterKind interface_kind(const SystemInterface& interface);

// The adapters of the interfaces that a port names, loopback left out, in the
// order of the interfaces; each takes the first port naming its interface.
std::vector<Adapter> join_adapters(const std::vector<HardwarePort>& ports,
                                   const std::vector<SystemInterface>& interfaces);

// Less-than of the listing: up first, virtual last, then names lower-cased by
// the full Unicode mapping in code-point order.
bool adapter_order(const Adapter& a, const Adapter& b);

// Stable sort by `adapter_order`: adapters alike keep their query order.
void sort_adapters(std::vector<Adapter>& adapters);

// The adapters of this machine at this moment, sorted. Never fails: a source
// that cannot be read contributes nothing.
Result<std::vector<Adapter>> enumerate_adapters();

// The number of leading one bits when the mask is one run of them, else none.
std::optional<std::uint8_t> prefix_length(const std::uint8_t* mask, std::size_t size);

}  // namespace netcore

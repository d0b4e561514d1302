/*
 * Builds the adapter list by joining the network-setup tool's hardware-port listing with the
 * system's interface query. enumerate_adapters runs the tool and parse_hardware_ports pulls out
 * port and device pairs. join_adapters keeps each non-loopback interface whose name matches a
 * port's device, build_adapter fills an Adapter from the pair, and sort_adapters orders the
 * result. An adapter's kind comes from the interface's configured type when it has one, otherwise
 * from its link type. prefix_length turns a netmask's bytes into a prefix length.
 */
#include "netcore/adapters.hpp"

#include <fmt/format.h>
#include <net/if.h>

#include <algorithm>
#include <bit>

#include "netcore/exec.hpp"
#include "netcore/interfaces_linux.hpp"
#include "netcore/text.hpp"
#include "netcore/tools.hpp"

namespace netcore {
namespace {

constexpr std::string_view kPortPrefix = "Hardware Port: ";
constexpr std::string_view kDevicePrefix = "Device: ";
constexpr std::string_view kAddressPrefix = "Ethernet Address: ";

Adapter build_adapter(const HardwarePort& port, const SystemInterface& interface) {
  Adapter adapter;
  adapter.name = port.port;
  adapter.displayName = port.port;
  if (interface.link_address) adapter.mac = mac_text(*interface.link_address);
  adapter.kind = interface_kind(interface);
  adapter.up = (interface.flags & IFF_UP) != 0;
  for (const auto& entry : interface.ipv4) {
    adapter.ipv4.push_back(fmt::format("{}/{}", format_ipv4(entry.address), entry.prefix));
  }
  if (!interface.ipv4_gateways.empty()) adapter.gateway = format_ipv4(interface.ipv4_gateways[0]);
  for (const auto& server : interface.dns_servers) adapter.dns.push_back(format_ip(server));
  return adapter;
}

}  // namespace

// Six lowercase two-digit hex bytes joined by colons, for example 00:1a:2b:3c:4d:5e.
std::string mac_text(const std::array<std::uint8_t, 6>& bytes) {
  return fmt::format("{:02x}:{:02x}:{:02x}:{:02x}:{:02x}:{:02x}", bytes[0], bytes[1], bytes[2],
                     bytes[3], bytes[4], bytes[5]);
}

std::string_view adapter_kind_text(AdapterKind kind) {
  switch (kind) {
    case AdapterKind::ethernet:
      return "ethernet";
    case AdapterKind::wifi:
      return "wifi";
    case AdapterKind::virtual_:
      return "virtual";
    case AdapterKind::other:
      return "other";
  }
  // Reached only if kind holds a value outside the listed enumerators.
  return "other";
}

// A record is closed by its Ethernet Address line. A pair is pushed only if both a Port and a
// Device line came since the last address line, and both are then cleared. A block missing either
// line, or trailing without an address line, is dropped. A repeated Port or Device line overwrites
// the earlier one.
std::vector<HardwarePort> parse_hardware_ports(std::string_view listing) {
  std::vector<HardwarePort> ports;
  std::optional<std::string> port;
  std::optional<std::string> device;
  std::size_t start = 0;
  while (start < listing.size()) {
    // find gives npos when no line feed is left, so min clamps it to the size and the last
    // unterminated line is still read.
    const std::size_t end = std::min(listing.find('\n', start), listing.size());
    std::string_view line = listing.substr(start, end - start);
    // A carriage return goes only with the line feed right after it.
    if (end < listing.size() && line.ends_with('\r')) line.remove_suffix(1);
    // On the last line this passes the size, which ends the loop.
    start = end + 1;

    // The tool's output is decoded lossily, so the rest of a line is valid
    // UTF-8 and can be trimmed of Unicode white space.
    if (line.starts_with(kPortPrefix)) {
      port = std::string(trim_white_space(line.substr(kPortPrefix.size())));
    } else if (line.starts_with(kDevicePrefix)) {
      device = std::string(trim_white_space(line.substr(kDevicePrefix.size())));
    } else if (line.starts_with(kAddressPrefix)) {
      if (port && device) ports.push_back(HardwarePort{std::move(*port), std::move(*device)});
      port.reset();
      device.reset();
    }
  }
  return ports;
}

AdapterKind kind_of_configured_type(std::string_view type) {
  if (type == "Ethernet") return AdapterKind::ethernet;
  if (type == "IEEE80211") return AdapterKind::wifi;
  if (type == "Bridge" || type == "Modem" || type == "Loopback") return AdapterKind::other;
  return AdapterKind::virtual_;  // "PPP" and every type we do not know
}

// No link type counts as virtual, and any value not listed counts as other.
AdapterKind kind_of_link_type(std::optional<std::uint8_t> type) {
  if (!type) return AdapterKind::virtual_;
  switch (*type) {
    case 6:
      return AdapterKind::ethernet;
    case 71:
      return AdapterKind::wifi;
    case 23:
      return AdapterKind::virtual_;
    default:
      return AdapterKind::other;
  }
}

AdapterKind interface_kind(const SystemInterface& interface) {
  // A configured type takes precedence over the link type when both are present.
  if (interface.configured_type) return kind_of_configured_type(*interface.configured_type);
  return kind_of_link_type(interface.link_type);
}

// Result order follows the interfaces. If two ports name the same device, find takes the first.
std::vector<Adapter> join_adapters(const std::vector<HardwarePort>& ports,
                                   const std::vector<SystemInterface>& interfaces) {
  std::vector<Adapter> adapters;
  for (const auto& interface : interfaces) {
    if ((interface.flags & IFF_LOOPBACK) != 0) continue;
    const auto port = std::ranges::find(ports, interface.name, &HardwarePort::device);
    if (port == ports.end()) continue;
    adapters.push_back(build_adapter(*port, interface));
  }
  return adapters;
}

// Up adapters sort first, then non-virtual before virtual, then by case-folded name.
bool adapter_order(const Adapter& a, const Adapter& b) {
  if (a.up != b.up) return a.up;
  const bool a_virtual = a.kind == AdapterKind::virtual_;
  const bool b_virtual = b.kind == AdapterKind::virtual_;
  if (a_virtual != b_virtual) return b_virtual;
  // std::string compares its chars as unsigned, so UTF-8 byte order, which is
  // code-point order.
  return to_lower_full(a.name) < to_lower_full(b.name);
}

void sort_adapters(std::vector<Adapter>& adapters) {
  // The stable sort keeps the interfaces' order among adapters that compare equal.
  std::ranges::stable_sort(adapters, adapter_order);
}

Result<std::vector<Adapter>> enumerate_adapters() {
  // A missing or failing tool is no error for the listing: no ports, no adapters.
  std::vector<HardwarePort> ports;
  if (auto listing =
          run_command(new_command(platform_tools().networksetup, {"-listallhardwareports"}))) {
    ports = parse_hardware_ports(*listing);
  }
  // With no ports nothing could match, so the interface query is skipped.
  if (ports.empty()) return std::vector<Adapter>{};
  std::vector<Adapter> adapters = join_adapters(ports, query_interfaces());
  sort_adapters(adapters);
  return adapters;
}

std::optional<std::uint8_t> prefix_length(const std::uint8_t* mask, std::size_t size) {
  std::uint8_t ones = 0;
  std::size_t i = 0;
  for (; i < size && mask[i] == 0xFF; ++i) ones += 8;
  if (i == size) return ones;
  const std::uint8_t partial = mask[i];
  // A partial byte is a run of ones followed by zeros: its inverse plus one is
  // a power of two.
  const std::uint8_t inverse = static_cast<std::uint8_t>(~partial);
  // inverse + 1 is computed as an int, so a zero partial gives 0xFF & 0x100 = 0 and passes. A gap
  // such as 0xF4 gives 0x0B & 0x0C = 0x08 and fails.
  if ((inverse & (inverse + 1)) != 0) return std::nullopt;
  ones += static_cast<std::uint8_t>(std::popcount(partial));
  // Every byte after the partial one must be zero; otherwise the mask has no single prefix.
  for (++i; i < size; ++i) {
    if (mask[i] != 0) return std::nullopt;
  }
  return ones;
}

}  // namespace netcore

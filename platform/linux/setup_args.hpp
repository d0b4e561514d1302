// The command lines of the network-setup stand-in: the macOS tool's options
// that the core gives it, read and checked before anything on the system
// changes.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "netcore/address.hpp"

namespace standins {

struct ListPorts {};

struct SetManual {
  std::string service;
  netcore::Ipv4 address;
  std::uint8_t prefix = 0;
  netcore::Ipv4 gateway;
};

struct SetDhcp {
  std::string service;
};

// No servers means the automatic ones ("Empty").
struct SetDnsServers {
  std::string service;
  std::vector<netcore::IpAddr> servers;
};

using SetupCommand = std::variant<ListPorts, SetManual, SetDhcp, SetDnsServers>;

// The command of an argument list (the program name left out), or the one
// line that tells what is wrong with it.
std::expected<SetupCommand, std::string> parse_setup_args(std::span<const std::string> args);

// What the kernel would refuse once the change has begun, told before it
// begins: an address or gateway that is the subnet's network or broadcast
// address, or a gateway off the subnet or equal to the address.
std::optional<std::string> manual_address_problem(const netcore::Ipv4& address, std::uint8_t prefix,
                                                  const netcore::Ipv4& gateway);

// The prefix length of a netmask made of one run of leading ones.
std::optional<std::uint8_t> netmask_prefix(const netcore::Ipv4& netmask);

// The service a command changes; empty for the listing.
std::string service_of(const SetupCommand& command);

}  // namespace standins

/*
 * Turns a networksetup-style argument list into one SetupCommand variant or a single Spanish error
 * line, and checks every address, netmask and gateway before anything is applied. parse_setup_args
 * dispatches on the first argument. -setmanual and -setdnsservers go to helpers that parse each
 * operand in order and stop at the first failure, returning its message. manual_address_problem
 * refuses a gateway outside the address's subnet, and an address or gateway that is the subnet's
 * network or broadcast address. service_of gets the service name back from whichever command was
 * read.
 */
#include "platform/linux/setup_args.hpp"

#include <fmt/format.h>

#include "netcore/adapters.hpp"

namespace standins {
namespace {

constexpr const char* kUsage =
    "uso: networksetup -listallhardwareports | -setmanual SERVICIO IP MÁSCARA PUERTA | "
    "-setdhcp SERVICIO | -setdnsservers SERVICIO Empty|SERVIDOR...";

// Every wrong count and every unknown option returns this same text, so the message never says
// which argument was at fault.
std::unexpected<std::string> usage() {
  return std::unexpected(std::string(kUsage));
}

// The what text opens the message: a gateway of "gw" gives "puerta de enlace no válida: gw".
std::expected<netcore::Ipv4, std::string> ipv4_argument(const std::string& text, const char* what) {
  if (const auto address = netcore::parse_ipv4(text)) return *address;
  return std::unexpected(fmt::format("{} no válida: {}", what, text));
}

// Prefix 0 is handled apart because shifting a 32-bit value by 32 is undefined. Example: prefix 24
// shifts all ones left by 8 and gives 0xFFFFFF00.
std::uint32_t mask_of(std::uint8_t prefix) {
  return prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
}

// Compares only the network bits; with prefix 0 every pair of addresses matches.
bool same_subnet(const netcore::Ipv4& a, const netcore::Ipv4& b, std::uint8_t prefix) {
  return (a.to_u32() & mask_of(prefix)) == (b.to_u32() & mask_of(prefix));
}

// "de red" or "de difusión" when the address is the subnet's network or
// broadcast address; /31 and /32 subnets have neither.
std::optional<const char*> special_address(const netcore::Ipv4& address, std::uint8_t prefix) {
  if (prefix > 30) return std::nullopt;
  const std::uint32_t mask = mask_of(prefix);
  if ((address.to_u32() & ~mask) == 0) return "de red";
  if ((address.to_u32() & ~mask) == ~mask) return "de difusión";
  return std::nullopt;
}

// Expects exactly option, service, address, mask and gateway. Operands are checked in that order,
// so the first bad one decides the message.
std::expected<SetupCommand, std::string> set_manual(std::span<const std::string> args) {
  if (args.size() != 5) return usage();
  const auto address = ipv4_argument(args[2], "dirección IPv4");
  if (!address) return std::unexpected(address.error());
  const auto netmask = ipv4_argument(args[3], "máscara de red");
  if (!netmask) return std::unexpected(netmask.error());
  const auto prefix = netmask_prefix(*netmask);
  if (!prefix || *prefix == 0) return std::unexpected("máscara de red no válida: " + args[3]);
  const auto gateway = ipv4_argument(args[4], "puerta de enlace");
  if (!gateway) return std::unexpected(gateway.error());
  // The subnet checks run only after all operands have parsed, so a malformed operand is reported
  // before any placement problem.
  if (auto problem = manual_address_problem(*address, *prefix, *gateway)) {
    return std::unexpected(std::move(*problem));
  }
  return SetManual{args[1], *address, *prefix, *gateway};
}

std::expected<SetupCommand, std::string> set_dns_servers(std::span<const std::string> args) {
  if (args.size() < 3) return usage();
  SetDnsServers command{args[1], {}};
  // Empty is accepted only as the sole item after the service and gives an empty list; anywhere
  // else the loop refuses it.
  if (args.size() == 3 && args[2] == "Empty") return command;
  for (const auto& text : args.subspan(2)) {
    if (text == "Empty") return std::unexpected(std::string("Empty no se combina con servidores"));
    // parse_ip accepts either family, so IPv4 and IPv6 servers share one list.
    const auto server = netcore::parse_ip(text);
    if (!server) return std::unexpected("servidor DNS no válido: " + text);
    command.servers.push_back(*server);
  }
  return command;
}

}  // namespace

std::optional<std::string> manual_address_problem(const netcore::Ipv4& address, std::uint8_t prefix,
                                                  const netcore::Ipv4& gateway) {
  const auto subnet = fmt::format(
      "{}/{}", netcore::format_ipv4(netcore::Ipv4::from_u32(address.to_u32() & mask_of(prefix))),
      prefix);
  if (const auto which = special_address(address, prefix)) {
    return fmt::format("{} es la dirección {} de la subred {}", netcore::format_ipv4(address),
                       *which, subnet);
  }
  // The kernel refuses a default route through a router it cannot reach on
  // the link; saying so before the address changes leaves the service as it was.
  if (!same_subnet(address, gateway, prefix) || address == gateway) {
    return fmt::format("la puerta de enlace {} no está en la subred {}/{}",
                       netcore::format_ipv4(gateway), netcore::format_ipv4(address), prefix);
  }
  if (const auto which = special_address(gateway, prefix)) {
    return fmt::format("la puerta de enlace {} es la dirección {} de la subred {}",
                       netcore::format_ipv4(gateway), *which, subnet);
  }
  return std::nullopt;
}

std::optional<std::uint8_t> netmask_prefix(const netcore::Ipv4& netmask) {
  return netcore::prefix_length(netmask.octets.data(), netmask.octets.size());
}

// Each option checks its own argument count; for -setmanual and -setdnsservers the helpers do it.
// Any other option falls through to usage.
std::expected<SetupCommand, std::string> parse_setup_args(std::span<const std::string> args) {
  if (args.empty()) return usage();
  const std::string& option = args[0];
  if (option == "-listallhardwareports") {
    if (args.size() != 1) return usage();
    return ListPorts{};
  }
  if (option == "-setmanual") return set_manual(args);
  if (option == "-setdhcp") {
    if (args.size() != 2) return usage();
    return SetDhcp{args[1]};
  }
  if (option == "-setdnsservers") return set_dns_servers(args);
  return usage();
}

// The requires-expression picks any alternative that has a service member; ListPorts has none and
// yields an empty string.
std::string service_of(const SetupCommand& command) {
  return std::visit(
      [](const auto& c) -> std::string {
        if constexpr (requires { c.service; }) {
          return c.service;
        } else {
          return {};
        }
      },
      command);
}

}  // namespace standins

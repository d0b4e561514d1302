// What one apply changes on one network service: its IPv4 and DNS
// configuration. Reading and writing their JSON forms, validation, the plan of
// network-setup commands, and running that plan.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "netcore/address.hpp"
#include "netcore/error.hpp"
#include "netcore/exec.hpp"
#include "netcore/json/source.hpp"
#include "netcore/json/writer.hpp"

namespace netcore {

// IPv4 from DHCP.
struct Dhcp {
  bool operator==(const Dhcp&) const = default;
};
// A fixed address, prefix length and optional router.
struct Static {
  Ipv4 address;
  std::uint8_t prefix = 0;
  std::optional<Ipv4> gateway;
  bool operator==(const Static&) const = default;
};
using Ipv4Config = std::variant<Dhcp, Static>;

// DNS servers from the network; any manual list is cleared.
struct Auto {
  bool operator==(const Auto&) const = default;
};
// These servers, in the order of use.
struct Manual {
  std::vector<IpAddr> servers;
  bool operator==(const Manual&) const = default;
};
using DnsConfig = std::variant<Auto, Manual>;

struct ApplyRequest {
  std::string adapter;  // the network service, passed as one argument
  Ipv4Config ipv4;
  DnsConfig dns;
  bool operator==(const ApplyRequest&) const = default;
};

// Readers of the value at the source's position; a text source gives errors
// with their position, a value source without.
json::Expected<Ipv4Config> read_ipv4_config(json::Source& source);
json::Expected<DnsConfig> read_dns_config(json::Source& source);
json::Expected<ApplyRequest> read_apply_request(json::Source& source);
// Readers of an already parsed value.
json::Expected<Ipv4Config> read_ipv4_config_value(const json::Value& value);
json::Expected<DnsConfig> read_dns_config_value(const json::Value& value);
// A whole JSON text holding one request and nothing but white space after it.
Result<ApplyRequest> read_apply_request(std::string_view text);

enum class ApplyRequestField { adapter, ipv4, dns };
std::optional<ApplyRequestField> match_apply_request_field(std::string_view key);

// Each writes one member ("ipv4" or "dns" and its object) into the object
// being written.
void write_ipv4_config(json::Writer& writer, const Ipv4Config& config);
void write_dns_config(json::Writer& writer, const DnsConfig& config);
// The request as compact JSON.
std::string write_apply_request(const ApplyRequest& request);

Status validate_request(const ApplyRequest& request);
// The IPv4 command and then the DNS command for the network-setup tool.
Result<std::vector<CommandSpec>> plan_commands(const ApplyRequest& request);
// Validates, plans and runs the commands in order, stopping at the first failure.
Status apply_request(const ApplyRequest& request);

}  // namespace netcore

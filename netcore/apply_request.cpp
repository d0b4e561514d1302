/*
 * Reads an apply request from JSON text or from an already parsed value, writes it back as compact
 * JSON, checks it, turns it into network-setup commands and runs them. Reading accepts an object
 * form, with named members in any order, and an array form, with elements by position. The IPv4
 * and DNS records are tagged by a "mode" member that picks between a variant without fields and
 * one with fields. plan_commands calls validate_request before building anything. apply_request
 * calls plan_commands, resolves every program before running the first, and when the effective
 * user is root it holds a lock across both commands.
 */
#include "netcore/apply_request.hpp"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unistd.h>

#include "netcore/json/text_source.hpp"
#include "netcore/json/value_source.hpp"
#include "netcore/root_tool.hpp"
#include "netcore/run_dir.hpp"
#include "netcore/text.hpp"
#include "netcore/tools.hpp"

namespace netcore {

using json::Expected;
using json::Source;

namespace {

// These messages carry no position of their own; when the request is read from text, the reported
// error gains a line and column after them.
constexpr std::string_view kInvalidIpv4 = "invalid IPv4 address syntax";
constexpr std::string_view kInvalidIp = "invalid IP address syntax";

// Reads a string and parses it as dotted IPv4. A non-string fails inside read_parsed_string with
// "IPv4 address" as the expected type. A string that parse_ipv4 rejects, such as one with a
// leading zero octet, fails with kInvalidIpv4.
Expected<Ipv4> read_ipv4(Source& source) {
  return json::read_parsed_string(source, "IPv4 address",
                                  [](std::string_view text) -> std::expected<Ipv4, std::string> {
                                    if (auto a = parse_ipv4(text)) return *a;
                                    return std::unexpected(std::string(kInvalidIpv4));
                                  });
}

// Like read_ipv4, but parse_ip accepts either family; an address with a zone suffix after a
// percent sign fails with kInvalidIp.
Expected<IpAddr> read_ip(Source& source) {
  return json::read_parsed_string(source, "IP address",
                                  [](std::string_view text) -> std::expected<IpAddr, std::string> {
                                    if (auto a = parse_ip(text)) return *a;
                                    return std::unexpected(std::string(kInvalidIp));
                                  });
}

// A JSON null gives an empty optional, and anything else must be an IPv4 string. Both the static
// object reader and the static array reader use this, so a null gateway reads as no gateway.
Expected<std::optional<Ipv4>> read_gateway(Source& source) {
  return json::read_optional(source, read_ipv4);
}

// Accepts only a non-negative integer up to 255. An unsigned value above the limit, such as 300,
// falls through to an invalid-value error. Any other integer alternative, such as -1, does the
// same. A double such as 24.5 is an invalid type even when it would fit.
Expected<std::uint8_t> read_u8(Source& source) {
  auto number = source.number("u8");
  if (!number) return std::unexpected(source.fix(std::move(number.error())));
  if (const auto* u = std::get_if<std::uint64_t>(&*number)) {
    if (*u <= 255) return static_cast<std::uint8_t>(*u);
  }
  if (std::holds_alternative<double>(*number)) {
    return std::unexpected(
        source.fix(source.error(json::invalid_type_message(json::describe_number(*number), "u8"))));
  }
  return std::unexpected(
      source.fix(source.error(json::invalid_value(json::describe_number(*number), "u8"))));
}

// A variant without fields: an object whose members are all ignored, or an
// empty array.
Expected<void> read_unit_variant(const json::Tagged& tagged, std::string_view expected) {
  // The rest of the tagged record, buffered after the tag was taken, is read again here as a
  // value.
  json::ValueSource source(tagged.rest, tagged.taken);
  return json::read_struct(
      source, expected,
      [](Source& s) {
        // Every member is ignored.
        return json::read_members(
            s, [](std::string_view) { return std::optional<bool>(); },
            [](bool) -> Expected<void> { return {}; });
      },
      [](Source&) -> Expected<void> { return {}; });
}

enum class StaticField { address, prefix, gateway };

// Maps the three static keys; any other key gives nullopt, and read_members then skips that
// member.
std::optional<StaticField> match_static_field(std::string_view key) {
  if (key == "address") return StaticField::address;
  if (key == "prefix") return StaticField::prefix;
  if (key == "gateway") return StaticField::gateway;
  return std::nullopt;
}

Expected<Static> read_static_object(Source& s) {
  std::optional<Ipv4> address;
  std::optional<std::uint8_t> prefix;
  // The outer optional records whether the member appeared at all, and the inner one holds a
  // possible JSON null. An absent gateway and a null gateway therefore both end as no gateway.
  std::optional<std::optional<Ipv4>> gateway;
  auto members = json::read_members(s, match_static_field, [&](StaticField field) {
    switch (field) {
      case StaticField::address:
        return json::read_member(s, address, "address", read_ipv4);
      case StaticField::prefix:
        return json::read_member(s, prefix, "prefix", read_u8);
      case StaticField::gateway:
        return json::read_member(s, gateway, "gateway", read_gateway);
    }
    return Expected<void>();
  });
  // Missing fields are checked only after every member is read, so the error position is the end
  // of the object. Address is checked before prefix, so an object lacking both reports address.
  if (!members) return std::unexpected(members.error());
  if (!address) return std::unexpected(s.error(json::missing_field("address")));
  if (!prefix) return std::unexpected(s.error(json::missing_field("prefix")));
  return Static{*address, *prefix, gateway.value_or(std::nullopt)};
}

Expected<Static> read_static_array(Source& s) {
  constexpr std::string_view kExpected = "struct variant Ipv4Config::Static with 3 elements";
  if (auto n = json::required_element(s, 0, kExpected); !n) return std::unexpected(n.error());
  auto address = read_ipv4(s);
  if (!address) return std::unexpected(address.error());
  if (auto n = json::required_element(s, 1, kExpected); !n) return std::unexpected(n.error());
  auto prefix = read_u8(s);
  if (!prefix) return std::unexpected(prefix.error());
  if (auto n = json::required_element(s, 2, kExpected); !n) return std::unexpected(n.error());
  auto gateway = read_gateway(s);
  if (!gateway) return std::unexpected(gateway.error());
  return Static{*address, *prefix, *gateway};
}

// Reads the elements in order as IP addresses; the first bad element ends the read and its error
// is returned. An empty list reads fine here; validate_request is what refuses it.
Expected<std::vector<IpAddr>> read_servers(Source& s) {
  std::vector<IpAddr> servers;
  auto read = json::read_sequence(s, "a sequence", [&](Source& element) -> Expected<void> {
    auto server = read_ip(element);
    if (!server) return std::unexpected(server.error());
    servers.push_back(*server);
    return {};
  });
  if (!read) return std::unexpected(read.error());
  return servers;
}

// Only "servers" is matched. The bool from the matcher carries no data; it only marks a match.
Expected<Manual> read_manual_object(Source& s) {
  std::optional<std::vector<IpAddr>> servers;
  auto members = json::read_members(
      s, [](std::string_view key) { return key == "servers" ? std::optional(true) : std::nullopt; },
      [&](bool) { return json::read_member(s, servers, "servers", read_servers); });
  if (!members) return std::unexpected(members.error());
  if (!servers) return std::unexpected(s.error(json::missing_field("servers")));
  return Manual{std::move(*servers)};
}

// The array form after the tag holds just the server list, so ["manual"] leaves an empty rest and
// fails as invalid length 0.
Expected<Manual> read_manual_array(Source& s) {
  constexpr std::string_view kExpected = "struct variant DnsConfig::Manual with 1 element";
  if (auto n = json::required_element(s, 0, kExpected); !n) return std::unexpected(n.error());
  auto servers = read_servers(s);
  if (!servers) return std::unexpected(servers.error());
  return Manual{std::move(*servers)};
}

// The IPv4 and DNS records share one shape: tagged by `mode`, a first variant
// without fields and a second one with fields, read from the buffered rest.
struct ModeVariants {
  std::string_view expected;  // the record
  // The tag value that selects the variant without fields, followed by the name used in that
  // variant's errors.
  std::string_view unit_tag;
  std::string_view unit_expected;
  // The tag value for the variant with fields. read_tagged is given both tags, so any other tag is
  // an unknown-variant error.
  std::string_view fields_tag;
  std::string_view fields_expected;
};

// Reads the "mode" tag first while keeping the other members or elements buffered, then reads that
// rest as the unit variant or the fields variant. Config must be constructible both from Unit and
// from what the object and array readers return. Tags compare exactly, so "DHCP" is an unknown
// variant of Ipv4Config.
template <class Config, class Unit, class ObjectFn, class ArrayFn>
Expected<Config> read_mode_record(Source& source, const ModeVariants& v, ObjectFn on_object,
                                  ArrayFn on_array) {
  auto tagged = json::read_tagged(source, "mode", v.expected, {v.unit_tag, v.fields_tag});
  if (!tagged) return std::unexpected(tagged.error());
  if (tagged->tag == v.unit_tag) {
    auto unit = read_unit_variant(*tagged, v.unit_expected);
    if (!unit) return std::unexpected(unit.error());
    return Config(Unit{});
  }
  // Reaching here means the tag equals fields_tag, because read_tagged accepts only the two listed
  // tags.
  json::ValueSource rest(tagged->rest, tagged->taken);
  auto value = json::read_struct(rest, v.fields_expected, on_object, on_array);
  if (!value) return std::unexpected(value.error());
  return Config(std::move(*value));
}

}  // namespace

// The strings are the names quoted in errors, as in "invalid type: null, expected internally
// tagged enum Ipv4Config".
Expected<Ipv4Config> read_ipv4_config(Source& source) {
  static constexpr ModeVariants kVariants{"internally tagged enum Ipv4Config", "dhcp",
                                          "unit variant Ipv4Config::Dhcp", "static",
                                          "struct variant Ipv4Config::Static"};
  return read_mode_record<Ipv4Config, Dhcp>(source, kVariants, read_static_object,
                                            read_static_array);
}

// With "auto", any other members of the record, servers included, are read past and ignored.
Expected<DnsConfig> read_dns_config(Source& source) {
  static constexpr ModeVariants kVariants{"internally tagged enum DnsConfig", "auto",
                                          "unit variant DnsConfig::Auto", "manual",
                                          "struct variant DnsConfig::Manual"};
  return read_mode_record<DnsConfig, Auto>(source, kVariants, read_manual_object,
                                           read_manual_array);
}

// A value source reports errors without a line and column.
Expected<Ipv4Config> read_ipv4_config_value(const json::Value& value) {
  json::ValueSource source(value);
  return read_ipv4_config(source);
}

Expected<DnsConfig> read_dns_config_value(const json::Value& value) {
  json::ValueSource source(value);
  return read_dns_config(source);
}

// Exact, case-sensitive key match; an unknown key gives nullopt and is skipped.
std::optional<ApplyRequestField> match_apply_request_field(std::string_view key) {
  if (key == "adapter") return ApplyRequestField::adapter;
  if (key == "ipv4") return ApplyRequestField::ipv4;
  if (key == "dns") return ApplyRequestField::dns;
  return std::nullopt;
}

namespace {

// Members may come in any order. Required fields are checked after the whole object, in the order
// adapter, ipv4, dns, so an empty object reports adapter.
Expected<ApplyRequest> read_request_object(Source& s) {
  std::optional<std::string> adapter;
  std::optional<Ipv4Config> ipv4;
  std::optional<DnsConfig> dns;
  auto members = json::read_members(s, match_apply_request_field, [&](ApplyRequestField field) {
    switch (field) {
      case ApplyRequestField::adapter:
        return json::read_member(s, adapter, "adapter", json::read_string);
      case ApplyRequestField::ipv4:
        return json::read_member(s, ipv4, "ipv4", read_ipv4_config);
      case ApplyRequestField::dns:
        return json::read_member(s, dns, "dns", read_dns_config);
    }
    return Expected<void>();
  });
  if (!members) return std::unexpected(members.error());
  if (!adapter) return std::unexpected(s.error(json::missing_field("adapter")));
  if (!ipv4) return std::unexpected(s.error(json::missing_field("ipv4")));
  if (!dns) return std::unexpected(s.error(json::missing_field("dns")));
  return ApplyRequest{std::move(*adapter), std::move(*ipv4), std::move(*dns)};
}

// The positional form has exactly three elements: adapter, IPv4 record and DNS record. A
// two-element array fails at the index 2 check with invalid length 2.
Expected<ApplyRequest> read_request_array(Source& s) {
  constexpr std::string_view kExpected = "struct ApplyRequest with 3 elements";
  if (auto n = json::required_element(s, 0, kExpected); !n) return std::unexpected(n.error());
  auto adapter = json::read_string(s);
  if (!adapter) return std::unexpected(adapter.error());
  if (auto n = json::required_element(s, 1, kExpected); !n) return std::unexpected(n.error());
  auto ipv4 = read_ipv4_config(s);
  if (!ipv4) return std::unexpected(ipv4.error());
  if (auto n = json::required_element(s, 2, kExpected); !n) return std::unexpected(n.error());
  auto dns = read_dns_config(s);
  if (!dns) return std::unexpected(dns.error());
  return ApplyRequest{std::move(*adapter), std::move(*ipv4), std::move(*dns)};
}

}  // namespace

// read_struct sends an object to read_request_object and an array to read_request_array. Any other
// kind, such as the string "Wi-Fi", is an invalid type expecting struct ApplyRequest.
Expected<ApplyRequest> read_apply_request(Source& source) {
  return json::read_struct(source, "struct ApplyRequest", read_request_object, read_request_array);
}

// Both read failures and trailing-text failures are wrapped as Json errors, keeping their line and
// column.
Result<ApplyRequest> read_apply_request(std::string_view text) {
  json::TextSource source(text);
  auto request = read_apply_request(source);
  if (!request) return fail(Json{std::move(request.error())});
  // finish runs only after a successful read, so a bad request reports its own error rather than
  // any trailing characters.
  if (auto end = source.finish(); !end) return fail(Json{std::move(end.error())});
  return std::move(*request);
}

// Writes mode first. For Static it always writes gateway, as null when absent, so that member
// appears in every static output.
void write_ipv4_config(json::Writer& w, const Ipv4Config& config) {
  w.key("ipv4");
  w.begin_object();
  w.key("mode");
  if (std::holds_alternative<Dhcp>(config)) {
    w.string("dhcp");
  } else {
    const auto& s = std::get<Static>(config);
    w.string("static");
    w.key("address");
    w.string(format_ipv4(s.address));
    w.key("prefix");
    w.unsigned_integer(s.prefix);
    w.key("gateway");
    if (s.gateway) {
      w.string(format_ipv4(*s.gateway));
    } else {
      w.null();
    }
  }
  w.end_object();
}

void write_dns_config(json::Writer& w, const DnsConfig& config) {
  w.key("dns");
  w.begin_object();
  w.key("mode");
  if (std::holds_alternative<Auto>(config)) {
    w.string("auto");
  } else {
    w.string("manual");
    w.key("servers");
    w.begin_array();
    for (const auto& server : std::get<Manual>(config).servers) w.string(format_ip(server));
    w.end_array();
  }
  w.end_object();
}

// Members are written in the fixed order adapter, ipv4, dns, whatever order they were read in.
std::string write_apply_request(const ApplyRequest& request) {
  json::Writer w;
  w.begin_object();
  w.key("adapter");
  w.string(request.adapter);
  write_ipv4_config(w, request.ipv4);
  write_dns_config(w, request.dns);
  w.end_object();
  return w.take();
}

namespace {

// Accepts the space and seven listed punctuation marks. Beyond those, it accepts any code point
// with the Unicode Alphabetic property or the decimal-digit, letter-number or other-number
// category. A combining mark such as U+0301 has none of these, so "e" followed by it is refused.
bool is_adapter_char(char32_t c) {
  switch (c) {
    case U' ':
    case U'-':
    case U'_':
    case U'.':
    case U':':
    case U'(':
    case U')':
    case U'#':
      return true;
    default:
      break;
  }
  const auto cp = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
  const auto category = u_charType(cp);
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER ||
         category == U_OTHER_NUMBER;
}

// The limit of 128 counts UTF-8 bytes, not characters. A leading '-' is refused, so the argument
// never starts with a dash. Code points are decoded one at a time; a decode failure or a refused
// character ends the check with false.
bool valid_adapter_name(std::string_view name) {
  if (name.empty() || name.size() > 128 || name.front() == '-') return false;
  // Blanks alone name no service; they would reach the network tool as one.
  if (name.find_first_not_of(' ') == std::string_view::npos) return false;
  std::size_t pos = 0;
  while (pos < name.size()) {
    const auto c = next_code_point(name, pos);
    if (!c || !is_adapter_char(*c)) return false;
  }
  return true;
}

bool is_host_address(const Ipv4& address) {
  const std::uint32_t value = address.to_u32();
  if (value == 0 || value == 0xFFFFFFFFu) return false;
  const auto first = address.octets[0];
  return first != 127 && !(first >= 224 && first <= 239);
}

// Sets the top prefix bits. For 24, 1 << 8 is 256, minus one is 0xFF, and the complement is
// 0xFFFFFF00, that is 255.255.255.0. Zero is handled apart because shifting a 32-bit value by 32
// is undefined, and 32 or more gives all ones.
std::uint32_t netmask(std::uint8_t prefix) {
  if (prefix == 0) return 0;
  return prefix >= 32 ? 0xFFFFFFFFu : ~((std::uint32_t{1} << (32 - prefix)) - 1);
}

}  // namespace

// Checks run in a fixed order and the first failure is returned. The order is the adapter name,
// then for Static the prefix range, host address and gateway, then for Manual the server count.
// Dhcp and Auto add no checks beyond the adapter.
Status validate_request(const ApplyRequest& request) {
  if (!valid_adapter_name(request.adapter)) {
    return invalid(fmt::format("nombre de adaptador no válido: {}", quoted(request.adapter)));
  }
  if (const auto* s = std::get_if<Static>(&request.ipv4)) {
    // The range is checked before netmask is called, so netmask only ever sees 1 to 32 here.
    if (s->prefix < 1 || s->prefix > 32) {
      return invalid(fmt::format("prefijo /{} fuera de rango (1-32)", s->prefix));
    }
    if (!is_host_address(s->address)) {
      return invalid(fmt::format("{} no es una dirección de host válida", format_ipv4(s->address)));
    }
    // The gateway is optional at this stage; plan_commands is what refuses a Static without one.
    if (s->gateway) {
      const std::uint32_t mask = netmask(s->prefix);
      if ((s->gateway->to_u32() & mask) != (s->address.to_u32() & mask)) {
        return invalid(fmt::format("la puerta de enlace {} no está en la subred {}/{}",
                                   format_ipv4(*s->gateway), format_ipv4(s->address), s->prefix));
      }
      // Reached only when the subnet matches, so a gateway equal to the address gets this message
      // rather than the subnet one.
      if (*s->gateway == s->address) {
        return invalid("la puerta de enlace no puede ser la propia IP");
      }
    }
  }
  if (const auto* m = std::get_if<Manual>(&request.dns)) {
    // Duplicates are not checked; four copies of one server pass.
    if (m->servers.empty()) return invalid("DNS manual sin servidores");
    if (m->servers.size() > 4) return invalid("máximo 4 servidores DNS");
  }
  return {};
}

// After validation, builds two commands for the network-setup tool from platform_tools: the IPv4
// one, then the DNS one. Nothing runs here.
Result<std::vector<CommandSpec>> plan_commands(const ApplyRequest& request) {
  if (auto valid = validate_request(request); !valid) return std::unexpected(valid.error());
  const std::string& tool = platform_tools().networksetup;
  std::vector<CommandSpec> plan;
  if (std::holds_alternative<Dhcp>(request.ipv4)) {
    plan.push_back(new_command(tool, {"-setdhcp", request.adapter}));
  } else {
    const auto& s = std::get<Static>(request.ipv4);
    // -setmanual is given the gateway as its last argument, so a Static without one is refused
    // here even though validate_request accepts it.
    if (!s.gateway) return invalid("en macOS una IP estática necesita puerta de enlace");
    plan.push_back(new_command(
        tool, {"-setmanual", request.adapter, format_ipv4(s.address),
               format_ipv4(Ipv4::from_u32(netmask(s.prefix))), format_ipv4(*s.gateway)}));
  }
  // For Auto, the literal argument Empty is sent; for Manual, each server is sent in stored order,
  // formatted by format_ip.
  std::vector<std::string> dns_args{"-setdnsservers", request.adapter};
  if (std::holds_alternative<Auto>(request.dns)) {
    dns_args.emplace_back("Empty");
  } else {
    for (const auto& server : std::get<Manual>(request.dns).servers) {
      dns_args.push_back(format_ip(server));
    }
  }
  plan.push_back(new_command(tool, std::move(dns_args)));
  return plan;
}

Status apply_request(const ApplyRequest& request) {
  auto plan = plan_commands(request);
  // A validation or planning error returns before any tool is resolved or any lock is taken.
  if (!plan) return std::unexpected(plan.error());
  // As root every tool is checked before the first one runs, so a refused
  // tool leaves the network as it was.
  for (auto& command : *plan) {
    auto program = root_tool_path(command.program);
    if (!program) return std::unexpected(program.error());
    command.program = std::move(*program);
  }
  // As root, one apply at a time, both of its commands: another one's would
  // leave the address of one request with the DNS servers of the other.
  std::optional<Fd> lock;
  // The lock is taken only when the effective user id is 0; other users run the commands without
  // it. The handle stays in "lock" until the function returns, across both commands.
  if (::geteuid() == 0) {
    const auto dir = open_run_dir(platform_tools().run_dir);
    if (!dir) return fail(Io{IoError::other(dir.error())});
    auto held = take_lock(*dir, kApplyLock, kApplyLockWait);
    if (!held) return fail(Io{IoError::other(held.error())});
    lock = std::move(*held);
  }
  // Commands run in plan order, IPv4 first. The first failure returns at once, so a failed IPv4
  // command leaves DNS untouched.
  for (const auto& command : *plan) {
    if (auto ran = run_command(command); !ran) return std::unexpected(ran.error());
  }
  return {};
}

}  // namespace netcore

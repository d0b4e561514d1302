// IPv4 and IPv6 addresses in their text forms: strict dotted-decimal IPv4,
// IPv6 read in every RFC 4291 form (no zone) and written canonically
// (RFC 5952, IPv4-mapped addresses as "::ffff:" and dotted decimal).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace netcore {

struct Ipv4 {
  std::array<std::uint8_t, 4> octets{};

  static Ipv4 from_u32(std::uint32_t value);
  std::uint32_t to_u32() const;
  bool operator==(const Ipv4&) const = default;
};

struct Ipv6 {
  std::array<std::uint8_t, 16> bytes{};
  bool operator==(const Ipv6&) const = default;
};

using IpAddr = std::variant<Ipv4, Ipv6>;

// Four decimal numbers 0-255 joined by dots, no leading zeros, nothing else.
std::optional<Ipv4> parse_ipv4(std::string_view text);
std::string format_ipv4(const Ipv4& address);

std::optional<Ipv6> parse_ipv6(std::string_view text);
std::string format_ipv6(const Ipv6& address);

// IPv4 when the text has that form, else IPv6.
std::optional<IpAddr> parse_ip(std::string_view text);
std::string format_ip(const IpAddr& address);

}  // namespace netcore

/*
 * Converts IPv4 and IPv6 addresses between text and bytes. IPv6 parsing splits at a single "::",
 * reads each side into 16-bit groups with `parse_groups`, and zero-fills the gap to eight groups.
 * Formatting writes lower-case hex groups and compresses the longest zero run. `parse_ip` tries
 * IPv4 before IPv6, and `format_ip` dispatches on which alternative the variant holds.
 */
#include "netcore/address.hpp"

#include <fmt/format.h>

#include <vector>

namespace netcore {

// The most significant byte comes first: 0xC0A80114 gives 192.168.1.20.
Ipv4 Ipv4::from_u32(std::uint32_t value) {
  return Ipv4{{static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
               static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)}};
}

std::uint32_t Ipv4::to_u32() const {
  return (std::uint32_t{octets[0]} << 24) | (std::uint32_t{octets[1]} << 16) |
         (std::uint32_t{octets[2]} << 8) | std::uint32_t{octets[3]};
}

std::optional<Ipv4> parse_ipv4(std::string_view text) {
  if (text.size() > 15) return std::nullopt;
  Ipv4 address;
  std::size_t pos = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
    const std::size_t start = pos;
    unsigned value = 0;
    // Capping each part at three digits keeps the value at most 999, so it cannot overflow. In
    // "1234.0.0.0" the fourth digit is then found where a dot is expected, and the parse fails.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3) {
      value = value * 10 + static_cast<unsigned>(text[pos] - '0');
      ++pos;
    }
    const std::size_t digits = pos - start;
    if (digits == 0 || value > 255) return std::nullopt;
    // "0" is accepted, but "01" or "00" is refused.
    if (digits > 1 && text[start] == '0') return std::nullopt;
    address.octets[static_cast<std::size_t>(part)] = static_cast<std::uint8_t>(value);
  }
  if (pos != text.size()) return std::nullopt;
  return address;
}

std::string format_ipv4(const Ipv4& a) {
  return fmt::format("{}.{}.{}.{}", a.octets[0], a.octets[1], a.octets[2], a.octets[3]);
}

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses groups separated by ':' (no "::" inside); the last part may be a
// dotted IPv4 address when `allow_ipv4` is set, counting as two groups.
std::optional<std::vector<std::uint16_t>> parse_groups(std::string_view text, bool allow_ipv4) {
  std::vector<std::uint16_t> groups;
  // An empty side of "::" gives zero groups, so "::1" and "1::" parse.
  if (text.empty()) return groups;
  std::size_t pos = 0;
  while (true) {
    const std::size_t end = text.find(':', pos);
    const std::string_view part = text.substr(pos, end == std::string_view::npos ? end : end - pos);
    if (end == std::string_view::npos && allow_ipv4 && part.find('.') != std::string_view::npos) {
      const auto v4 = parse_ipv4(part);
      if (!v4) return std::nullopt;
      groups.push_back(static_cast<std::uint16_t>((v4->octets[0] << 8) | v4->octets[1]));
      groups.push_back(static_cast<std::uint16_t>((v4->octets[2] << 8) | v4->octets[3]));
      return groups;
    }
    // An empty part comes from a stray colon. For example, "1:::2" leaves ":2" on the right, whose
    // first part is empty.
    if (part.empty() || part.size() > 4) return std::nullopt;
    unsigned value = 0;
    for (const char c : part) {
      const int d = hex_digit(c);
      if (d < 0) return std::nullopt;
      value = value * 16 + static_cast<unsigned>(d);
    }
    groups.push_back(static_cast<std::uint16_t>(value));
    if (end == std::string_view::npos) return groups;
    pos = end + 1;
  }
}

}  // namespace

std::optional<Ipv6> parse_ipv6(std::string_view text) {
  std::vector<std::uint16_t> head;
  std::vector<std::uint16_t> tail;
  bool compressed = false;
  const auto gap = text.find("::");
  if (gap == std::string_view::npos) {
    auto groups = parse_groups(text, true);
    if (!groups || groups->size() != 8) return std::nullopt;
    head = std::move(*groups);
  } else {
    compressed = true;
    const std::string_view left = text.substr(0, gap);
    const std::string_view right = text.substr(gap + 2);
    // Only one "::" may appear. ":::" also fails, through the empty part of its right side ":".
    if (right.find("::") != std::string_view::npos) return std::nullopt;
    auto l = parse_groups(left, false);
    auto r = parse_groups(right, true);
    if (!l || !r) return std::nullopt;
    // "::" stands for at least one group of zeros.
    if (l->size() + r->size() > 7) return std::nullopt;
    head = std::move(*l);
    tail = std::move(*r);
  }
  std::vector<std::uint16_t> groups = head;
  if (compressed) {
    // "fe80::1" has head [fe80] and tail [1], so the head is zero-filled to seven groups and then
    // 1 is appended.
    groups.resize(8 - tail.size(), 0);
    groups.insert(groups.end(), tail.begin(), tail.end());
  }
  Ipv6 address;
  for (std::size_t i = 0; i < 8; ++i) {
    address.bytes[2 * i] = static_cast<std::uint8_t>(groups[i] >> 8);
    address.bytes[2 * i + 1] = static_cast<std::uint8_t>(groups[i]);
  }
  return address;
}

std::string format_ipv6(const Ipv6& address) {
  std::array<std::uint16_t, 8> groups{};
  for (std::size_t i = 0; i < 8; ++i) {
    groups[i] = static_cast<std::uint16_t>((address.bytes[2 * i] << 8) | address.bytes[2 * i + 1]);
  }
  const bool mapped = groups[0] == 0 && groups[1] == 0 && groups[2] == 0 && groups[3] == 0 &&
                      groups[4] == 0 && groups[5] == 0xffff;
  if (mapped) {
    return fmt::format("::ffff:{}.{}.{}.{}", address.bytes[12], address.bytes[13],
                       address.bytes[14], address.bytes[15]);
  }
  // The first of the longest runs of two or more zero groups becomes "::".
  std::size_t best_start = 8;
  // A starting length of 1 means only runs of two or more zeros compress, and the strict ">" keeps
  // the first of equal runs. For example, 1:0:0:2:0:0:3:4 becomes "1::2:0:0:3:4".
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && groups[j] == 0) ++j;
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j;
  }
  std::string out;
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == best_start) {
      out += "::";
      // The loop's own increment steps past the last zero of the run.
      i += best_length - 1;
      continue;
    }
    // No separator is added after "::". A single zero group is written as "0".
    if (!out.empty() && out.back() != ':') out += ':';
    out += fmt::format("{:x}", groups[i]);
  }
  return out;
}

std::optional<IpAddr> parse_ip(std::string_view text) {
  // Text that reads as IPv4 comes back as `Ipv4`, never as IPv6.
  if (auto v4 = parse_ipv4(text)) return IpAddr(*v4);
  if (auto v6 = parse_ipv6(text)) return IpAddr(*v6);
  return std::nullopt;
}

std::string format_ip(const IpAddr& address) {
  if (const auto* v4 = std::get_if<Ipv4>(&address)) return format_ipv4(*v4);
  return format_ipv6(std::get<Ipv6>(address));
}

}  // namespace netcore

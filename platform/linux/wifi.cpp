/*
 * Turns the attributes of one nl80211 interface message into a WirelessInterface, picks the joined
 * network among such interfaces, and writes it as the summary line. parse_nl80211_interface feeds
 * joined_ssid, whose result feeds summary_text; none of them keeps state between calls.
 */
#include "platform/linux/wifi.hpp"

#include <linux/netlink.h>
#include <linux/nl80211.h>

#include <algorithm>
#include <cstring>

namespace standins {
namespace {

// IEEE 802.11's bound on a network name.
constexpr std::size_t kMaxSsid = 32;

// Copies rather than casts because a payload has no alignment guarantee; the value is read in host
// byte order. Callers check first that the payload is exactly four bytes.
std::uint32_t read_u32(std::span<const std::uint8_t> bytes) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data(), sizeof value);
  return value;
}

}  // namespace

std::optional<WirelessInterface> parse_nl80211_interface(std::span<const std::uint8_t> attributes) {
  WirelessInterface interface;
  bool has_index = false;
  while (!attributes.empty()) {
    if (attributes.size() < NLA_HDRLEN) return std::nullopt;
    nlattr header{};
    std::memcpy(&header, attributes.data(), sizeof header);
    // A length below the header's would leave the loop in place forever; one beyond the remaining
    // bytes means a truncated message.
    if (header.nla_len < NLA_HDRLEN || header.nla_len > attributes.size()) return std::nullopt;
    const auto payload = attributes.subspan(NLA_HDRLEN, header.nla_len - NLA_HDRLEN);
    // The mask drops the nested and byte-order flag bits, so a flagged attribute is still
    // recognized; a repeated attribute overwrites the earlier value.
    switch (header.nla_type & NLA_TYPE_MASK) {
      case NL80211_ATTR_IFINDEX:
        if (payload.size() != sizeof(std::uint32_t)) return std::nullopt;
        interface.index = read_u32(payload);
        has_index = true;
        break;
      case NL80211_ATTR_IFTYPE:
        if (payload.size() != sizeof(std::uint32_t)) return std::nullopt;
        interface.type = read_u32(payload);
        break;
      case NL80211_ATTR_SSID:
        // Any bytes up to 32 are kept as they are, and an empty name still counts as a name.
        if (payload.size() > kMaxSsid) return std::nullopt;
        interface.ssid.emplace(payload.begin(), payload.end());
        break;
      default:
        break;
    }
    // The last attribute may go without its padding.
    attributes =
        attributes.subspan(std::min<std::size_t>(NLA_ALIGN(header.nla_len), attributes.size()));
  }
  // Index 0 is refused like a missing index; a missing type simply stays 0.
  if (!has_index || interface.index == 0) return std::nullopt;
  return interface;
}

std::optional<std::string> joined_ssid(std::span<const WirelessInterface> interfaces) {
  const WirelessInterface* joined = nullptr;
  for (const auto& interface : interfaces) {
    // An access point or a mesh point serves a network; only a client joins one.
    if (interface.type != NL80211_IFTYPE_STATION && interface.type != NL80211_IFTYPE_P2P_CLIENT) {
      continue;
    }
    if (!interface.ssid) continue;
    // Strict < keeps the first of equal indexes, and an empty name counts as joined.
    if (joined == nullptr || interface.index < joined->index) joined = &interface;
  }
  if (joined == nullptr) return std::nullopt;
  return joined->ssid;
}

std::string summary_text(const std::optional<std::string>& ssid) {
  if (!ssid || ssid->empty()) return {};
  constexpr std::string_view kHex = "0123456789abcdef";
  std::string out = "SSID : ";
  for (const char c : *ssid) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass unchanged; only the C0 controls and DEL are rewritten.
    if (byte < 0x20 || byte == 0x7f) {
      out += "\\x";
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xf]);
    } else {
      out.push_back(c);
    }
  }
  out.push_back('\n');
  return out;
}

}  // namespace standins

// The joined Wi-Fi network as the kernel's nl80211 interface tells it, and the
// interface-summary line that carries it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace standins {

// One wireless network interface as an nl80211 interface message describes it.
struct WirelessInterface {
  std::uint32_t index = 0;
  std::uint32_t type = 0;  // enum nl80211_iftype
  // The network the interface has joined or serves; none when there is none.
  std::optional<std::string> ssid;

  bool operator==(const WirelessInterface&) const = default;
};

// The interface in the attributes of one nl80211 interface message (the bytes
// after its generic netlink header). None when the message names no network
// interface (a P2P device has none) or its attributes are malformed.
std::optional<WirelessInterface> parse_nl80211_interface(std::span<const std::uint8_t> attributes);

// The network joined by the interface of the lowest index among those that
// are clients of a network and have joined one; none when no interface has.
std::optional<std::string> joined_ssid(std::span<const WirelessInterface> interfaces);

// "SSID : NAME" and a line feed, or nothing for no name or an empty one.
// Control characters are written as \xHH so the name stays on its line.
std::string summary_text(const std::optional<std::string>& ssid);

}  // namespace standins

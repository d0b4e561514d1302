/*
 * Tests the nl80211 parsing, the choice of the joined network and the summary line, building
 * attribute streams by hand in the layout the kernel writes. Small builders make single attributes
 * and whole station messages, and each test walks a table of named cases so a failure reports
 * which case broke.
 */
#include "platform/linux/wifi.hpp"

#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <linux/nl80211.h>

#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace standins {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One netlink attribute as the kernel writes it: length, type, payload, and
// padding to four bytes unless `padded` is false.
Bytes attribute(std::uint16_t type, std::string_view payload, bool padded = true) {
  // Example: a three-byte payload gives length 7, and that is written into the header even when
  // the buffer is padded to 8.
  const auto length = static_cast<std::uint16_t>(NLA_HDRLEN + payload.size());
  // The buffer is zero-filled, so the padding bytes are zeros; unpadded, it ends right after the
  // payload.
  Bytes out(padded ? NLA_ALIGN(length) : length, 0);
  // Length, then type, each two bytes in host order, as the nlattr header holds them.
  std::memcpy(out.data(), &length, sizeof length);
  std::memcpy(out.data() + sizeof length, &type, sizeof type);
  std::memcpy(out.data() + NLA_HDRLEN, payload.data(), payload.size());
  return out;
}

Bytes u32(std::uint16_t type, std::uint32_t value) {
  // The payload is the value's own four bytes in host order, matching what the parser reads back.
  return attribute(type, std::string_view(reinterpret_cast<const char*>(&value), sizeof value));
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// What the kernel sends for a station interface, around the attributes under test.
Bytes station(std::initializer_list<Bytes> middle) {
  // Attributes the parser ignores surround the ones under test, so every station case also checks
  // that unknown attributes are skipped; the prefix always supplies index 3 and the station type.
  Bytes out = join({u32(NL80211_ATTR_WIPHY, 0), u32(NL80211_ATTR_IFINDEX, 3),
                    attribute(NL80211_ATTR_IFNAME, std::string_view("wlp2s0\0", 7)),
                    u32(NL80211_ATTR_IFTYPE, NL80211_IFTYPE_STATION),
                    attribute(NL80211_ATTR_WDEV, std::string_view("\1\0\0\0\0\0\0\0", 8)),
                    attribute(NL80211_ATTR_MAC, "\x0a\x1b\x2c\x3d\x4e\x5f")});
  for (const auto& part : middle) out.insert(out.end(), part.begin(), part.end());
  // A trailing generation attribute means the tested attributes are never the last.
  return join({out, u32(NL80211_ATTR_GENERATION, 7)});
}

TEST(Nl80211Interface, IndexTypeAndNetworkOfOneMessage) {
  struct Case {
    const char* what;
    Bytes message;
    std::optional<WirelessInterface> expected;
  };
  // A name with multibyte bytes and a backslash, expected back byte for byte.
  const std::string_view cafe = "Caf\xc3\xa9 \\ Wi-Fi";
  // The length is given because the literal holds a NUL, which would otherwise end the view.
  const std::string_view odd_bytes("\xff\0\n", 3);
  // Bytes(8, 0) is eight zero bytes, a header whose length is 0, while Bytes{8, 0} is just the two
  // bytes 8 and 0, half a header.
  const Case cases[] = {
      {"joined", station({attribute(NL80211_ATTR_SSID, cafe)}),
       WirelessInterface{3, NL80211_IFTYPE_STATION, std::string(cafe)}},
      {"not joined", station({}), WirelessInterface{3, NL80211_IFTYPE_STATION, std::nullopt}},
      {"a name is bytes, kept as they are", station({attribute(NL80211_ATTR_SSID, odd_bytes)}),
       WirelessInterface{3, NL80211_IFTYPE_STATION, std::string(odd_bytes)}},
      {"an empty name is a name", station({attribute(NL80211_ATTR_SSID, "")}),
       WirelessInterface{3, NL80211_IFTYPE_STATION, std::string()}},
      {"the longest name", station({attribute(NL80211_ATTR_SSID, std::string(32, 'n'))}),
       WirelessInterface{3, NL80211_IFTYPE_STATION, std::string(32, 'n')}},
      {"the last attribute without its padding",
       join({u32(NL80211_ATTR_IFINDEX, 9), attribute(NL80211_ATTR_SSID, "abc", false)}),
       WirelessInterface{9, 0, "abc"}},
      {"flags in the type are not part of it",
       join({u32(NL80211_ATTR_IFINDEX | NLA_F_NET_BYTEORDER, 4),
             attribute(NL80211_ATTR_SSID | NLA_F_NESTED, "x")}),
       WirelessInterface{4, 0, "x"}},
      // A P2P device has no network interface.
      {"no interface index",
       join({u32(NL80211_ATTR_IFTYPE, NL80211_IFTYPE_P2P_DEVICE),
             attribute(NL80211_ATTR_SSID, "p")}),
       std::nullopt},
      {"interface index 0", join({u32(NL80211_ATTR_IFINDEX, 0)}), std::nullopt},
      {"nothing", {}, std::nullopt},
      {"a name past 32 bytes", station({attribute(NL80211_ATTR_SSID, std::string(33, 'n'))}),
       std::nullopt},
      {"an index of two bytes", attribute(NL80211_ATTR_IFINDEX, "\3\0"), std::nullopt},
      {"a type of eight bytes",
       join({u32(NL80211_ATTR_IFINDEX, 3), attribute(NL80211_ATTR_IFTYPE, "\2\0\0\0\0\0\0\0")}),
       std::nullopt},
      {"an attribute longer than the message",
       [] {
         // The SSID attribute and the trailing generation attribute take 8 bytes each. Cutting 9
         // drops the generation attribute and one byte of the SSID, whose header then claims 8
         // bytes of the 7 left.
         Bytes bytes = station({attribute(NL80211_ATTR_SSID, "Casa")});
         bytes.resize(bytes.size() - 9);
         return bytes;
       }(),
       std::nullopt},
      // A length below the header's would never move on.
      {"an attribute of length 0", join({u32(NL80211_ATTR_IFINDEX, 3), Bytes(8, 0)}), std::nullopt},
      {"half a header at the end", join({u32(NL80211_ATTR_IFINDEX, 3), Bytes{8, 0}}), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_nl80211_interface(c.message), c.expected) << c.what;
  }
}

TEST(JoinedSsid, NetworkOfTheLowestJoinedClient) {
  constexpr auto kStation = NL80211_IFTYPE_STATION;
  struct Case {
    const char* what;
    std::vector<WirelessInterface> interfaces;
    std::optional<std::string> expected;
  };
  // In each case with two interfaces the expected one comes second, so picking the first listed
  // would fail.
  const Case cases[] = {
      {"no wireless interface", {}, std::nullopt},
      {"one joined station", {{3, kStation, "Casa"}}, "Casa"},
      {"one station, not joined", {{3, kStation, std::nullopt}}, std::nullopt},
      {"lowest index wins, whatever the order",
       {{7, kStation, "Segunda"}, {4, kStation, "Primera"}},
       "Primera"},
      {"a station not joined gives way to one that is",
       {{2, kStation, std::nullopt}, {5, kStation, "Oficina"}},
       "Oficina"},
      {"the network an access point serves is not joined",
       {{2, NL80211_IFTYPE_AP, "Hotspot"}, {5, kStation, "Oficina"}},
       "Oficina"},
      {"nor is a mesh or an ad-hoc network",
       {{2, NL80211_IFTYPE_MESH_POINT, "Malla"}, {3, NL80211_IFTYPE_ADHOC, "Adhoc"}},
       std::nullopt},
      {"a P2P client joins its group", {{6, NL80211_IFTYPE_P2P_CLIENT, "DIRECT-ab"}}, "DIRECT-ab"},
      {"a monitor joins nothing", {{2, NL80211_IFTYPE_MONITOR, std::nullopt}}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(joined_ssid(c.interfaces), c.expected) << c.what;
  }
}

TEST(Summary, OneSsidLineOrNone) {
  // Plain text and bytes from 0x80 up pass through unchanged.
  EXPECT_EQ(summary_text("Casa"), "SSID : Casa\n");
  EXPECT_EQ(summary_text("Caf\xc3\xa9 \\ Wi-Fi"), "SSID : Caf\xc3\xa9 \\ Wi-Fi\n");
  // A line feed, 0x0a, becomes \x0a (high nibble 0, low nibble a), and DEL becomes \x7f, so
  // everything stays on one line.
  EXPECT_EQ(summary_text("two\nlines\x7f"), "SSID : two\\x0alines\\x7f\n");
  // Built with an explicit length so the leading NUL is part of the name.
  EXPECT_EQ(summary_text(std::string("\0\x1f", 2)), "SSID : \\x00\\x1f\n");
  // An empty name and no name both give no line at all.
  EXPECT_EQ(summary_text(""), "");
  EXPECT_EQ(summary_text(std::nullopt), "");
}

}  // namespace
}  // namespace standins

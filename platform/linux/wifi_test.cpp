#include "platform/linux/wifi.hpp"

#include <gtest/gtest.h>

namespace standins {
namespace {

constexpr std::string_view kIwConnected = R"(Connected to 0a:1b:2c:3d:4e:5f (on wlp2s0)
	SSID: Café\x20Wi-Fi\x5c2\xe2\x98\x95
	freq: 5180
	RX: 1843291 bytes (10921 packets)
	TX: 281921 bytes (1720 packets)
	signal: -52 dBm
	rx bitrate: 866.7 MBit/s VHT-MCS 9 80MHz short GI VHT-NSS 2
	tx bitrate: 780.0 MBit/s VHT-MCS 8 80MHz short GI VHT-NSS 2

	bss flags:	short-slot-time
	dtim period:	1
	beacon int:	100
)";

TEST(IwLink, SsidOfAConnectedLinkWithEscapesUndone) {
  EXPECT_EQ(parse_iw_link(kIwConnected), "Café Wi-Fi\\2\xe2\x98\x95");
  EXPECT_EQ(
      parse_iw_link("Connected to 0a:1b:2c:3d:4e:5f (on wlan0)\r\n\tSSID: \\x20edge\\x20\r\n"),
      " edge ");
  // A malformed escape stays as it stands.
  EXPECT_EQ(parse_iw_link("Connected to x (on wlan0)\n\tSSID: a\\xZZ\\x4\n"), "a\\xZZ\\x4");
  EXPECT_EQ(parse_iw_link("Not connected.\n"), std::nullopt);
  EXPECT_EQ(parse_iw_link(""), std::nullopt);
  // Only a connected link's lines count.
  EXPECT_EQ(parse_iw_link("Not connected.\n\tSSID: stale\n"), std::nullopt);
}

TEST(NmcliWifi, FirstActiveNetworkWithEscapesUndone) {
  constexpr std::string_view listing =
      "no:Vecinos\n"
      "yes:Oficina\\: planta 2 \\\\ norte\n"
      "yes:Second\n"
      "no:\n";
  EXPECT_EQ(parse_nmcli_wifi(listing), "Oficina: planta 2 \\ norte");
  EXPECT_EQ(parse_nmcli_wifi("no:A\nno:B\n"), std::nullopt);
  EXPECT_EQ(parse_nmcli_wifi(""), std::nullopt);
  EXPECT_EQ(parse_nmcli_wifi("yes:\n"), "");
  EXPECT_TRUE(nmcli_says_running("running\n"));
  EXPECT_FALSE(nmcli_says_running("starting\n"));
  EXPECT_FALSE(nmcli_says_running(""));
}

TEST(Summary, OneSsidLineOrNone) {
  EXPECT_EQ(summary_text("Casa"), "SSID : Casa\n");
  EXPECT_EQ(summary_text("two\nlines\x7f"), "SSID : two\\x0alines\\x7f\n");
  EXPECT_EQ(summary_text(""), "");
  EXPECT_EQ(summary_text(std::nullopt), "");
}

}  // namespace
}  // namespace standins

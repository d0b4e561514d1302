/*
 * Tests the adapter listing from its pure parts up to the live query. Most tests are tables of
 * cases run in a loop, and each failure is tagged with its case label or input. The pure tests
 * cover the parsing of hardware-port text, the kind rules, the join of ports with interfaces, the
 * sort order and mask prefix lengths. The `EnumerateAdapters` fixture points the network-setup
 * tool at a fake one for one test at a time, so `enumerate_adapters` runs against controlled
 * output.
 */
#include "netcore/adapters.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "netcore/testing/fake_tool.hpp"
#include "netcore/tools.hpp"

namespace netcore {
namespace {

using Ports = std::vector<HardwarePort>;

// A block is kept only once its port, device and address lines have all been seen, in any order.
// For example, in "an address line with a value missing clears both", A's address line comes
// before any device and clears A. The next address line comes after en0 but with no port, and
// clears that too. Only en1 then B then z completes a block, giving {"B","en1"}.
TEST(HardwarePortListing, ParsesBlocksByTheirThreeLines) {
  struct Case {
    const char* what;
    std::string_view text;
    Ports ports;
  };
  // Only "\n" ends a line. A "\r" just before it is trimmed, but a lone "\r" stays inside the
  // value, which is why "A\rDevice: en0" becomes a port name.
  const Case cases[] = {
      {"two blocks",
       "\nHardware Port: Ethernet\nDevice: en0\nEthernet Address: 0a:1b:2c:3d:4e:5f\n\n"
       "Hardware Port: Wi-Fi\nDevice: en1\nEthernet Address: 00:00:00:00:00:01\n\n"
       "VLAN Configurations\n===================\n",
       {{"Ethernet", "en0"}, {"Wi-Fi", "en1"}}},
      {"carriage returns before line feeds",
       "Hardware Port: Ethernet\r\nDevice: en0\r\nEthernet Address: x\r\n"
       "Hardware Port: Wi-Fi\r\nDevice: en1\r\nEthernet Address: y",
       {{"Ethernet", "en0"}, {"Wi-Fi", "en1"}}},
      {"trimmed after the prefix, inner blanks kept",
       "Hardware Port: \t Thunderbolt Bridge  \nDevice:  bridge0 \nEthernet Address: x\n",
       {{"Thunderbolt Bridge", "bridge0"}}},
      {"prefixes only at the start, case and blank included",
       "  Hardware Port: Indented\nhardware port: lower\nHardware Port:NoBlank\n"
       "Hardware Port: Real\n Device: en9\nDevice: en0\nEthernet Address: x\n",
       {{"Real", "en0"}}},
      {"a block without its address line is replaced by the next",
       "Hardware Port: Lost\nDevice: en5\nHardware Port: Kept\nDevice: en6\nEthernet Address: x\n",
       {{"Kept", "en6"}}},
      {"an address line with a value missing clears both",
       "Hardware Port: A\nEthernet Address: x\nDevice: en0\nEthernet Address: y\n"
       "Device: en1\nHardware Port: B\nEthernet Address: z\n",
       {{"B", "en1"}}},
      {"the last block without its address line", "Hardware Port: A\nDevice: en0\n", {}},
      {"an empty port name", "Hardware Port: \nDevice: en0\nEthernet Address: x", {{"", "en0"}}},
      {"a carriage return alone does not end a line",
       "Hardware Port: A\rDevice: en0\nDevice: en1\nEthernet Address: x\n",
       {{"A\rDevice: en0", "en1"}}},
      {"empty text", "", {}},
  };
  // `EXPECT_EQ` on whole vectors relies on the defaulted `operator==` of `HardwarePort`.
  for (const auto& c : cases) {
    EXPECT_EQ(parse_hardware_ports(c.text), c.ports) << c.what;
  }
}

// Configured types match case-sensitively, so "ethernet" in lower case and the empty text both
// fall to virtual_, as "PPP" and "Virtual" do. "Bridge", "Modem" and "Loopback" are other.
TEST(AdapterKindRules, ConfiguredTypeFirstThenLinkLayerType) {
  const std::pair<const char*, AdapterKind> configured[] = {
      {"Ethernet", AdapterKind::ethernet}, {"IEEE80211", AdapterKind::wifi},
      {"PPP", AdapterKind::virtual_},      {"Bridge", AdapterKind::other},
      {"Modem", AdapterKind::other},       {"Loopback", AdapterKind::other},
      {"Virtual", AdapterKind::virtual_},  {"ethernet", AdapterKind::virtual_},
      {"", AdapterKind::virtual_},
  };
  for (const auto& [text, kind] : configured) {
    EXPECT_EQ(kind_of_configured_type(text), kind) << text;
  }
  // Link type 6 gives ethernet, 71 gives wifi, and 23 or no type at all gives virtual. Any other
  // number, 0 and 24 included, gives other.
  const std::pair<std::optional<std::uint8_t>, AdapterKind> link[] = {
      {6, AdapterKind::ethernet},  {71, AdapterKind::wifi},
      {23, AdapterKind::virtual_}, {std::nullopt, AdapterKind::virtual_},
      {24, AdapterKind::other},    {0, AdapterKind::other},
  };
  for (const auto& [type, kind] : link) {
    EXPECT_EQ(kind_of_link_type(type), kind) << (type ? int(*type) : -1);
  }

  // A configured type wins over the link type: link type 6 alone gives ethernet until "IEEE80211"
  // is set, which gives wifi.
  SystemInterface interface { .name = "en0", .link_type = 6 };
  EXPECT_EQ(interface_kind(interface), AdapterKind::ethernet);
  interface.configured_type = "IEEE80211";
  EXPECT_EQ(interface_kind(interface), AdapterKind::wifi);
}

TEST(AdapterKindRules, JsonTexts) {
  EXPECT_EQ(adapter_kind_text(AdapterKind::ethernet), "ethernet");
  EXPECT_EQ(adapter_kind_text(AdapterKind::wifi), "wifi");
  EXPECT_EQ(adapter_kind_text(AdapterKind::virtual_), "virtual");
  EXPECT_EQ(adapter_kind_text(AdapterKind::other), "other");
}

// Both helpers dereference the parse result unchecked, so they are only for literals that parse.
Ipv4 v4(std::string_view text) {
  return *parse_ipv4(text);
}
Ipv6 v6(std::string_view text) {
  return *parse_ipv6(text);
}

// Traced result: lo0 is dropped though a port names it, and en0 takes the first port, "Ethernet",
// not "Ethernet 2". en7 has no port and "en9" has no interface, so neither appears. utun0, with no
// types, is virtual and up. The output follows interface order: en0, en1, utun0.
TEST(JoinAdapters, BuildsEachNamedInterfaceFromItsFirstPort) {
  SystemInterface en0{
      .name = "en0",
      .flags = 1 | 2,
      .link_type = 6,
      .link_address = std::array<std::uint8_t, 6>{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F},
      .ipv4 = {{v4("192.168.1.20"), 24}, {v4("10.0.0.5"), 0}},
      .ipv4_gateways = {v4("192.168.1.1"), v4("192.168.1.254")},
      .dns_servers = {v4("192.168.1.1"), v6("2606:4700:0:0:0:0:0:1111")},
  };
  SystemInterface lo0{.name = "lo0", .flags = 1 | 8, .link_type = 24};
  SystemInterface en1{.name = "en1", .flags = 0, .configured_type = "IEEE80211"};
  SystemInterface utun0{.name = "utun0", .flags = 1};
  SystemInterface unnamed{.name = "en7", .flags = 1, .link_type = 6};
  const Ports ports = {{"Loopback", "lo0"},   {"Wi-Fi", "en1"}, {"Ethernet", "en0"},
                       {"Ethernet 2", "en0"}, {"", "utun0"},    {"Gone", "en9"}};

  const auto adapters = join_adapters(ports, {lo0, en0, en1, unnamed, utun0});
  const std::vector<Adapter> expected = {
      {.name = "Ethernet",
       .displayName = "Ethernet",
       .mac = "0a:1b:2c:3d:4e:5f",
       .kind = AdapterKind::ethernet,
       .up = true,
       .ipv4 = {"192.168.1.20/24", "10.0.0.5/0"},
       .gateway = "192.168.1.1",
       .dns = {"192.168.1.1", "2606:4700::1111"}},
      {.name = "Wi-Fi", .displayName = "Wi-Fi", .kind = AdapterKind::wifi, .up = false},
      {.name = "", .displayName = "", .kind = AdapterKind::virtual_, .up = true},
  };
  EXPECT_EQ(adapters, expected);
}

// Builds an adapter with both names equal and no addresses, so only up, kind and name drive the
// order.
Adapter adapter(std::string name, bool up = true, AdapterKind kind = AdapterKind::ethernet) {
  return Adapter{.name = name, .displayName = name, .kind = kind, .up = up};
}

std::vector<std::string> names(const std::vector<Adapter>& adapters) {
  std::vector<std::string> out;
  for (const auto& a : adapters) out.push_back(a.name);
  return out;
}

// Traced cases: "Wi-Fi" sorts before "WiFi" because '-' is below 'f'. "ΑΣ" lower-cases to "ας",
// and final sigma U+03C2 is below σ U+03C3. "Ébano" goes last because é is U+00E9, above 'z'.
TEST(AdapterOrder, UpFirstVirtualLastThenLowerCasedNames) {
  struct Case {
    const char* what;
    std::vector<Adapter> input;
    std::vector<std::string> sorted;
  };
  const Case cases[] = {
      {"down after up whatever the names",
       {adapter("A", false), adapter("Z"), adapter("B", false, AdapterKind::virtual_)},
       {"Z", "A", "B"}},
      {"virtual last among adapters alike in being up",
       {adapter("A", true, AdapterKind::virtual_), adapter("Z", true, AdapterKind::other),
        adapter("M", true, AdapterKind::wifi)},
       {"M", "Z", "A"}},
      {"a prefix first, hyphen before letters",
       {adapter("WiFi"), adapter("ethernet 2"), adapter("Wi-Fi"), adapter("Ethernet")},
       {"Ethernet", "ethernet 2", "Wi-Fi", "WiFi"}},
      {"names alike but for case keep their order",
       {adapter("wi-fi"), adapter("WI-FI"), adapter("Wi-Fi")},
       {"wi-fi", "WI-FI", "Wi-Fi"}},
      {"final sigma: ΑΣ lower-cases to ας, before ασ",
       {adapter("ασ"), adapter("ΑΣ")},
       {"ΑΣ", "ασ"}},
      {"code points, not the C locale's collation, past ASCII",
       {adapter("Ébano"), adapter("zeta"), adapter("eta")},
       {"eta", "zeta", "Ébano"}},
  };
  for (const auto& c : cases) {
    auto adapters = c.input;
    sort_adapters(adapters);
    EXPECT_EQ(names(adapters), c.sorted) << c.what;
  }
  // Names equal after lower-casing compare neither way, which is what lets the stable sort keep
  // their input order.
  EXPECT_FALSE(adapter_order(adapter("Wi-Fi"), adapter("wi-fi")));
  EXPECT_FALSE(adapter_order(adapter("wi-fi"), adapter("Wi-Fi")));
}

TEST(PrefixLength, OneRunOfLeadingOnes) {
  struct Case {
    std::array<std::uint8_t, 4> mask;
    std::optional<std::uint8_t> prefix;
  };
  const Case cases[] = {
      {{255, 255, 255, 0}, 24},
      {{255, 255, 254, 0}, 23},
      {{255, 255, 255, 255}, 32},
      {{0, 0, 0, 0}, 0},
      {{128, 0, 0, 0}, 1},
      {{255, 0, 255, 0}, std::nullopt},
      {{255, 253, 0, 0}, std::nullopt},
      {{0, 0, 0, 1}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(prefix_length(c.mask.data(), c.mask.size()), c.prefix)
        << int(c.mask[0]) << "." << int(c.mask[1]) << "." << int(c.mask[2]) << "."
        << int(c.mask[3]);
  }
  // The size argument lets the same function read 16-byte IPv6 masks: eight 0xff bytes and eight
  // zero bytes give 64.
  const std::array<std::uint8_t, 16> v6_64{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  EXPECT_EQ(prefix_length(v6_64.data(), v6_64.size()), 64);
}

// Runs the listing with the network-setup tool replaced, then puts the table back.
class EnumerateAdapters : public ::testing::Test {
 protected:
  // Redirects the tool only for the life of this fixture's `tools_`.
  void use_networksetup(std::string path) { tools_.networksetup(std::move(path)); }

 private:
  testing::ToolOverride tools_;
};

// A tool that exits 1, or a path that does not exist, yields an empty list as a value, not an
// error. The fake records the single argument it was called with.
TEST_F(EnumerateAdapters, AFailingToolGivesAnEmptyListAndNoError) {
  testing::FakeTool failing(1, "networksetup: not here");
  use_networksetup(failing.path());
  auto listed = enumerate_adapters();
  ASSERT_TRUE(listed.has_value());
  EXPECT_TRUE(listed->empty());
  EXPECT_EQ(failing.calls(), std::vector<std::string>{"-listallhardwareports"});

  use_networksetup("/nonexistent/networksetup");
  listed = enumerate_adapters();
  ASSERT_TRUE(listed.has_value());
  EXPECT_TRUE(listed->empty());
}

TEST_F(EnumerateAdapters, NeverListsLoopbackEvenWhenAPortNamesIt) {
  testing::TempDir dir;
  // The C++ "\\n" puts a literal \n into the script, which the shell's printf turns into a
  // newline. The script prints one complete block naming "lo", and chmod makes it executable.
  const auto script = dir.path() / "networksetup";
  std::ofstream(script) << "#!/bin/sh\nprintf 'Hardware Port: Loopback\\nDevice: lo\\n"
                           "Ethernet Address: 00:00:00:00:00:00\\n'\n";
  ::chmod(script.c_str(), 0755);
  use_networksetup(script.string());
  const auto listed = enumerate_adapters();
  ASSERT_TRUE(listed.has_value());
  EXPECT_TRUE(listed->empty());
}

}  // namespace
}  // namespace netcore

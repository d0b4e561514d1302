// The stand-ins' steps as argument lists. These tests only build the lists:
// nothing is run and no interface, route or resolver is touched. The steps
// are run for real only by the whole-program network test, inside network and
// mount namespaces it makes itself (unshare -n -m, with a private
// /etc/resolv.conf).
#include "platform/linux/steps.hpp"

#include <gtest/gtest.h>

#include "netcore/adapters.hpp"
#include "platform/linux/ports.hpp"

namespace standins {
namespace {

TEST(Steps, StaticAddressReplacesTheOldOnesThenTheDefaultRoute) {
  const SetManual command{"eth 0", *netcore::parse_ipv4("10.1.2.3"), 16,
                          *netcore::parse_ipv4("10.1.0.1")};
  const std::vector<Args> expected{
      {"link", "set", "dev", "eth 0", "up"},
      {"-4", "address", "flush", "dev", "eth 0"},
      {"-4", "address", "add", "10.1.2.3/16", "broadcast", "+", "dev", "eth 0"},
      {"-4", "route", "replace", "default", "via", "10.1.0.1", "dev", "eth 0"},
  };
  EXPECT_EQ(static_ipv4_steps(command), expected);
}

TEST(Steps, DhcpClientAndResolverArguments) {
  EXPECT_EQ(dhcpcd_start("eth0", std::nullopt),
            (Args{"-4", "--background", "--nohook", "resolv.conf", "eth0"}));
  EXPECT_EQ(dhcpcd_start("eth0", "/opt/brivola/networksetup-dhcp-hook"),
            (Args{"-4", "--background", "--nohook", "resolv.conf", "--script",
                  "/opt/brivola/networksetup-dhcp-hook", "eth0"}));
  EXPECT_EQ(dhcpcd_stop("eth0"), (Args{"-4", "--exit", "eth0"}));
  EXPECT_EQ(dhcpcd_lease("eth0"), (Args{"-4", "--dumplease", "eth0"}));
  EXPECT_EQ(resolvectl_dns("eth0", {"10.0.0.1", "2606:4700::1111"}),
            (Args{"dns", "eth0", "10.0.0.1", "2606:4700::1111"}));
  EXPECT_EQ(resolvectl_revert("eth0"), (Args{"revert", "eth0"}));
  EXPECT_EQ(
      server_texts({*netcore::parse_ip("2606:4700:0:0:0:0:0:1111"), *netcore::parse_ip("1.1.1.1")}),
      (std::vector<std::string>{"2606:4700::1111", "1.1.1.1"}));
}

TEST(HardwarePorts, EveryInterfaceWithALinkAddressButLoopbackInTheListingFormat) {
  std::vector<netcore::SystemInterface> interfaces(4);
  interfaces[0] = {.name = "lo", .flags = 9, .link_address = std::array<std::uint8_t, 6>{}};
  interfaces[1] = {.name = "eth0",
                   .flags = 1,
                   .link_address = std::array<std::uint8_t, 6>{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}};
  interfaces[2] = {.name = "tun0", .flags = 1};
  interfaces[3] = {.name = "wlan0", .link_address = std::array<std::uint8_t, 6>{1, 2, 3, 4, 5, 6}};

  const std::string listing = format_hardware_ports(interfaces);
  EXPECT_EQ(listing,
            "\nHardware Port: eth0\nDevice: eth0\nEthernet Address: 0a:1b:2c:3d:4e:5f\n"
            "\nHardware Port: wlan0\nDevice: wlan0\nEthernet Address: 01:02:03:04:05:06\n");
  // What the adapter listing reads back are the names the services go by.
  const std::vector<netcore::HardwarePort> ports{{"eth0", "eth0"}, {"wlan0", "wlan0"}};
  EXPECT_EQ(netcore::parse_hardware_ports(listing), ports);
  EXPECT_EQ(service_names(interfaces), (std::vector<std::string>{"eth0", "wlan0"}));
}

}  // namespace
}  // namespace standins

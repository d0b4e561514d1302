/*
 * Exercises parse_setup_args through a helper that takes a vector, so brace lists of literals can
 * be passed directly. One test reads a valid line for each option. A table checks that each
 * malformed line fails with exactly the expected message. Another test checks that host addresses
 * under /31 and /30 pass, and the last checks netmask_prefix on contiguous and broken masks.
 */
#include "platform/linux/setup_args.hpp"

#include <gtest/gtest.h>

namespace standins {
namespace {

// The vector parameter converts to the span. Each command copies its service string out of the
// arguments, so the result outlives the vector.
std::expected<SetupCommand, std::string> parse(std::vector<std::string> args) {
  return parse_setup_args(args);
}

TEST(SetupArgs, ReadsTheFourCommandLines) {
  EXPECT_TRUE(std::holds_alternative<ListPorts>(*parse({"-listallhardwareports"})));

  const auto manual =
      parse({"-setmanual", "Wired 2", "192.168.1.50", "255.255.255.0", "192.168.1.1"});
  ASSERT_TRUE(manual);
  const auto& m = std::get<SetManual>(*manual);
  EXPECT_EQ(m.service, "Wired 2");
  EXPECT_EQ(netcore::format_ipv4(m.address), "192.168.1.50");
  EXPECT_EQ(m.prefix, 24);
  EXPECT_EQ(netcore::format_ipv4(m.gateway), "192.168.1.1");

  EXPECT_EQ(std::get<SetDhcp>(*parse({"-setdhcp", "eth0"})).service, "eth0");

  // One IPv4 and one IPv6 server end up in the same list.
  const auto dns = parse({"-setdnsservers", "eth0", "10.0.0.1", "2606:4700:0:0:0:0:0:1111"});
  ASSERT_TRUE(dns);
  EXPECT_EQ(std::get<SetDnsServers>(*dns).servers.size(), 2U);
  // Empty alone gives no servers, and service_of still finds the service.
  const auto empty = parse({"-setdnsservers", "eth0", "Empty"});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(std::get<SetDnsServers>(*empty).servers.empty());
  EXPECT_EQ(service_of(*empty), "eth0");
}

TEST(SetupArgs, RefusesWithOneLine) {
  // An empty list gives the usage line. It is kept here so that every count error in the table can
  // be compared with the same text.
  const std::string usage = parse({}).error();
  EXPECT_TRUE(usage.starts_with("uso: networksetup")) << usage;
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"-setairportpower", "en0", "on"}, usage},
      {{"-listallhardwareports", "extra"}, usage},
      {{"-setdhcp"}, usage},
      {{"-setdhcp", "eth0", "extra"}, usage},
      {{"-setmanual", "eth0", "10.0.0.2", "255.255.255.0"}, usage},
      {{"-setdnsservers", "eth0"}, usage},
      {{"-setmanual", "eth0", "10.0.0.02", "255.255.255.0", "10.0.0.1"},
       "dirección IPv4 no válida: 10.0.0.02"},
      {{"-setmanual", "eth0", "10.0.0.2", "255.0.255.0", "10.0.0.1"},
       "máscara de red no válida: 255.0.255.0"},
      {{"-setmanual", "eth0", "10.0.0.2", "0.0.0.0", "10.0.0.1"},
       "máscara de red no válida: 0.0.0.0"},
      {{"-setmanual", "eth0", "10.0.0.2", "255.255.255.0", "gw"}, "puerta de enlace no válida: gw"},
      {{"-setmanual", "eth0", "10.0.0.2", "255.255.255.0", "10.0.1.1"},
       "la puerta de enlace 10.0.1.1 no está en la subred 10.0.0.2/24"},
      {{"-setmanual", "eth0", "10.0.0.2", "255.255.255.0", "10.0.0.2"},
       "la puerta de enlace 10.0.0.2 no está en la subred 10.0.0.2/24"},
      // What the kernel would refuse only after the address had changed.
      {{"-setmanual", "eth0", "10.0.0.2", "255.255.255.0", "10.0.0.255"},
       "la puerta de enlace 10.0.0.255 es la dirección de difusión de la subred 10.0.0.0/24"},
      {{"-setmanual", "eth0", "10.0.0.2", "255.255.255.0", "10.0.0.0"},
       "la puerta de enlace 10.0.0.0 es la dirección de red de la subred 10.0.0.0/24"},
      {{"-setmanual", "eth0", "10.0.0.255", "255.255.255.0", "10.0.0.1"},
       "10.0.0.255 es la dirección de difusión de la subred 10.0.0.0/24"},
      {{"-setmanual", "eth0", "10.1.0.0", "255.255.0.0", "10.1.0.1"},
       "10.1.0.0 es la dirección de red de la subred 10.1.0.0/16"},
      {{"-setmanual", "eth0", "10.0.0.1", "255.255.255.252", "10.0.0.3"},
       "la puerta de enlace 10.0.0.3 es la dirección de difusión de la subred 10.0.0.0/30"},
      {{"-setdnsservers", "eth0", "1.1.1.1", "fe80::1%eth0"},
       "servidor DNS no válido: fe80::1%eth0"},
      {{"-setdnsservers", "eth0", "Empty", "1.1.1.1"}, "Empty no se combina con servidores"},
  };
  // If any case parses, ASSERT stops the loop there and prints that case's option.
  for (const auto& c : cases) {
    const auto result = parse(c.args);
    ASSERT_FALSE(result) << c.args[0];
    EXPECT_EQ(result.error(), c.message);
  }
}

TEST(SetupArgs, PointToPointSubnetsHaveNoNetworkOrBroadcastAddress) {
  // /31 (RFC 3021): both addresses are hosts.
  EXPECT_TRUE(parse({"-setmanual", "eth0", "10.0.0.0", "255.255.255.254", "10.0.0.1"}));
  EXPECT_TRUE(parse({"-setmanual", "eth0", "10.0.0.1", "255.255.255.254", "10.0.0.0"}));
  EXPECT_TRUE(parse({"-setmanual", "eth0", "10.0.0.1", "255.255.255.252", "10.0.0.2"}));
}

TEST(SetupArgs, NetmaskPrefix) {
  EXPECT_EQ(netmask_prefix(*netcore::parse_ipv4("255.255.255.255")), 32);
  EXPECT_EQ(netmask_prefix(*netcore::parse_ipv4("128.0.0.0")), 1);
  EXPECT_EQ(netmask_prefix(*netcore::parse_ipv4("255.255.254.0")), 23);
  EXPECT_FALSE(netmask_prefix(*netcore::parse_ipv4("255.255.0.255")));
}

}  // namespace
}  // namespace standins

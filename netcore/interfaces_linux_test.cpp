/*
 * Tests the Linux query. Parsers and sysfs checks run on built text and a temporary folder tree.
 * Live tests make veth and bridge interfaces with the ip program inside a network namespace of
 * their own, and skip when that cannot run. The last test also replaces the networksetup tool with
 * a script, to check how the adapter listing joins the tool's ports with the queried interfaces.
 */
#include "netcore/interfaces_linux.hpp"

#include <gtest/gtest.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "netcore/exec.hpp"
#include "netcore/testing/fake_tool.hpp"
#include "netcore/testing/own_network.hpp"
#include "netcore/tools.hpp"

namespace netcore {
namespace {

// Dereferences without checking, so it may only be given valid address text.
Ipv4 v4(std::string_view text) {
  return *parse_ipv4(text);
}

// A routing-table address as the kernel prints it: the address's bytes read
// as one 32-bit word of this machine.
std::string hex(std::string_view address) {
  const Ipv4 ip = v4(address);
  std::uint32_t word = 0;
  std::memcpy(&word, ip.octets.data(), sizeof word);
  char text[9];
  std::snprintf(text, sizeof text, "%08X", word);
  return text;
}

std::string route_line(std::string_view iface, std::string_view destination,
                       std::string_view gateway, std::string_view mask) {
  // Builds eleven tab-separated columns. The flag, counter, metric and trailing columns are fixed
  // filler that the parser does not read.
  return std::string(iface) + "\t" + hex(destination) + "\t" + hex(gateway) +
         "\t0003\t0\t0\t100\t" + hex(mask) + "\t0\t0\t0\n";
}

// Copies the kernel's header spacing, a space after "Gateway" and a double tab after "Mask",
// although parse_route_table only checks the "Iface" start.
constexpr std::string_view kRouteHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

TEST(RouteTable, DefaultRoutesGiveTheirGatewaysInTableOrder) {
  // Rows 0, 2, 3 and 5 have destination zero. Row 2 has a zero gateway and row 5 a full mask, so
  // only rows 0 and 3 add gateways, both to eth0 and in that order.
  const std::string table = std::string(kRouteHeader) +
                            route_line("eth0", "0.0.0.0", "192.168.1.1", "0.0.0.0") +
                            route_line("eth0", "192.168.1.0", "0.0.0.0", "255.255.255.0") +
                            route_line("wlan0", "0.0.0.0", "0.0.0.0", "0.0.0.0") +
                            route_line("eth0", "0.0.0.0", "192.168.1.254", "0.0.0.0") +
                            route_line("wlan0", "10.0.0.0", "10.1.1.1", "255.0.0.0") +
                            route_line("wlan0", "0.0.0.0", "10.9.9.9", "255.255.255.255");
  const auto routes = parse_route_table(table);
  ASSERT_TRUE(routes.has_value());
  ASSERT_EQ(routes->size(), 6u);
  EXPECT_EQ((*routes)[1].interface, "eth0");
  EXPECT_EQ((*routes)[1].destination, v4("192.168.1.0"));
  EXPECT_EQ((*routes)[1].mask, v4("255.255.255.0"));

  std::vector<SystemInterface> interfaces(3);
  interfaces[0].name = "eth0";
  interfaces[1].name = "wlan0";
  interfaces[2].name = "eth1";
  add_default_gateways(interfaces, *routes);
  EXPECT_EQ(interfaces[0].ipv4_gateways, (std::vector{v4("192.168.1.1"), v4("192.168.1.254")}));
  EXPECT_TRUE(interfaces[1].ipv4_gateways.empty());  // no gateway, or not a default route
  // eth1 has no routes at all, so its list stays empty.
  EXPECT_TRUE(interfaces[2].ipv4_gateways.empty());
}

TEST(RouteTable, ATableNotReadWholeGivesNothing) {
  const std::string good = route_line("eth0", "0.0.0.0", "192.168.1.1", "0.0.0.0");
  // In order: empty text, no header, a three-column line, a bad hex word after a good line, and
  // nine hex digits.
  const std::string cases[] = {
      "",
      good,                                                      // no header
      std::string(kRouteHeader) + "eth0\t00000000\t0101A8C0\n",  // short line
      std::string(kRouteHeader) + good + "eth0\tXYZ00000\t0101A8C0\t0003\t0\t0\t0\t00000000\n",
      std::string(kRouteHeader) + "eth0\t000000000\t0101A8C0\t0003\t0\t0\t0\t00000000\n",
  };
  for (const auto& text : cases) EXPECT_FALSE(parse_route_table(text).has_value()) << text;

  // A header with no routes is a valid table, not a failure.
  const auto empty = parse_route_table(kRouteHeader);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

TEST(ResolverConfiguration, NameserverLinesInFileOrder) {
  // Covers a comment, leading space and a tab, a bare keyword, a commented or plural or uppercase
  // keyword, a no-break space with CRLF, and a last line with no newline. Only four words survive.
  const std::string_view text =
      "# generated\n"
      "nameserver 192.168.1.1\n"
      "search example.org\n"
      "  nameserver\t2606:4700::1111  # trailing words are ignored\n"
      "nameserver\n"
      "#nameserver 10.0.0.1\n"
      "nameservers 10.0.0.2\n"
      "NAMESERVER 10.0.0.3\n"
      "nameserver\xc2\xa0"
      "10.0.0.4\r\n"
      "nameserver 9.9.9.9";
  EXPECT_EQ(nameserver_words(text),
            (std::vector<std::string>{"192.168.1.1", "2606:4700::1111", "10.0.0.4", "9.9.9.9"}));
}

TEST(LinkLayerType, LinuxHardwareTypesOntoTheListingCodes) {
  struct Case {
    unsigned hardware_type;
    bool wireless;
    std::optional<std::uint8_t> code;
  };
  // InfiniBand and SIT show the default branch, which gives 1.
  const Case cases[] = {
      {ARPHRD_ETHER, false, 6},
      {ARPHRD_ETHER, true, 71},
      {ARPHRD_IEEE80211_RADIOTAP, false, 71},
      {ARPHRD_PPP, false, 23},
      {ARPHRD_LOOPBACK, false, 24},
      {ARPHRD_NONE, false, std::nullopt},
      {ARPHRD_INFINIBAND, false, 1},
      {ARPHRD_SIT, false, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(link_type_of(c.hardware_type, c.wireless), c.code) << c.hardware_type;
  }
}

TEST(ConfiguredType, FromTheInterfaceFolderInSysfs) {
  testing::TempDir sysfs;
  // Entries are made as symlinks to a path that does not exist. This shows that configured_type
  // only checks that the name is present, through lstat.
  const auto make = [&](const std::string& name, std::initializer_list<const char*> entries) {
    std::filesystem::create_directories(sysfs.path() / name);
    for (const char* entry : entries) {
      std::filesystem::create_directory_symlink("/nonexistent", sysfs.path() / name / entry);
    }
  };
  make("wlan0", {"wireless", "device"});
  make("wlan1", {"phy80211", "device"});
  make("br0", {"bridge"});
  make("eth0", {"device"});
  make("ib0", {"device"});
  make("veth0", {});
  const std::string root = sysfs.path().string();

  struct Case {
    const char* name;
    unsigned hardware_type;
    std::optional<std::string> type;
  };
  // wlan0 shows wireless winning over device. ib0 shows hardware that is not Ethernet. veth0 is an
  // empty folder, so it is Virtual. The last three are a missing folder and two names refused as
  // path parts.
  const Case cases[] = {
      {"wlan0", ARPHRD_ETHER, "IEEE80211"},     {"wlan1", ARPHRD_ETHER, "IEEE80211"},
      {"br0", ARPHRD_ETHER, "Bridge"},          {"eth0", ARPHRD_ETHER, "Ethernet"},
      {"ib0", ARPHRD_INFINIBAND, std::nullopt}, {"veth0", ARPHRD_ETHER, "Virtual"},
      {"missing0", ARPHRD_ETHER, std::nullopt}, {"..", ARPHRD_ETHER, std::nullopt},
      {"", ARPHRD_ETHER, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(configured_type(root, c.name, c.hardware_type), c.type) << c.name;
  }
}

std::string ip_tool() {
  // Takes the first executable among the usual install paths; an empty string means ip was not
  // found.
  for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  return {};
}

// Runs `body` with the `ip` program inside a network of its own; false when
// there is no such network or no `ip`.
bool run_in_own_network(const std::function<void(const std::string& ip)>& body) {
  const std::string ip = ip_tool();
  // body only runs when ip was found.
  return !ip.empty() && testing::run_in_own_network([&] { body(ip); });
}

// ASSERT_TRUE inside a void helper returns only from the helper, so the test body carries on after
// a failed command.
void run_ip(const std::string& ip, std::vector<std::string> args) {
  const auto done = run_command(new_command(ip, args));
  ASSERT_TRUE(done.has_value()) << error_message(done.error());
}

const SystemInterface* find(const std::vector<SystemInterface>& interfaces, std::string_view name) {
  const auto it = std::ranges::find(interfaces, name, &SystemInterface::name);
  return it == interfaces.end() ? nullptr : &*it;
}

// Reads only the first line; a sysfs address file holds the MAC without its newline.
std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  return text;
}

std::string mac_of(const SystemInterface& interface) {
  return interface.link_address ? mac_text(*interface.link_address) : std::string();
}

TEST(InterfaceQuery, SeesTheInterfacesOfItsOwnNetwork) {
  testing::TempDir dir;
  const std::string resolv = (dir.path() / "resolv.conf").string();
  // Holds three servers: an IPv4 address, a scoped link-local IPv6 address and a host name. The
  // name must be dropped and the scope lost.
  std::ofstream(resolv) << "nameserver 10.77.0.53\nnameserver fe80::1%lo\nnameserver name.test\n";

  std::vector<SystemInterface> interfaces;
  std::string v0_mac;
  const bool ran = run_in_own_network([&](const std::string& ip) {
    run_ip(ip, {"link", "add", "v0", "type", "veth", "peer", "name", "v1"});
    run_ip(ip, {"link", "add", "b0", "type", "bridge"});
    run_ip(ip, {"addr", "add", "10.77.0.2/24", "dev", "v0"});
    run_ip(ip, {"addr", "add", "10.78.0.2/16", "dev", "v0", "label", "v0:1"});
    run_ip(ip, {"link", "set", "v0", "up"});
    run_ip(ip, {"route", "add", "default", "via", "10.77.0.1", "dev", "v0"});
    // Read inside the namespace, because v0 exists only there.
    v0_mac = read_text("/sys/class/net/v0/address");
    // Only resolv.conf is redirected, so sysfs and the routing table are those of the test's own
    // namespace.
    interfaces = query_interfaces(InterfaceSources{.resolv_conf = resolv});
  });
  if (!ran) GTEST_SKIP() << "needs root, network namespaces and ip";

  const SystemInterface* lo = find(interfaces, "lo");
  ASSERT_NE(lo, nullptr);
  EXPECT_NE(lo->flags & IFF_LOOPBACK, 0u);
  EXPECT_EQ(interfaces.front().name, "lo");  // the query keeps the kernel's order

  const SystemInterface* v0 = find(interfaces, "v0");
  ASSERT_NE(v0, nullptr);
  EXPECT_NE(v0->flags & IFF_UP, 0u);
  EXPECT_EQ(v0->link_type, 6);
  EXPECT_EQ(v0->configured_type, "Virtual");  // a veth has no hardware behind it
  EXPECT_EQ(interface_kind(*v0), AdapterKind::virtual_);
  EXPECT_EQ(mac_of(*v0), v0_mac);
  ASSERT_EQ(v0->ipv4.size(), 2u);  // the labelled address belongs to v0
  EXPECT_EQ(v0->ipv4[0].address, v4("10.77.0.2"));
  EXPECT_EQ(v0->ipv4[0].prefix, 24);
  EXPECT_EQ(v0->ipv4[1].address, v4("10.78.0.2"));
  EXPECT_EQ(v0->ipv4[1].prefix, 16);
  EXPECT_EQ(v0->ipv4_gateways, std::vector{v4("10.77.0.1")});
  // v0 holds the default local address; a server that is not an address is left out.
  EXPECT_EQ(v0->dns_servers, (std::vector<IpAddr>{v4("10.77.0.53"), *parse_ipv6("fe80::1")}));
  EXPECT_NE(v0->index, 0u);
  // The label never becomes an interface of its own.
  EXPECT_EQ(find(interfaces, "v0:1"), nullptr);

  const SystemInterface* v1 = find(interfaces, "v1");
  ASSERT_NE(v1, nullptr);
  // v1 was never set up, has no address, and does not hold the default local address, so it gets
  // neither gateways nor name servers.
  EXPECT_EQ(v1->flags & IFF_UP, 0u);
  EXPECT_TRUE(v1->ipv4.empty());
  EXPECT_TRUE(v1->ipv4_gateways.empty());
  EXPECT_TRUE(v1->dns_servers.empty());

  const SystemInterface* b0 = find(interfaces, "b0");
  ASSERT_NE(b0, nullptr);
  EXPECT_EQ(b0->configured_type, "Bridge");
  // A bridge has no device link, yet its configured type Bridge comes before Virtual, and
  // interface_kind then gives other.
  EXPECT_EQ(interface_kind(*b0), AdapterKind::other);
  EXPECT_NE(b0->index, v0->index);
}

TEST(InterfaceQuery, NoDefaultRouteMeansNoDnsServers) {
  std::vector<SystemInterface> interfaces;
  const bool ran = run_in_own_network([&](const std::string& ip) {
    run_ip(ip, {"link", "add", "v0", "type", "veth", "peer", "name", "v1"});
    run_ip(ip, {"addr", "add", "10.77.0.2/24", "dev", "v0"});
    run_ip(ip, {"link", "set", "v0", "up"});
    // Runs with no default route, so the probe finds no source address and no interface can get
    // name servers.
    interfaces = query_interfaces();
  });
  if (!ran) GTEST_SKIP() << "needs root, network namespaces and ip";
  for (const auto& interface : interfaces) {
    EXPECT_TRUE(interface.dns_servers.empty()) << interface.name;
    EXPECT_TRUE(interface.ipv4_gateways.empty()) << interface.name;
  }
}

TEST(EnumerateAdaptersLive, ListsThePortsOfItsOwnNetworkInOrder) {
  testing::TempDir dir;
  const auto script = dir.path() / "networksetup";
  // The script prints a fixed networksetup-style port list. The "x" MAC placeholders there do not
  // become the adapter's MAC.
  std::ofstream(script) << "#!/bin/sh\ncat <<'EOF'\n"
                        << "Hardware Port: Loopback\nDevice: lo\nEthernet Address: x\n\n"
                        << "Hardware Port: Otro\nDevice: v1\nEthernet Address: x\n\n"
                        << "Hardware Port: Ethernet\nDevice: v0\nEthernet Address: x\n\n"
                        << "Hardware Port: Puente\nDevice: b0\nEthernet Address: x\n\n"
                        << "Hardware Port: Ausente\nDevice: en9\nEthernet Address: x\n"
                        << "EOF\n";
  ::chmod(script.c_str(), 0755);
  // tools points the networksetup tool at the script while the test runs.
  testing::ToolOverride tools;
  tools.networksetup(script.string());

  Result<std::vector<Adapter>> listed;
  const bool ran = run_in_own_network([&](const std::string& ip) {
    run_ip(ip, {"link", "add", "v0", "type", "veth", "peer", "name", "v1"});
    run_ip(ip, {"link", "add", "b0", "type", "bridge"});
    run_ip(ip, {"addr", "add", "10.77.0.2/24", "dev", "v0"});
    run_ip(ip, {"link", "set", "v0", "up"});
    run_ip(ip, {"link", "set", "b0", "up"});
    run_ip(ip, {"route", "add", "default", "via", "10.77.0.1", "dev", "v0"});
    listed = enumerate_adapters();
  });
  if (!ran) GTEST_SKIP() << "needs root, network namespaces and ip";

  ASSERT_TRUE(listed.has_value());
  // Loopback and the port on en9, a device that does not exist in the namespace, are not among the
  // three.
  ASSERT_EQ(listed->size(), 3u);
  const Adapter& puente = (*listed)[0];    // up and not virtual
  const Adapter& ethernet = (*listed)[1];  // up but virtual
  const Adapter& otro = (*listed)[2];      // down
  EXPECT_EQ(puente.name, "Puente");
  EXPECT_EQ(puente.kind, AdapterKind::other);
  EXPECT_TRUE(puente.up);
  EXPECT_EQ(ethernet.name, "Ethernet");
  EXPECT_EQ(ethernet.displayName, "Ethernet");
  EXPECT_EQ(ethernet.kind, AdapterKind::virtual_);
  EXPECT_EQ(ethernet.ipv4, std::vector<std::string>{"10.77.0.2/24"});
  EXPECT_EQ(ethernet.gateway, "10.77.0.1");
  ASSERT_TRUE(ethernet.mac.has_value());
  // Seventeen characters is a colon-separated six-byte MAC, which the listing takes from the
  // queried interface and not from the script's "x".
  EXPECT_EQ(ethernet.mac->size(), 17u);
  EXPECT_EQ(otro.name, "Otro");
  EXPECT_FALSE(otro.up);
  EXPECT_FALSE(otro.gateway.has_value());
  EXPECT_TRUE(otro.dns.empty());
}

}  // namespace
}  // namespace netcore

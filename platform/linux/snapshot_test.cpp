// Reading iproute2's JSON into what a failed change puts back, and the steps
// that put it back. Nothing here runs `ip`.
#include "platform/linux/snapshot.hpp"

#include <gtest/gtest.h>

namespace standins {
namespace {

// As `ip -j -4 address show dev veth0` prints them: a static address with a
// second one labelled, and one of a DHCP lease with its lifetimes.
constexpr std::string_view kAddresses =
    R"([{"ifindex":2,"ifname":"veth0","flags":["BROADCAST","MULTICAST","UP","LOWER_UP"],)"
    R"("mtu":1500,"addr_info":[)"
    R"({"family":"inet","local":"10.203.0.20","prefixlen":24,"broadcast":"10.203.0.255",)"
    R"("scope":"global","label":"veth0","valid_life_time":4294967295,"preferred_life_time":4294967295},)"
    R"({"family":"inet","local":"10.9.0.1","prefixlen":16,"scope":"global","label":"veth0:1",)"
    R"("valid_life_time":4294967295,"preferred_life_time":4294967295},)"
    R"({"family":"inet","local":"10.203.0.120","prefixlen":24,"broadcast":"10.203.0.255",)"
    R"("scope":"global","dynamic":true,"noprefixroute":true,"label":"veth0",)"
    R"("valid_life_time":3599,"preferred_life_time":3149}]}])";

constexpr std::string_view kRoutes =
    R"([{"dst":"default","gateway":"10.203.0.1","dev":"veth0","protocol":"dhcp",)"
    R"("prefsrc":"10.203.0.120","metric":1002,"flags":[]},)"
    R"({"dst":"default","gateway":"192.0.2.1","dev":"eth1","flags":["onlink"]},)"
    R"({"dst":"10.203.0.0/24","dev":"veth0","protocol":"kernel","scope":"link","prefsrc":"10.203.0.20","flags":[]},)"
    R"({"dst":"10.203.0.0/24","dev":"veth0","protocol":"dhcp","scope":"link","prefsrc":"10.203.0.120","metric":1002,"flags":[]},)"
    R"({"dst":"10.50.0.0/16","gateway":"10.203.0.254","dev":"veth0","flags":[]},)"
    R"({"dst":"10.60.0.0/16","gateway":"192.0.2.9","dev":"eth1","flags":[]},)"
    R"({"type":"blackhole","dst":"10.70.0.0/16","flags":[]}])";

// Parses the captured listings, builds a snapshot and checks the full list of steps that put it
// back, in order.
TEST(Snapshot, ReadsWhatAChangeMayUndoAndPutsItBack) {
  const auto addresses = parse_saved_addresses(kAddresses);
  ASSERT_TRUE(addresses) << addresses.error();
  // Routes are filtered by the interface name passed here, not by the address listing.
  const auto routes = parse_saved_routes(kRoutes, "veth0");
  ASSERT_TRUE(routes) << routes.error();
  // A one-entry link listing whose flags include UP reads as true, so the first step brings the
  // link up.
  const Snapshot snapshot{parse_link_up(R"([{"ifname":"veth0","flags":["UP"]}])"), *addresses,
                          *routes};
  const std::vector<Args> expected{
      {"link", "set", "dev", "veth0", "up"},
      {"-4", "address", "flush", "dev", "veth0"},
      {"-4", "address", "add", "10.203.0.20/24", "broadcast", "10.203.0.255", "scope", "global",
       "label", "veth0", "dev", "veth0"},
      {"-4", "address", "add", "10.9.0.1/16", "scope", "global", "label", "veth0:1", "dev",
       "veth0"},
      {"-4", "address", "add", "10.203.0.120/24", "broadcast", "10.203.0.255", "scope", "global",
       "label", "veth0", "noprefixroute", "valid_lft", "3599", "preferred_lft", "3149", "dev",
       "veth0"},
      // Every default route; of the others, this interface's not made by the
      // kernel. Those to the link come first, so the gateways are reachable.
      {"-4", "route", "replace", "10.203.0.0/24", "dev", "veth0", "proto", "dhcp", "scope", "link",
       "src", "10.203.0.120", "metric", "1002"},
      {"-4", "route", "replace", "default", "via", "10.203.0.1", "dev", "veth0", "proto", "dhcp",
       "src", "10.203.0.120", "metric", "1002"},
      {"-4", "route", "replace", "default", "via", "192.0.2.1", "dev", "eth1", "onlink"},
      {"-4", "route", "replace", "10.50.0.0/16", "via", "10.203.0.254", "dev", "veth0"},
  };
  // Compares the whole vector, so a step out of order fails the test as much as a missing one.
  EXPECT_EQ(restore_steps("veth0", snapshot), expected);
}

TEST(Snapshot, NothingToPutBackAndLinkStates) {
  // An empty listing is an empty result, not an error.
  EXPECT_EQ(parse_saved_addresses("[]"), std::vector<SavedAddress>{});
  EXPECT_EQ(parse_saved_routes("[]", "veth0"), std::vector<SavedRoute>{});
  // A listed link without UP reads as false, which is different from an unknown state.
  EXPECT_EQ(parse_link_up(R"([{"flags":["BROADCAST"]}])"), false);
  // Both an empty listing and text that is not JSON give nullopt rather than an error.
  EXPECT_EQ(parse_link_up("[]"), std::nullopt);
  EXPECT_EQ(parse_link_up("oops"), std::nullopt);
  // An unknown link state is left alone; the addresses still go.
  EXPECT_EQ(restore_steps("veth0", Snapshot{}),
            (std::vector<Args>{{"-4", "address", "flush", "dev", "veth0"}}));
  // A known down state adds a "down" step ahead of the flush.
  EXPECT_EQ(restore_steps("veth0", Snapshot{false, {}, {}}),
            (std::vector<Args>{{"link", "set", "dev", "veth0", "down"},
                               {"-4", "address", "flush", "dev", "veth0"}}));
}

TEST(Snapshot, OutputThatIsNotWhatIpPrintsIsRefused) {
  // Each pair is a listing and the field that must be named after the common prefix of the error
  // text. Among them are a prefix of 33, a local address or scope starting with a dash, a label
  // with a space and a negative lifetime.
  const std::pair<std::string_view, std::string_view> addresses[] = {
      {"", "no es una lista JSON"},
      {"{}", "no es una lista JSON"},
      {R"([{"addr_info":{}}])", "addr_info"},
      {R"([{"addr_info":[{"family":"inet","prefixlen":24}]}])", "local"},
      {R"([{"addr_info":[{"family":"inet","local":"10.0.0.1"}]}])", "prefixlen"},
      {R"([{"addr_info":[{"family":"inet","local":"10.0.0.1","prefixlen":33}]}])", "prefixlen"},
      {R"([{"addr_info":[{"family":"inet","local":"-x","prefixlen":24}]}])", "local"},
      {R"([{"addr_info":[{"family":"inet","local":"10.0.0.1","prefixlen":24,"label":"a b"}]}])",
       "label"},
      {R"([{"addr_info":[{"family":"inet","local":"10.0.0.1","prefixlen":24,"scope":"-f"}]}])",
       "scope"},
      {R"([{"addr_info":[{"family":"inet","local":"10.0.0.1","prefixlen":24,"valid_life_time":-1}]}])",
       "valid_life_time"},
  };
  // The first bad entry makes the whole listing fail; no partial list is returned.
  for (const auto& [json, what] : addresses) {
    const auto parsed = parse_saved_addresses(json);
    ASSERT_FALSE(parsed) << json;
    EXPECT_EQ(parsed.error(), "salida de ip no reconocida: " + std::string(what)) << json;
  }
  // The route cases are a non-object entry, a missing destination, a /33 destination, a gateway
  // that is not an address, and a metric given as a string.
  const std::pair<std::string_view, std::string_view> routes[] = {
      {R"([1])", "ruta"},
      {R"([{"dev":"veth0"}])", "dst"},
      {R"([{"dst":"10.0.0.0/33","dev":"veth0"}])", "dst"},
      {R"([{"dst":"default","gateway":"x","dev":"veth0"}])", "gateway"},
      {R"([{"dst":"default","dev":"veth0","metric":"5"}])", "metric"},
  };
  for (const auto& [json, what] : routes) {
    const auto parsed = parse_saved_routes(json, "veth0");
    ASSERT_FALSE(parsed) << json;
    EXPECT_EQ(parsed.error(), "salida de ip no reconocida: " + std::string(what)) << json;
  }
  // Other families' addresses are none of ours.
  EXPECT_EQ(parse_saved_addresses(R"([{"addr_info":[{"family":"inet6","local":"fe80::1"}]}])"),
            std::vector<SavedAddress>{});
}

}  // namespace
}  // namespace standins

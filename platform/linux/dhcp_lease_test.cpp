/*
 * Tests the lease-dump reader, the hook's decision for each reason and interface, and the reader
 * of the capability bit.
 */
#include "platform/linux/dhcp_lease.hpp"

#include <gtest/gtest.h>

#include "platform/linux/capability.hpp"
#include "platform/linux/dhcp_hook.hpp"

namespace standins {
namespace {

using Servers = std::vector<std::string>;

TEST(DhcpLease, DomainNameServers) {
  const char* dump =
      "reason=BOUND\ninterface=veth0\nip_address=10.203.0.123\nrouters=10.203.0.1\n"
      "domain_name_servers=10.203.0.1\ndhcp_lease_time=3600\n";
  EXPECT_EQ(lease_dns_servers(dump), Servers{"10.203.0.1"});
  EXPECT_EQ(lease_dns_servers("domain_name_servers='10.0.0.1 10.0.0.2'\n"),
            (Servers{"10.0.0.1", "10.0.0.2"}));
  EXPECT_EQ(lease_dns_servers("domain_name_servers='10.0.0.1 bogus  010.0.0.3 fd00::1'"),
            (Servers{"10.0.0.1", "fd00::1"}));
  // The key must begin the line, so "new_domain_name_servers" does not match
  // "domain_name_servers=".
  EXPECT_EQ(lease_dns_servers("reason=BOUND\nnew_domain_name_servers=10.0.0.1\n"), Servers{});
  EXPECT_EQ(lease_dns_servers(""), Servers{});
}

TEST(DhcpHook, ActsOnlyForOurInterfaceOnLeasesAndTheirEnd) {
  using Kind = HookAction::Kind;
  for (const char* reason : {"BOUND", "RENEW", "REBIND", "REBOOT", "INFORM", "TIMEOUT", "STATIC"}) {
    EXPECT_EQ(hook_action(reason, true, "10.0.0.1 fd00::53"),
              (HookAction{Kind::lease, {"10.0.0.1", "fd00::53"}}))
        << reason;
    EXPECT_EQ(hook_action(reason, false, "10.0.0.1"), HookAction{}) << reason;
  }
  // A lease-ending reason always gives an empty server list, whatever servers are passed.
  for (const char* reason :
       {"EXPIRE", "NAK", "RELEASE", "STOP", "STOPPED", "DEPARTED", "FAIL", "NOCARRIER"}) {
    EXPECT_EQ(hook_action(reason, true, "10.0.0.1"), (HookAction{Kind::ended, {}})) << reason;
    EXPECT_EQ(hook_action(reason, false, ""), HookAction{}) << reason;
  }
  // Reasons in neither list give no action. Matching is exact and case-sensitive, so "bound" and
  // "BOUND6" are ignored.
  for (const char* reason :
       {"PREINIT", "CARRIER", "TEST", "BOUND6", "EXPIRE6", "IPV4LL", "", "bound", "ROUTERADVERT"}) {
    EXPECT_EQ(hook_action(reason, true, "10.0.0.1"), HookAction{}) << reason;
  }
  // A lease that names no usable server leaves none of the old ones in use.
  EXPECT_EQ(hook_action("BOUND", true, ""), (HookAction{Kind::lease, {}}));
  EXPECT_EQ(hook_action("RENEW", true, "not-an-address"), (HookAction{Kind::lease, {}}));
}

TEST(Capability, EffectiveSetBit) {
  // 0x1000 is bit 12 alone, so kCapNetAdmin is set there while bit 11 is not.
  const char* root = "Name:\tnetworksetup\nCapInh:\t0000000000000000\nCapEff:\t000001ffffffffff\n";
  const char* user = "Name:\tnetworksetup\nCapEff:\t0000000000000000\n";
  const char* net_admin_only = "CapEff:\t0000000000001000\n";
  EXPECT_TRUE(has_capability(root, kCapNetAdmin));
  EXPECT_FALSE(has_capability(user, kCapNetAdmin));
  EXPECT_TRUE(has_capability(net_admin_only, kCapNetAdmin));
  EXPECT_FALSE(has_capability(net_admin_only, 11));
  EXPECT_FALSE(has_capability("CapEff:\tzz\n", kCapNetAdmin));
  // A text without a CapEff line gives false.
  EXPECT_FALSE(has_capability("", kCapNetAdmin));
}

}  // namespace
}  // namespace standins

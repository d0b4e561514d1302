// NetworkManager's side of the network-setup stand-in without a NetworkManager:
// nmcli's outputs as text, the settings and argument lists as values, and the
// order of nmcli calls (with the rollback on failure) against a fake nmcli
// that answers from files. The real NetworkManager is driven only by the
// whole-program test, inside namespaces of its own.
#include "platform/linux/network_manager.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "netcore/testing/fake_tool.hpp"
#include "netcore/uuid.hpp"
#include "platform/linux/network_manager_change.hpp"

namespace standins {
namespace {

using netcore::parse_ip;
using netcore::parse_ipv4;

constexpr const char* kUuid = "5f1e6a52-0d43-4a4e-9a43-8a2b1c0d9e7f";

TEST(NetworkManagerDevice, StateTypeAndProfileFromTheTerseLines) {
  const std::string uuid = kUuid;
  const std::vector<std::pair<std::string, std::optional<NmDevice>>> table{
      {"GENERAL.STATE:100 (connected)\nGENERAL.TYPE:ethernet\nGENERAL.CON-UUID:" + uuid + "\n",
       NmDevice{100, false, "ethernet", uuid}},
      {"GENERAL.STATE:100 (connected)\r\nGENERAL.TYPE:wifi\r\nGENERAL.CON-UUID:" + uuid + "\r\n",
       NmDevice{100, false, "wifi", uuid}},
      {"GENERAL.STATE:100 (connected (externally))\nGENERAL.TYPE:ethernet\nGENERAL.CON-UUID:" +
           uuid,
       NmDevice{100, true, "ethernet", uuid}},
      {"GENERAL.STATE:30 (disconnected)\nGENERAL.TYPE:ethernet\nGENERAL.CON-UUID:\n",
       NmDevice{30, false, "ethernet", ""}},
      {"GENERAL.STATE:10 (unmanaged)\nGENERAL.TYPE:ethernet\nGENERAL.CON-UUID:\n",
       NmDevice{10, false, "ethernet", ""}},
      {"GENERAL.TYPE:ethernet\n", std::nullopt},
      {"GENERAL.STATE:connected\n", std::nullopt},
      {"GENERAL.STATE:100\n", std::nullopt},
      {"GENERAL.STATE:100 (connected\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [output, device] : table) {
    EXPECT_EQ(parse_nm_device(output), device) << output;
  }
}

TEST(NetworkManagerDevice, ManagedAndOwnProfile) {
  struct Case {
    NmDevice device;
    bool managed;
    bool own_profile;
  };
  const Case cases[] = {
      {{100, false, "ethernet", kUuid}, true, true},
      {{100, true, "ethernet", kUuid}, true, false},  // a configuration it only follows
      {{30, false, "ethernet", ""}, true, false},
      {{20, false, "ethernet", ""}, true, false},  // unavailable: no carrier yet
      {{10, false, "ethernet", ""}, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nm_manages(c.device), c.managed) << c.device.state;
    EXPECT_EQ(has_own_profile(c.device), c.own_profile) << c.device.state;
  }
  EXPECT_TRUE(can_make_profile({30, false, "ethernet", ""}));
  EXPECT_FALSE(can_make_profile({30, false, "wifi", ""}));
}

TEST(NetworkManagerDevice, UnreachableOnlyWhenItDoesNotRunOrThereIsNoBus) {
  EXPECT_TRUE(nm_unreachable(8, "Error: NetworkManager is not running."));
  EXPECT_TRUE(nm_unreachable(
      1, "Error: Could not create NMClient object: Could not connect: No such file or directory."));
  EXPECT_FALSE(nm_unreachable(10, "Error: Device 'eth9' not found."));
  EXPECT_FALSE(nm_unreachable(1, "Error: Failed to modify connection 'x': invalid"));
  EXPECT_FALSE(nm_unreachable(std::nullopt, ""));
}

TEST(NetworkManagerProfile, SettingsOfEachCommand) {
  const std::vector<std::pair<SetupCommand, ProfileSettings>> table{
      {SetManual{"eth0", *parse_ipv4("10.1.2.3"), 16, *parse_ipv4("10.1.0.1")},
       {{"ipv4.method", "manual"},
        {"ipv4.addresses", "10.1.2.3/16"},
        {"ipv4.gateway", "10.1.0.1"}}},
      // Static addresses left in a DHCP profile would stay beside the lease.
      {SetDhcp{"eth0"}, {{"ipv4.method", "auto"}, {"ipv4.addresses", ""}, {"ipv4.gateway", ""}}},
      {SetDnsServers{"eth0", {}},
       {{"ipv4.dns", ""},
        {"ipv4.ignore-auto-dns", "no"},
        {"ipv6.dns", ""},
        {"ipv6.ignore-auto-dns", "no"}}},
      {SetDnsServers{
           "eth0",
           {*parse_ip("9.9.9.9"), *parse_ip("2606:4700:0:0:0:0:0:1111"), *parse_ip("1.1.1.1")}},
       {{"ipv4.dns", "9.9.9.9,1.1.1.1"},
        {"ipv4.ignore-auto-dns", "yes"},
        {"ipv6.dns", "2606:4700::1111"},
        {"ipv6.ignore-auto-dns", "yes"}}},
      {SetDnsServers{"eth0", {*parse_ip("10.0.0.1")}},
       {{"ipv4.dns", "10.0.0.1"},
        {"ipv4.ignore-auto-dns", "yes"},
        {"ipv6.dns", ""},
        {"ipv6.ignore-auto-dns", "yes"}}},
      {ListPorts{}, {}},
  };
  for (const auto& [command, settings] : table) {
    EXPECT_EQ(profile_settings(command), settings) << service_of(command);
  }
}

TEST(NetworkManagerProfile, CurrentValuesOfTheSameKeys) {
  const ProfileSettings wanted{{"ipv4.method", "manual"},
                               {"ipv4.addresses", "10.1.2.3/16"},
                               {"ipv6.dns", "::1"},
                               {"ipv4.gateway", "10.1.0.1"}};
  // As nmcli writes them: values unescaped, lists joined by ", " or ",".
  const std::string shown =
      "ipv4.method:auto\nipv4.addresses:10.0.0.5/24, 10.0.0.6/24\nipv4.gateway:\n"
      "ipv6.dns:2001:db8::1,fe80::1\n";
  const ProfileSettings expected{{"ipv4.method", "auto"},
                                 {"ipv4.addresses", "10.0.0.5/24, 10.0.0.6/24"},
                                 {"ipv6.dns", "2001:db8::1,fe80::1"},
                                 {"ipv4.gateway", ""}};
  EXPECT_EQ(current_settings(wanted, shown), expected);
  EXPECT_EQ(current_settings(wanted, "ipv4.method:auto\n"), std::nullopt);
  EXPECT_EQ(current_settings({}, ""), ProfileSettings{});
}

TEST(NetworkManagerProfile, LeaseFromTheDhcpOptions) {
  EXPECT_TRUE(has_lease("DHCP4.OPTION[1]:broadcast_address = 10.0.0.255\n"));
  EXPECT_FALSE(has_lease(""));
  EXPECT_FALSE(has_lease("GENERAL.STATE:100 (connected)\n"));
}

TEST(NetworkManagerProfile, MadeProfileHasOneStableUuidPerDevice) {
  const std::string uuid = made_profile_uuid("eth0");
  EXPECT_EQ(uuid, made_profile_uuid("eth0"));
  EXPECT_NE(uuid, made_profile_uuid("eth1"));
  const auto parsed = netcore::Uuid::parse(uuid);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->to_string(), uuid);
  EXPECT_EQ(uuid[14], '8');  // version 8
  EXPECT_NE(std::string("89ab").find(uuid[19]), std::string::npos);
  EXPECT_EQ(made_profile_name("eth0"), "Brivola eth0");
}

TEST(NetworkManagerProfile, ArgumentLists) {
  const ProfileSettings settings{{"ipv4.method", "auto"}, {"ipv4.gateway", ""}};
  EXPECT_EQ(
      nmcli_device_show("eth 0"),
      (Args{"-t", "-f", "GENERAL.STATE,GENERAL.TYPE,GENERAL.CON-UUID", "device", "show", "eth 0"}));
  EXPECT_EQ(nmcli_profile_show(kUuid, settings),
            (Args{"-t", "-f", "ipv4.method,ipv4.gateway", "connection", "show", "uuid", kUuid}));
  EXPECT_EQ(nmcli_modify(kUuid, settings), (Args{"connection", "modify", "uuid", kUuid,
                                                 "ipv4.method", "auto", "ipv4.gateway", ""}));
  EXPECT_EQ(nmcli_reapply("eth0"), (Args{"device", "reapply", "eth0"}));
  EXPECT_EQ(nmcli_activate(kUuid, "eth0"),
            (Args{"connection", "up", "uuid", kUuid, "ifname", "eth0"}));
  EXPECT_EQ(nmcli_add("eth0", settings),
            (Args{"connection", "add", "type", "ethernet", "ifname", "eth0", "con-name",
                  "Brivola eth0", "connection.uuid", made_profile_uuid("eth0"), "ipv4.method",
                  "auto", "ipv4.gateway", ""}));
  EXPECT_EQ(nmcli_delete(kUuid), (Args{"connection", "delete", "uuid", kUuid}));
  EXPECT_EQ(nmcli_lease("eth0"), (Args{"-t", "-f", "DHCP4", "device", "show", "eth0"}));
}

// A fake nmcli: logs each call's arguments joined by "|" and answers from
// files named after the call's object and verb ("connection-modify"): .out
// for standard output, .err for the error output, .status for the exit
// status of each call in turn (the last line for the calls past it).
class FakeNmcli {
 public:
  FakeNmcli() {
    std::ofstream script(path());
    script << "#!/bin/sh\n"
           << "dir='" << dir_.path().string() << "'\n"
           << "line=''; sep=''\n"
           << "for a in \"$@\"; do line=\"$line$sep$a\"; sep='|'; done\n"
           << "printf '%s\\n' \"$line\" >> \"$dir/calls\"\n"
           << "printf '%s\\n' \"$LC_ALL\" > \"$dir/lc_all\"\n"
           << "while [ \"$1\" = -t ] || [ \"$1\" = -f ]; do [ \"$1\" = -f ] && shift; shift; done\n"
           << "key=\"$dir/$1-$2\"\n"
           << "echo >> \"$key.count\"; n=$(wc -l < \"$key.count\")\n"
           << "[ -f \"$key.out\" ] && cat \"$key.out\"\n"
           << "[ -f \"$key.err\" ] && cat \"$key.err\" >&2\n"
           << "[ -f \"$key.status\" ] || exit 0\n"
           << "status=$(sed -n \"${n}p\" \"$key.status\")\n"
           << "[ -n \"$status\" ] || status=$(tail -n 1 \"$key.status\")\n"
           << "exit \"$status\"\n";
    script.close();
    ::chmod(path().c_str(), 0755);
  }

  std::string path() const { return (dir_.path() / "nmcli").string(); }

  // The answer to every call of `object verb`; `statuses` one per call.
  void answer(const std::string& key, const std::string& out, const std::string& statuses = "0",
              const std::string& err = "") const {
    std::ofstream(dir_.path() / (key + ".out")) << out;
    std::ofstream(dir_.path() / (key + ".err")) << err;
    std::ofstream(dir_.path() / (key + ".status")) << statuses << "\n";
  }

  std::vector<std::string> calls() const {
    std::vector<std::string> lines;
    std::ifstream in(dir_.path() / "calls");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::string lc_all() const {
    std::string value;
    std::getline(std::ifstream(dir_.path() / "lc_all"), value);
    return value;
  }

 private:
  netcore::testing::TempDir dir_;
};

std::string joined(const Args& args) {
  std::string line;
  for (std::size_t i = 0; i < args.size(); ++i) line += (i == 0 ? "" : "|") + args[i];
  return line;
}

std::vector<std::string> joined_all(const std::vector<Args>& calls) {
  std::vector<std::string> lines;
  for (const auto& call : calls) lines.push_back(joined(call));
  return lines;
}

const std::string kOldStatic =
    "ipv4.method:manual\nipv4.addresses:10.9.0.5/24, 10.9.0.6/24\nipv4.gateway:10.9.0.1\n";
const ProfileSettings kOldStaticSettings{{"ipv4.method", "manual"},
                                         {"ipv4.addresses", "10.9.0.5/24, 10.9.0.6/24"},
                                         {"ipv4.gateway", "10.9.0.1"}};
const SetupCommand kDhcp = SetDhcp{"eth0"};
const ProfileSettings kDhcpSettings = profile_settings(kDhcp);

TEST(NetworkManagerChange, ActiveProfileChangedAndReappliedOrPutBack) {
  const NmDevice active{100, false, "ethernet", kUuid};
  const Args show = nmcli_profile_show(kUuid, kDhcpSettings);
  const Args modify = nmcli_modify(kUuid, kDhcpSettings);
  const Args restore = nmcli_modify(kUuid, kOldStaticSettings);
  const Args reapply = nmcli_reapply("eth0");
  const Args up = nmcli_activate(kUuid, "eth0");
  const Args lease = nmcli_lease("eth0");
  struct Case {
    const char* name;
    std::string modify_status, reapply_status, up_status;
    std::vector<Args> calls;
    std::string error;  // empty for success
  };
  const Case cases[] = {
      {"reapplied", "0", "0", "0", {show, modify, reapply, lease}, ""},
      {"reapply refused, activated anew", "0", "6", "0", {show, modify, reapply, up, lease}, ""},
      {"modify refused: nothing changed",
       "1",
       "0",
       "0",
       {show, modify},
       "nmcli: Error: Failed to modify connection."},
      {"not brought into effect: put back and brought into effect again",
       "0",
       "6\n0",
       "4",
       {show, modify, reapply, up, restore, reapply},
       "nmcli: Error: Connection activation failed."},
      {"put back, but not brought into effect again",
       "0",
       "6",
       "4",
       {show, modify, reapply, up, restore, reapply, up},
       "nmcli: Error: Connection activation failed.; el perfil restaurado no se pudo activar: "
       "nmcli: Error: Connection activation failed."},
      {"put back, but that failed too",
       "0\n1",
       "6",
       "4",
       {show, modify, reapply, up, restore},
       "nmcli: Error: Connection activation failed.; el perfil no se pudo restaurar: nmcli: "
       "Error: Failed to modify connection."},
  };
  for (const auto& c : cases) {
    FakeNmcli nmcli;
    nmcli.answer("connection-show", kOldStatic);
    nmcli.answer("connection-modify", "", c.modify_status, "Error: Failed to modify connection.\n");
    nmcli.answer("device-reapply", "", c.reapply_status, "Error: Can't reapply changes.\n");
    nmcli.answer("connection-up", "", c.up_status,
                 "Error: Connection activation failed.\nHint: use journalctl\n");
    nmcli.answer("device-show", "DHCP4.OPTION[1]:ip_address = 10.9.0.100\n");
    const auto changed =
        change_profile(nmcli.path(), "eth0", active, kDhcp, std::chrono::milliseconds(0));
    EXPECT_EQ(nmcli.calls(), joined_all(c.calls)) << c.name;
    EXPECT_EQ(changed ? "" : changed.error(), c.error) << c.name;
    EXPECT_EQ(nmcli.lc_all(), "C") << c.name;
  }
}

TEST(NetworkManagerChange, DeviceWithoutProfileGetsTheMadeOne) {
  const SetupCommand manual =
      SetManual{"eth0", *parse_ipv4("10.1.2.3"), 24, *parse_ipv4("10.1.2.1")};
  const ProfileSettings wanted = profile_settings(manual);
  const std::string made = made_profile_uuid("eth0");
  const Args show = nmcli_profile_show(made, wanted);
  const Args add = nmcli_add("eth0", wanted);
  const Args up = nmcli_activate(made, "eth0");
  const Args remove = nmcli_delete(made);
  const Args modify = nmcli_modify(made, wanted);
  const Args restore = nmcli_modify(made, kOldStaticSettings);
  struct Case {
    const char* name;
    NmDevice device;
    std::string show_status, up_status;
    std::vector<Args> calls;
    std::string error;
  };
  const Case cases[] = {
      {"made and activated", {30, false, "ethernet", ""}, "10", "0", {show, add, up}, ""},
      {"not activated: made one removed",
       {30, false, "ethernet", ""},
       "10",
       "4",
       {show, add, up, remove},
       "nmcli: Error: Connection activation failed."},
      // A configuration NetworkManager found on the interface is no profile to change.
      {"the one made before, reused",
       {100, true, "ethernet", kUuid},
       "0",
       "0",
       {show, modify, up},
       ""},
      {"the one made before, not activated: put back",
       {30, false, "ethernet", ""},
       "0",
       "4",
       {show, modify, up, restore},
       "nmcli: Error: Connection activation failed."},
      {"Wi-Fi: none made",
       {30, false, "wifi", ""},
       "10",
       "0",
       {},
       "eth0 no tiene un perfil de NetworkManager activo"},
  };
  for (const auto& c : cases) {
    FakeNmcli nmcli;
    nmcli.answer("connection-show", kOldStatic, c.show_status,
                 c.show_status == "10" ? "Error: no such connection profile.\n" : "");
    nmcli.answer("connection-up", "", c.up_status, "Error: Connection activation failed.\n");
    const auto changed =
        change_profile(nmcli.path(), "eth0", c.device, manual, std::chrono::milliseconds(0));
    EXPECT_EQ(nmcli.calls(), joined_all(c.calls)) << c.name;
    EXPECT_EQ(changed ? "" : changed.error(), c.error) << c.name;
  }
}

TEST(NetworkManagerChange, WhichDevicesAreLeftToTheOtherTools) {
  struct Case {
    const char* name;
    std::string out, status, err;
    std::optional<NmDevice> device;  // when NetworkManager takes the change
    std::string error;
  };
  const Case cases[] = {
      {"managed",
       "GENERAL.STATE:100 (connected)\nGENERAL.TYPE:ethernet\nGENERAL.CON-UUID:" +
           std::string(kUuid) + "\n",
       "0", "", NmDevice{100, false, "ethernet", kUuid}, ""},
      {"unmanaged", "GENERAL.STATE:10 (unmanaged)\nGENERAL.TYPE:ethernet\nGENERAL.CON-UUID:\n", "0",
       "", std::nullopt, ""},
      {"not running", "", "8", "Error: NetworkManager is not running.\n", std::nullopt, ""},
      {"no system bus", "", "1",
       "Error: Could not create NMClient object: Could not connect: No such file or directory.\n",
       std::nullopt, ""},
      {"unknown device", "", "10", "Error: Device 'eth0' not found.\n", std::nullopt, ""},
      {"other failure", "", "1", "Error: timed out.\n", std::nullopt, "nmcli: Error: timed out."},
      {"unreadable state", "GENERAL.STATE:busy\n", "0", "", std::nullopt,
       "nmcli no muestra el estado de eth0"},
  };
  for (const auto& c : cases) {
    FakeNmcli nmcli;
    nmcli.answer("device-show", c.out, c.status, c.err);
    const auto device = network_manager_device(nmcli.path(), "eth0");
    if (!c.error.empty()) {
      EXPECT_EQ(device ? "" : device.error(), c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(device.has_value()) << c.name << ": " << device.error();
    EXPECT_EQ(*device, c.device) << c.name;
  }
}

}  // namespace
}  // namespace standins

// NetworkManager's side of the network-setup stand-in without a NetworkManager:
// nmcli's outputs as text, the settings and argument lists as values, and the
// order of nmcli calls (with the rollback on failure) against a fake nmcli
// that answers from files. The real NetworkManager is driven only by the
// whole-program test, inside namespaces of its own.
#include "platform/linux/network_manager.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "netcore/testing/fake_tool.hpp"
#include "netcore/uuid.hpp"
#include "platform/linux/network_manager_change.hpp"
#include "platform/linux/run_dir.hpp"

namespace standins {
namespace {

using netcore::parse_ip;
using netcore::parse_ipv4;

// A fixed profile UUID in canonical 36-character form, used as the active profile in device
// outputs, keyfile listings and expected argument lists, and as the wrong UUID inside a keyfile.
constexpr const char* kUuid = "5f1e6a52-0d43-4a4e-9a43-8a2b1c0d9e7f";

// The table shows that CRLF line ends are read like LF, that a last line without a newline still
// counts, and that "connected (externally)" inside the brackets sets external. It also shows that
// a state that is not a number followed by bracketed text, or is missing, gives none, and that an
// empty CON-UUID gives an empty profile.
TEST(NetworkManagerDevice, StateTypeAndProfileFromTheTerseLines) {
  const std::string uuid = kUuid;
  // Each pair is nmcli's terse output and the device expected from it, or none when
  // parse_nm_device must refuse it.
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
  // The output is streamed on failure so a broken row can be told apart from the others.
  for (const auto& [output, device] : table) {
    EXPECT_EQ(parse_nm_device(output), device) << output;
  }
}

// Managed means any state but 10, so 20 and 30 count even with no profile. An own profile needs an
// active UUID that is not marked external.
TEST(NetworkManagerDevice, ManagedAndOwnProfile) {
  struct Case {
    NmDevice device;
    bool managed;
    bool own_profile;
  };
  // Each row pairs one device with the two expected answers; the state is printed with a failure.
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
  // Only a device of type "ethernet" may get a profile made for it; a wifi device in the same
  // state may not.
  EXPECT_TRUE(can_make_profile({30, false, "ethernet", ""}));
  EXPECT_FALSE(can_make_profile({30, false, "wifi", ""}));
}

// nm_presence decides only on an answer from NetworkManager itself or on the bus saying nobody
// holds its name. Silence, whether as no_reply or as a NoReply error, is refused with one line.
// Any other error name, or an ask that failed, gives the "could not ask" line with the detail
// appended.
TEST(NetworkManagerPresence, OnlyAnAnswerDecidesAndSilenceIsRefused) {
  using Kind = NmBusAnswer::Kind;
  // The waited time (10 s, from seconds(10)) and the device name both appear in the refusal.
  const std::string silent =
      "NetworkManager está en marcha pero no responde: no dijo en 10 s si gestiona eth0; no se "
      "cambió nada";
  struct Case {
    NmBusAnswer answer;
    std::expected<NmPresence, std::string> presence;
  };
  // UnknownDevice is the only error that yields unknown; NameHasNoOwner and ServiceUnknown count
  // as absent, like no bus at all.
  const Case cases[] = {
      {{Kind::device, ""}, NmPresence::known},
      {{Kind::error, "org.freedesktop.NetworkManager.UnknownDevice"}, NmPresence::unknown},
      {{Kind::no_bus, "Could not connect: No such file or directory"}, NmPresence::absent},
      {{Kind::error, "org.freedesktop.DBus.Error.NameHasNoOwner"}, NmPresence::absent},
      {{Kind::error, "org.freedesktop.DBus.Error.ServiceUnknown"}, NmPresence::absent},
      {{Kind::no_reply, "Timeout was reached"}, std::unexpected(silent)},
      {{Kind::error, "org.freedesktop.DBus.Error.NoReply"}, std::unexpected(silent)},
      {{Kind::error, "org.freedesktop.DBus.Error.AccessDenied"},
       std::unexpected("no se pudo preguntar a NetworkManager por eth0: "
                       "org.freedesktop.DBus.Error.AccessDenied; no se cambió nada")},
      {{Kind::failed, "Exhausted all available authentication mechanisms"},
       std::unexpected("no se pudo preguntar a NetworkManager por eth0: Exhausted all available "
                       "authentication mechanisms; no se cambió nada")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nm_presence(c.answer, "eth0", std::chrono::seconds(10)), c.presence)
        << c.answer.detail;
  }
}

// Each command maps to a fixed list of keys in a fixed order. DNS servers are split by family,
// each family keeping its given order and joined by "," without spaces. IPv6 is written in
// compressed form, so the long 2606 address becomes "2606:4700::1111". Both families get
// ignore-auto-dns "yes" even when only IPv4 servers are given. An empty server list clears both
// lists and sets "no", and the listing command sets nothing.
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
  // service_of(command) names the row in a failure, since SetupCommand itself is not printed.
  for (const auto& [command, settings] : table) {
    EXPECT_EQ(profile_settings(command), settings) << service_of(command);
  }
}

// The result follows the order of wanted, not of the output: ipv6.dns comes third here but fourth
// in the text. Values keep their colons, because each line is split only at its first colon.
TEST(NetworkManagerProfile, CurrentValuesOfTheSameKeys) {
  const ProfileSettings wanted{{"ipv4.method", "manual"},
                               {"ipv4.addresses", "10.1.2.3/16"},
                               {"ipv6.dns", "::1"},
                               {"ipv4.gateway", "10.1.0.1"}};
  // As nmcli writes them: values unescaped, lists joined by ", " or ",".
  const std::string shown =
      "ipv4.method:auto\nipv4.addresses:10.0.0.5/24, 10.0.0.6/24\nipv4.gateway:\n"
      "ipv6.dns:2001:db8::1,fe80::1\n";
  // A key shown with an empty value ("ipv4.gateway:") is read as empty, not as missing.
  const ProfileSettings expected{{"ipv4.method", "auto"},
                                 {"ipv4.addresses", "10.0.0.5/24, 10.0.0.6/24"},
                                 {"ipv6.dns", "2001:db8::1,fe80::1"},
                                 {"ipv4.gateway", ""}};
  EXPECT_EQ(current_settings(wanted, shown), expected);
  // Any wanted key absent from the output makes the whole read none, so a partial restore is never
  // built.
  EXPECT_EQ(current_settings(wanted, "ipv4.method:auto\n"), std::nullopt);
  // Nothing wanted from empty text is an empty list, not none.
  EXPECT_EQ(current_settings({}, ""), ProfileSettings{});
}

// Any DHCP4 option line counts as a lease; no DHCP4 line, or only other fields, counts as none.
TEST(NetworkManagerProfile, LeaseFromTheDhcpOptions) {
  EXPECT_TRUE(has_lease("DHCP4.OPTION[1]:broadcast_address = 10.0.0.255\n"));
  EXPECT_FALSE(has_lease(""));
  EXPECT_FALSE(has_lease("GENERAL.STATE:100 (connected)\n"));
}

// An empty permissions value means a system profile (false), and any value means a private one
// (true). A missing key gives none, which the change code turns into an error.
TEST(NetworkManagerProfile, WhoTheProfileIsFor) {
  EXPECT_EQ(private_to_users("connection.permissions:\n"), false);
  EXPECT_EQ(private_to_users("connection.permissions:user:mallory\n"), true);
  EXPECT_EQ(private_to_users("ipv4.method:auto\n"), std::nullopt);
  // "802-3-ethernet" is the type name nmcli shows for an Ethernet profile, while a device's own
  // type reads "ethernet".
  const std::string ours =
      "connection.type:802-3-ethernet\nconnection.interface-name:eth0\nconnection.permissions:\n";
  EXPECT_TRUE(fits_made_profile(ours, "eth0"));
  EXPECT_FALSE(fits_made_profile(ours, "eth1"));
  // Each of these fails one check: a user in permissions, a type other than Ethernet, no interface
  // binding, or no permissions line at all. A missing line is refused, not taken as empty.
  const std::vector<std::string> not_ours{
      "connection.type:802-3-ethernet\nconnection.interface-name:eth0\n"
      "connection.permissions:user:mallory\n",
      "connection.type:bridge\nconnection.interface-name:eth0\nconnection.permissions:\n",
      "connection.type:802-3-ethernet\nconnection.interface-name:\nconnection.permissions:\n",
      "connection.type:802-3-ethernet\nconnection.interface-name:eth0\n",
  };
  for (const auto& shown : not_ours) EXPECT_FALSE(fits_made_profile(shown, "eth0")) << shown;
}

// In the listing "\\:" unescapes to ":" and "\\\\" to a single backslash. A UUID with an empty
// file name, or one not listed, gives none. The last check shows the made profile's name is a
// fixed prefix, a space and the device name.
TEST(NetworkManagerProfile, KeyfileOfOneUuidFromTheEscapedList) {
  const std::string listed = std::string("11111111-2222-4333-8444-555555555555:/etc/a\\:b.x\n") +
                             kUuid + ":/etc/NetworkManager/system-connections/Brivola\\\\ eth0\n" +
                             "22222222-2222-4333-8444-555555555555:\n";
  EXPECT_EQ(profile_file(listed, kUuid), "/etc/NetworkManager/system-connections/Brivola\\ eth0");
  EXPECT_EQ(profile_file(listed, "11111111-2222-4333-8444-555555555555"), "/etc/a:b.x");
  EXPECT_EQ(profile_file(listed, "22222222-2222-4333-8444-555555555555"), std::nullopt);
  EXPECT_EQ(profile_file(listed, "33333333-2222-4333-8444-555555555555"), std::nullopt);
  EXPECT_EQ(made_profile_name("eth0"), "Brivola eth0");
}

// parse_device_ip reads IP4.ADDRESS and IP4.DNS lines and the ip_address and domain_name_servers
// DHCP options, splitting the latter on spaces. Gateway and route lines are ignored.
TEST(NetworkManagerProfile, DeviceHoldsWhatTheProfileSays) {
  const std::string device_shown =
      "IP4.ADDRESS[1]:10.9.0.100/24\nIP4.GATEWAY:10.9.0.1\n"
      "IP4.ROUTE[1]:dst = 0.0.0.0/0, nh = 10.9.0.1, mt = 100\nIP4.DNS[1]:10.9.0.1\n"
      "DHCP4.OPTION[1]:domain_name_servers = 10.9.0.1 10.9.0.2\n"
      "DHCP4.OPTION[2]:ip_address = 10.9.0.100\n";
  EXPECT_EQ(parse_device_ip(device_shown),
            (NmDeviceIp{{"10.9.0.100/24"}, {"10.9.0.1"}, "10.9.0.100", {"10.9.0.1", "10.9.0.2"}}));
  // Builds the four IPv4 keys in the order held_on_device is given them, with method first.
  const auto ipv4 = [](std::string method, std::string addresses, std::string dns,
                       std::string ignore) {
    return ProfileSettings{{"ipv4.method", std::move(method)},
                           {"ipv4.addresses", std::move(addresses)},
                           {"ipv4.dns", std::move(dns)},
                           {"ipv4.ignore-auto-dns", std::move(ignore)}};
  };
  // Three fixed device states: a lease whose server is in use, the same lease with no server in
  // use, and a static setup with two addresses and two servers.
  const NmDeviceIp leased{{"10.9.0.100/24"}, {"10.9.0.1"}, "10.9.0.100", {"10.9.0.1"}};
  const NmDeviceIp lease_without_dns{{"10.9.0.100/24"}, {}, "10.9.0.100", {"10.9.0.1"}};
  const NmDeviceIp fixed{{"10.9.0.20/24", "10.9.0.21/24"}, {"9.9.9.9", "1.1.1.1"}, "", {}};
  struct Case {
    const char* name;
    ProfileSettings profile;
    NmDeviceIp device;
    bool held;
  };
  const Case cases[] = {
      {"automatic DNS with the lease's servers", ipv4("auto", "", "", "no"), leased, true},
      {"automatic DNS without the lease's servers", ipv4("auto", "", "", "no"), lease_without_dns,
       false},
      {"servers set by hand, none from the lease", ipv4("auto", "", "9.9.9.9", "yes"), leased,
       false},
      {"servers set by hand on the device",
       ipv4("auto", "", "9.9.9.9", "yes"),
       {{"10.9.0.100/24"}, {"9.9.9.9"}, "10.9.0.100", {"10.9.0.1"}},
       true},
      {"servers by hand beside the lease's",
       ipv4("auto", "", "9.9.9.9", "no"),
       {{"10.9.0.100/24"}, {"9.9.9.9", "10.9.0.1"}, "10.9.0.100", {"10.9.0.1"}},
       true},
      {"no lease yet: only the profile's servers", ipv4("auto", "", "", "no"), {}, true},
      {"the lease's address missing",
       ipv4("auto", "", "", "no"),
       {{"10.9.0.20/24"}, {"10.9.0.1"}, "10.9.0.100", {"10.9.0.1"}},
       false},
      {"static, in any order", ipv4("manual", "10.9.0.20/24", "1.1.1.1, 9.9.9.9", "yes"), fixed,
       true},
      {"static address missing", ipv4("manual", "10.9.0.30/24", "9.9.9.9,1.1.1.1", "yes"), fixed,
       false},
      {"static, a server too many", ipv4("manual", "10.9.0.20/24", "9.9.9.9", "yes"), fixed, false},
      {"another method is not judged", ipv4("disabled", "", "", "no"), leased, true},
  };
  for (const auto& c : cases) EXPECT_EQ(held_on_device(c.profile, c.device), c.held) << c.name;
}

// Terse output and the field list come before the object. Fields are the keys joined by ",", and
// an empty value is passed as an empty argument, which clears the setting. A device name with a
// space stays one argument. A made profile is added as type ethernet under its fixed name, with
// the UUID set as connection.uuid.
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
  EXPECT_EQ(
      nmcli_add("eth0", kUuid, settings),
      (Args{"connection", "add", "type", "ethernet", "ifname", "eth0", "con-name", "Brivola eth0",
            "connection.uuid", kUuid, "ipv4.method", "auto", "ipv4.gateway", ""}));
  EXPECT_EQ(nmcli_delete(kUuid), (Args{"connection", "delete", "uuid", kUuid}));
  EXPECT_EQ(nmcli_lease("eth0"), (Args{"-t", "-f", "DHCP4", "device", "show", "eth0"}));
  EXPECT_EQ(nmcli_device_ip("eth0"), (Args{"-t", "-f", "IP4,DHCP4", "device", "show", "eth0"}));
  EXPECT_EQ(nmcli_profile_files(), (Args{"-t", "-f", "UUID,FILENAME", "connection", "show"}));
}

// A fake nmcli: logs each call's arguments joined by "|" and answers from
// files named after the call's object and verb ("connection-modify"), or
// after them and its fields ("device-show-IP4,DHCP4") when there is an answer
// of that name: .out for standard output (.outN for the Nth call alone),
// .err for the error output, .status for the exit status of each call in
// turn (the last line for the calls past it).
class FakeNmcli {
 public:
  // The script logs each call's arguments joined by "|", and records LC_ALL so a test can check
  // nmcli_run set it. It then drops the leading -t/-f options, keeping the field list, and answers
  // under "object-verb". It uses "object-verb-fields" only when that name has a .status file. A
  // .count file gains a line per call, so n is the call's number for that key, counted from 1.
  FakeNmcli() {
    std::ofstream script(path());
    script << "#!/bin/sh\n"
           << "dir='" << dir_.path().string() << "'\n"
           << "line=''; sep=''\n"
           << "for a in \"$@\"; do line=\"$line$sep$a\"; sep='|'; done\n"
           << "printf '%s\\n' \"$line\" >> \"$dir/calls\"\n"
           << "printf '%s\\n' \"$LC_ALL\" > \"$dir/lc_all\"\n"
           << "fields=''\n"
           << "while [ \"$1\" = -t ] || [ \"$1\" = -f ]; do\n"
           << "  if [ \"$1\" = -f ]; then fields=$2; shift; fi; shift\n"
           << "done\n"
           << "key=\"$dir/$1-$2\"\n"
           << "[ -n \"$fields\" ] && [ -f \"$key-$fields.status\" ] && key=\"$key-$fields\"\n"
           << "echo >> \"$key.count\"; n=$(wc -l < \"$key.count\")\n"
           << "if [ -f \"$key.out$n\" ]; then cat \"$key.out$n\"\n"
           << "elif [ -f \"$key.out\" ]; then cat \"$key.out\"; fi\n"
           << "[ -f \"$key.err\" ] && cat \"$key.err\" >&2\n"
           << "[ -f \"$key.status\" ] || exit 0\n"
           << "status=$(sed -n \"${n}p\" \"$key.status\")\n"
           << "[ -n \"$status\" ] || status=$(tail -n 1 \"$key.status\")\n"
           << "exit \"$status\"\n";
    // The script is closed, so its text is flushed to disk, before it is made executable and run.
    script.close();
    ::chmod(path().c_str(), 0755);
  }

  // The path handed to the code under test as the nmcli to run.
  std::string path() const { return (dir_.path() / "nmcli").string(); }

  // The answer to every call of `object verb`; `statuses` one per call.
  void answer(const std::string& key, const std::string& out, const std::string& statuses = "0",
              const std::string& err = "") const {
    // .err is always written, even empty, so every call of this key prints it to standard error.
    std::ofstream(dir_.path() / (key + ".out")) << out;
    std::ofstream(dir_.path() / (key + ".err")) << err;
    // Statuses joined by "\n" give one exit code per call, and the last line serves every later
    // call. Writing .status also makes a fields-qualified key match in the script.
    std::ofstream(dir_.path() / (key + ".status")) << statuses << "\n";
  }
  // The output of the Nth call alone.
  void answer_call(const std::string& key, int n, const std::string& out) const {
    // Only the Nth call of the key prints this output; the other calls fall back to .out.
    std::ofstream(dir_.path() / (key + ".out" + std::to_string(n))) << out;
  }

  // One logged line per call, in call order; before any call the file is missing and the list is
  // empty.
  std::vector<std::string> calls() const {
    std::vector<std::string> lines;
    std::ifstream in(dir_.path() / "calls");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Each call overwrites the file, so this is the LC_ALL of the latest call.
  std::string lc_all() const {
    std::string value;
    std::getline(std::ifstream(dir_.path() / "lc_all"), value);
    return value;
  }

 private:
  // Each FakeNmcli has its own folder, so call counts, logs and answers start afresh for every
  // case.
  netcore::testing::TempDir dir_;
};

// Joins arguments with "|" as the script does, so expected Args compare line for line with the
// log; an empty argument shows as two adjacent bars.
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

// Adds empty-valued keys after the settings, giving the same field lists the change code asks
// nmcli to show.
ProfileSettings with_keys(ProfileSettings settings, std::initializer_list<const char*> keys) {
  for (const char* key : keys) settings.push_back({key, ""});
  return settings;
}

// The profile as it stands before the change, in terse form. kOldStaticSettings is what
// current_settings reads back from it, and what a restore writes.
const std::string kOldStatic =
    "ipv4.method:manual\nipv4.addresses:10.9.0.5/24, 10.9.0.6/24\nipv4.gateway:10.9.0.1\n";
const ProfileSettings kOldStaticSettings{{"ipv4.method", "manual"},
                                         {"ipv4.addresses", "10.9.0.5/24, 10.9.0.6/24"},
                                         {"ipv4.gateway", "10.9.0.1"}};
// kDhcpSettings is derived from the command, so the expected modify calls follow profile_settings.
const SetupCommand kDhcp = SetDhcp{"eth0"};
const ProfileSettings kDhcpSettings = profile_settings(kDhcp);
// The field list of nmcli_profile_show(uuid, ipv4_keys()). Answering under this name sends the
// check of the profile's IPv4 settings to kDhcpProfile, apart from the other profile shows.
const std::string kIpv4Fields = "ipv4.method,ipv4.addresses,ipv4.dns,ipv4.ignore-auto-dns";
// Method "auto" makes the hold check wait for a lease when one is due, and here it expects the
// lease's servers.
const std::string kDhcpProfile =
    "ipv4.method:auto\nipv4.addresses:\nipv4.dns:\nipv4.ignore-auto-dns:no\n";
// The lease's address and its server are both on the device, so an automatic profile counts as
// held.
const std::string kLeaseHeld =
    "IP4.ADDRESS[1]:10.9.0.100/24\nIP4.DNS[1]:10.9.0.1\n"
    "DHCP4.OPTION[1]:domain_name_servers = 10.9.0.1\nDHCP4.OPTION[2]:ip_address = 10.9.0.100\n";
// The lease came while the profile ignored its servers: a reapply that stops
// ignoring them may not bring them in.
const std::string kLeaseWithoutServers =
    "IP4.ADDRESS[1]:10.9.0.100/24\n"
    "DHCP4.OPTION[1]:domain_name_servers = 10.9.0.1\nDHCP4.OPTION[2]:ip_address = 10.9.0.100\n";

// One test's nmcli answers: the profile before as kOldStatic, and after the
// change as the DHCP profile, held on the device from the Nth look (0:
// never).
void answer_dhcp(const FakeNmcli& nmcli, int held_from = 1, const std::string& permissions = "") {
  // Answers every profile show that has no fields-qualified file, such as the one with the
  // permissions key, and appends the given permissions value.
  nmcli.answer("connection-show", kOldStatic + "connection.permissions:" + permissions + "\n");
  nmcli.answer("connection-show-" + kIpv4Fields, kDhcpProfile);
  // A lease is always shown, so waiting for it ends at the first look.
  nmcli.answer("device-show-DHCP4", "DHCP4.OPTION[1]:ip_address = 10.9.0.100\n");
  // By default the device lacks the lease's server, so the look fails unless answer_call overrides
  // that call.
  nmcli.answer("device-show-IP4,DHCP4", kLeaseWithoutServers);
  // Calls held_from through held_from+3 show the lease held. With held_from 2 the first look fails
  // and the look after a new activation passes; 0 leaves every look failing.
  if (held_from > 0) {
    for (int n = held_from; n < held_from + 4; ++n) {
      nmcli.answer_call("device-show-IP4,DHCP4", n, kLeaseHeld);
    }
  }
}

// Covers a device with its own active profile: reapply, then activation anew when needed, then
// putting back on failure, and refusing a private profile.
TEST(NetworkManagerChange, ActiveProfileChangedAndHeldOrPutBack) {
  const NmDevice active{100, false, "ethernet", kUuid};
  const Args show = nmcli_profile_show(kUuid, with_keys(kDhcpSettings, {kPermissionsKey}));
  const Args modify = nmcli_modify(kUuid, kDhcpSettings);
  const Args restore = nmcli_modify(kUuid, kOldStaticSettings);
  const Args reapply = nmcli_reapply("eth0");
  const Args up = nmcli_activate(kUuid, "eth0");
  const Args ipv4 = nmcli_profile_show(kUuid, ipv4_keys());
  const Args lease = nmcli_lease("eth0");
  const Args device = nmcli_device_ip("eth0");
  // The exact error from a failed hold, with the device and UUID filled in.
  const std::string not_held =
      "NetworkManager no dejó en eth0 lo que dice el perfil " + std::string(kUuid);
  // Each status string is one exit code per call in turn; calls lists the expected nmcli calls in
  // order.
  struct Case {
    const char* name;
    std::string modify_status, reapply_status, up_status;
    int held_from;
    std::vector<Args> calls;
    std::string error;  // empty for success
    std::string permissions = "";
  };
  // A failed reapply is not reported, since activation is tried next, but a failed activation is.
  // A failed hold activates once more and looks again. A restore is followed by a reapply only
  // while the restore succeeded. Only the first line of nmcli's error is kept, dropping the hint
  // below it.
  const Case cases[] = {
      {"reapplied and held", "0", "0", "0", 1, {show, modify, reapply, ipv4, lease, device}, ""},
      {"reapply refused, activated anew",
       "0",
       "6",
       "0",
       1,
       {show, modify, reapply, up, ipv4, lease, device},
       ""},
      {"reapplied without the lease's servers: activated anew",
       "0",
       "0",
       "0",
       2,
       {show, modify, reapply, ipv4, lease, device, up, ipv4, lease, device},
       ""},
      {"not held even once activated anew: put back",
       "0",
       "0",
       "0",
       0,
       {show, modify, reapply, ipv4, lease, device, up, ipv4, lease, device, restore, reapply},
       not_held},
      {"modify refused: nothing changed",
       "1",
       "0",
       "0",
       1,
       {show, modify},
       "nmcli: Error: Failed to modify connection."},
      {"not brought into effect: put back and brought into effect again",
       "0",
       "6\n0",
       "4",
       1,
       {show, modify, reapply, up, restore, reapply},
       "nmcli: Error: Connection activation failed."},
      {"put back, but not brought into effect again",
       "0",
       "6",
       "4",
       1,
       {show, modify, reapply, up, restore, reapply, up},
       "nmcli: Error: Connection activation failed.; el perfil restaurado no se pudo activar: "
       "nmcli: Error: Connection activation failed."},
      {"put back, but that failed too",
       "0\n1",
       "6",
       "4",
       1,
       {show, modify, reapply, up, restore},
       "nmcli: Error: Connection activation failed.; el perfil no se pudo restaurar: nmcli: "
       "Error: Failed to modify connection."},
      {"a user's private profile: refused, nothing changed",
       "0",
       "0",
       "0",
       1,
       {show},
       "eth0 tiene activo un perfil de NetworkManager privado de un usuario (" +
           std::string(kUuid) + "); no se cambió nada",
       "user:mallory"},
  };
  // The permissions case stops after the first show, before any modify.
  for (const auto& c : cases) {
    FakeNmcli nmcli;
    answer_dhcp(nmcli, c.held_from, c.permissions);
    nmcli.answer("connection-modify", "", c.modify_status, "Error: Failed to modify connection.\n");
    nmcli.answer("device-reapply", "", c.reapply_status, "Error: Can't reapply changes.\n");
    // The second line of this error is there to prove only the first line reaches the message.
    nmcli.answer("connection-up", "", c.up_status,
                 "Error: Connection activation failed.\nHint: use journalctl\n");
    netcore::testing::TempDir run;
    const auto state = run.path() / "state";
    // The zero waits make each poll look exactly once, so every hold check costs one lease call
    // and one device call, and the call lists stay exact.
    const NmChange change{nmcli.path(), "eth0", state, (run.path() / "keyfiles").string(), {}};
    const auto changed = change_profile(change, active, kDhcp);
    EXPECT_EQ(nmcli.calls(), joined_all(c.calls)) << c.name;
    EXPECT_EQ(changed ? "" : changed.error(), c.error) << c.name;
    // Every call must run with LC_ALL=C; the fake records the value of the latest call.
    EXPECT_EQ(nmcli.lc_all(), "C") << c.name;
  }
}

// A device with no active profile: the profile root recorded for it is used
// only while it is still root's; otherwise one is made under a new random
// UUID, and whatever else carries the device's name or a recorded UUID is
// left alone.
TEST(NetworkManagerChange, DeviceWithoutProfileGetsRootsOwn) {
  const std::string recorded = "0b7f6c1e-4f3a-4c7e-9a51-2d8e6f4b3a10";
  const ProfileSettings wanted = kDhcpSettings;
  // The show of a recorded profile asks for type, device and permissions after the wanted keys.
  const Args show =
      nmcli_profile_show(recorded, with_keys(wanted, {kTypeKey, kDeviceKey, kPermissionsKey}));
  const Args files = nmcli_profile_files();
  // This profile passes fits_made_profile for eth0; the users and bridge variants each fail one of
  // its checks.
  const std::string fits = kOldStatic +
                           "connection.type:802-3-ethernet\nconnection.interface-name:eth0\n"
                           "connection.permissions:\n";
  const std::string users = kOldStatic +
                            "connection.type:802-3-ethernet\nconnection.interface-name:eth0\n"
                            "connection.permissions:user:mallory\n";
  const std::string bridge = kOldStatic +
                             "connection.type:bridge\nconnection.interface-name:eth0\n"
                             "connection.permissions:\n";
  // Ours is a keyfile in the system folder, owned by the effective user, not writable by group or
  // others, and holding the recorded UUID. Each other value breaks exactly one of these.
  enum class Keyfile { Ours, Missing, OtherUuid, Writable, Elsewhere };
  struct Case {
    const char* name;
    bool record;
    std::string show_out, show_status;
    Keyfile keyfile;
    std::string up_status;
    bool reused;  // the recorded profile was changed
    std::string error;
  };
  // Status 10 means the recorded profile is gone, so a new one is made. Status 1 is a failure that
  // stops everything before anything is made. A recorded profile that fails a check is left alone
  // while a new one is made.
  const Case cases[] = {
      {"no record: one made", false, "", "0", Keyfile::Ours, "0", false, ""},
      {"recorded and still root's: reused", true, fits, "0", Keyfile::Ours, "0", true, ""},
      {"recorded, gone", true, "", "10", Keyfile::Ours, "0", false, ""},
      {"recorded UUID now a user's", true, users, "0", Keyfile::Ours, "0", false, ""},
      {"recorded UUID now a bridge", true, bridge, "0", Keyfile::Ours, "0", false, ""},
      {"keyfile not listed", true, fits, "0", Keyfile::Missing, "0", false, ""},
      {"keyfile of another profile", true, fits, "0", Keyfile::OtherUuid, "0", false, ""},
      {"keyfile others may write", true, fits, "0", Keyfile::Writable, "0", false, ""},
      {"keyfile outside the system's folder", true, fits, "0", Keyfile::Elsewhere, "0", false, ""},
      {"made one not activated: removed", false, "", "0", Keyfile::Ours, "4", false,
       "nmcli: Error: Connection activation failed."},
      {"nmcli cannot show the recorded one", true, "", "1", Keyfile::Ours, "0", false,
       "nmcli: Error: failed."},
  };
  for (const auto& c : cases) {
    FakeNmcli nmcli;
    answer_dhcp(nmcli);
    netcore::testing::TempDir run;
    const auto state = run.path() / "state";
    // The folder is opened here as well, so the record can be written before the run and read
    // after it.
    const auto dir = open_state_dir(state.string());
    ASSERT_TRUE(dir.has_value()) << dir.error();
    const auto keyfiles = run.path() / "keyfiles";
    std::filesystem::create_directory(keyfiles);
    // The keyfile's name contains a space, and only a colon would need escaping in the listing.
    const auto elsewhere = run.path() / "elsewhere.nmconnection";
    const auto keyfile = keyfiles / "Brivola eth0.nmconnection";
    std::ofstream(c.keyfile == Keyfile::Elsewhere ? elsewhere : keyfile)
        << "[connection]\nid=Brivola eth0\nuuid="
        << (c.keyfile == Keyfile::OtherUuid ? std::string(kUuid) : recorded) << "\n";
    if (c.keyfile == Keyfile::Writable) ::chmod(keyfile.c_str(), 0666);
    // A line for another UUID comes first, so the lookup must match by UUID rather than take the
    // first entry.
    std::string listing = std::string(kUuid) + ":/elsewhere\n";
    if (c.keyfile != Keyfile::Missing) {
      std::string path = (c.keyfile == Keyfile::Elsewhere ? elsewhere : keyfile).string();
      std::string escaped;
      for (const char ch : path) escaped += ch == ':' ? std::string("\\:") : std::string(1, ch);
      listing += recorded + ":" + escaped + "\n";
    }
    nmcli.answer("connection-show-UUID,FILENAME", listing);
    // The field list is the third argument, after "-t" and "-f".
    const std::string show_fields = show[2];
    nmcli.answer(
        "connection-show-" + show_fields, c.show_out, c.show_status,
        c.show_status == "10" ? "Error: no such connection profile.\n" : "Error: failed.\n");
    nmcli.answer("connection-up", "", c.up_status, "Error: Connection activation failed.\n");
    if (c.record) {
      ASSERT_TRUE(record_profile(*dir, "eth0", recorded));
    }
    const NmChange change{nmcli.path(), "eth0", state, keyfiles.string(), {}};
    // State 30 with no profile on an Ethernet device leads to use_made_profile.
    const auto changed = change_profile(change, {30, false, "ethernet", ""}, kDhcp);
    EXPECT_EQ(changed ? "" : changed.error(), c.error) << c.name;

    const auto now = recorded_profile(*dir, "eth0");
    std::vector<Args> calls;
    // The keyfile listing is asked for only after the show succeeded and the profile fits;
    // otherwise the && stops before it.
    if (c.record) calls.push_back(show);
    const bool shown = c.record && c.show_status == "0";
    if (shown && c.show_out == fits) calls.push_back(files);
    // A reused profile is not active, so it is activated, not reapplied, and a lease is always
    // due.
    if (c.reused) {
      EXPECT_EQ(now, recorded) << c.name;
      calls.push_back(nmcli_modify(recorded, wanted));
      calls.push_back(nmcli_activate(recorded, "eth0"));
      calls.push_back(nmcli_profile_show(recorded, ipv4_keys()));
      calls.push_back(nmcli_lease("eth0"));
      calls.push_back(nmcli_device_ip("eth0"));
    } else if (c.show_status == "1") {
      EXPECT_EQ(now, recorded) << c.name;
    } else if (c.up_status != "0") {
      EXPECT_EQ(now, std::nullopt) << c.name;
      const auto made = nmcli.calls().size() > calls.size() ? nmcli.calls()[calls.size()] : "";
      ASSERT_TRUE(made.starts_with("connection|add|")) << c.name << ": " << made;
      const std::string uuid = made.substr(made.find("connection.uuid|") + 16, 36);
      calls.push_back(nmcli_add("eth0", uuid, wanted));
      calls.push_back(nmcli_activate(uuid, "eth0"));
      calls.push_back(nmcli_delete(uuid));
    } else {
      // A new UUID replaced the record, differs from the old one, and survives a parse and print
      // unchanged.
      ASSERT_TRUE(now.has_value()) << c.name;
      EXPECT_NE(*now, recorded) << c.name;
      EXPECT_EQ(netcore::Uuid::parse(*now)->to_string(), *now) << c.name;
      calls.push_back(nmcli_add("eth0", *now, wanted));
      calls.push_back(nmcli_activate(*now, "eth0"));
      calls.push_back(nmcli_profile_show(*now, ipv4_keys()));
      calls.push_back(nmcli_lease("eth0"));
      calls.push_back(nmcli_device_ip("eth0"));
    }
    EXPECT_EQ(nmcli.calls(), joined_all(calls)) << c.name;
  }
}

// Without a folder of root's own for its record, no profile is made: it
// could not be found again.
TEST(NetworkManagerChange, NoProfileMadeWithoutItsRecordsFolder) {
  // The state folder is a symlink, which open_state_dir refuses. No nmcli call at all happens, not
  // even a show of a recorded profile.
  FakeNmcli nmcli;
  answer_dhcp(nmcli);
  netcore::testing::TempDir run;
  const auto state = run.path() / "state";
  std::filesystem::create_directory_symlink(run.path(), state);
  const NmChange change{nmcli.path(), "eth0", state, (run.path() / "keyfiles").string(), {}};
  const auto changed = change_profile(change, {30, false, "ethernet", ""}, kDhcp);
  EXPECT_EQ(changed ? "" : changed.error(),
            "no se usa " + state.string() + ": es un enlace simbólico; no se cambió nada");
  EXPECT_TRUE(nmcli.calls().empty());
}

// A wifi device without a profile gets no profile made, and nmcli is never run.
TEST(NetworkManagerChange, WifiDeviceWithoutProfileGetsNone) {
  FakeNmcli nmcli;
  netcore::testing::TempDir run;
  const auto state = run.path() / "state";
  const NmChange change{nmcli.path(), "eth0", state, (run.path() / "keyfiles").string(), {}};
  const auto changed = change_profile(change, {30, false, "wifi", ""}, kDhcp);
  EXPECT_EQ(changed ? "" : changed.error(), "eth0 no tiene un perfil de NetworkManager activo");
  EXPECT_TRUE(nmcli.calls().empty());
}

// When NetworkManager has said it has the device, only an unmanaged state hands it over; every
// nmcli failure, including status 10, is an error.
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
      // NetworkManager said it has the device: nmcli's not finding it is a
      // failure, never a sign to go on without it.
      {"not running", "", "8", "Error: NetworkManager is not running.\n", std::nullopt,
       "nmcli: Error: NetworkManager is not running."},
      {"unknown device", "", "10", "Error: Device 'eth0' not found.\n", std::nullopt,
       "nmcli: Error: Device 'eth0' not found."},
      {"other failure", "", "1", "Error: timed out.\n", std::nullopt, "nmcli: Error: timed out."},
      {"unreadable state", "GENERAL.STATE:busy\n", "0", "", std::nullopt,
       "nmcli no muestra el estado de eth0"},
  };
  for (const auto& c : cases) {
    FakeNmcli nmcli;
    nmcli.answer("device-show", c.out, c.status, c.err);
    const auto device = network_manager_device(nmcli.path(), "eth0");
    // For the error rows only the error line is checked.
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

// NetworkManager's side of the network-setup stand-in, its pure part: the
// profile settings a command changes, nmcli's argument lists, and the readers
// of nmcli's terse output (outside text).
//
// Where NetworkManager manages an interface, a change is a change of the
// connection profile it keeps for the device, as the macOS tool changes the
// network service's own configuration: NetworkManager's DHCP client, routes
// and resolver then follow that profile, and nothing of ours competes with it.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/setup_args.hpp"
#include "platform/linux/steps.hpp"

namespace standins {

// One setting of a profile in nmcli's text form; an empty value clears it.
struct ProfileSetting {
  std::string key;
  std::string value;
  bool operator==(const ProfileSetting&) const = default;
};
using ProfileSettings = std::vector<ProfileSetting>;

// What NetworkManager says of one device.
struct NmDevice {
  int state = 0;          // NetworkManager's device state: 10 unmanaged … 100 activated
  bool external = false;  // holding a configuration NetworkManager found, not one it applied
  std::string type;       // "ethernet", "wifi", …
  std::string profile;    // UUID of the profile active on it, empty for none
  bool operator==(const NmDevice&) const = default;
};

inline constexpr int kNmStateUnmanaged = 10;
// nmcli's exit status for a device or profile that does not exist.
inline constexpr int kNmcliNotFound = 10;

// The "FIELD:value" lines of nmcli's terse multi-line output, in order.
// nmcli leaves these values unescaped; a line without a colon is skipped.
std::vector<std::pair<std::string, std::string>> parse_terse_fields(std::string_view text);

// The device's state, type and active profile from `nmcli_device_show`'s
// output; none when the state line is missing or not "NUMBER (TEXT)".
std::optional<NmDevice> parse_nm_device(std::string_view text);

// True when NetworkManager manages the device: any state but unmanaged.
bool nm_manages(const NmDevice& device);

// True when the device has a profile of NetworkManager's own to change: one
// is active and it is not a configuration found on the interface.
bool has_own_profile(const NmDevice& device);

// How NetworkManager's answer to "which device is this interface?", asked
// over the system bus, came back.
struct NmBusAnswer {
  enum class Kind {
    device,    // the device's object: NetworkManager knows it
    error,     // an error by name, from NetworkManager or the bus
    no_bus,    // no system bus to ask through
    no_reply,  // nothing within the time asked
    failed,    // the question could not be asked
  };
  Kind kind = Kind::failed;
  std::string detail;  // the error's name, or what went wrong
};

// What that answer says of NetworkManager and the device.
enum class NmPresence {
  absent,   // it does not run: no bus, or nobody holds its name on the bus
  unknown,  // it runs and answered that it has no such device
  known,    // it runs and has the device (managed or not, nmcli tells)
};

// The answer judged. Only an answer of NetworkManager's own, or of the bus
// saying nobody holds its name, decides; a NetworkManager that holds its name
// but says nothing in time (hung, or stopped) is refused with one line, since
// the device may well be its own. nmcli cannot tell these apart: after its
// own wait it takes a silent NetworkManager for one without the device.
std::expected<NmPresence, std::string> nm_presence(const NmBusAnswer& answer,
                                                   const std::string& device,
                                                   std::chrono::milliseconds waited);

// The settings a change command sets in the profile (none for the listing):
//   -setmanual     ipv4.method manual, ipv4.addresses A/P, ipv4.gateway GW
//   -setdhcp       ipv4.method auto, addresses and gateway cleared (left in
//                  place they stay as static addresses beside the lease)
//   -setdnsservers ipv4.dns / ipv6.dns by family, ignore-auto-dns on;
//                  "Empty" clears both lists and turns ignore-auto-dns off
ProfileSettings profile_settings(const SetupCommand& command);

// The values the profile holds for the keys of `wanted`, read from
// `nmcli_profile_show`'s output: what puts it back as it was. None when a key
// is missing from the output. (nmcli exits with status 10 when there is no
// profile of that UUID.)
std::optional<ProfileSettings> current_settings(const ProfileSettings& wanted,
                                                std::string_view terse);

// True once the device holds a DHCP lease, read from `nmcli_lease`'s output.
bool has_lease(std::string_view terse);

// The profile made for a device that has none active is named after it, but
// found again only by a random UUID that root alone records (a name or a
// derived UUID is one any user could give a profile of their own first).
std::string made_profile_name(std::string_view device);

// The keys that tell who a profile is for: its type, the device it is bound
// to and the users it is private to (empty for a profile of the system's).
inline constexpr const char* kTypeKey = "connection.type";
inline constexpr const char* kDeviceKey = "connection.interface-name";
inline constexpr const char* kPermissionsKey = "connection.permissions";

// A profile some user made for themselves (settings.modify.own allows that):
// one with connection.permissions set. Read from `nmcli_profile_show`'s
// output holding kPermissionsKey; none when it is missing.
std::optional<bool> private_to_users(std::string_view terse);

// True when the profile, shown with kTypeKey, kDeviceKey and kPermissionsKey,
// is the kind root makes for the device: Ethernet, bound to it, private to
// nobody.
bool fits_made_profile(std::string_view terse, std::string_view device);

// The file NetworkManager keeps the profile of that UUID in, from
// `nmcli_profile_files`' output (tabular terse lines, ':' and '\\' escaped
// with a backslash); none when it is not listed or has no file.
std::optional<std::string> profile_file(std::string_view terse, std::string_view uuid);

// The folder of the profiles NetworkManager stores for the system.
inline constexpr const char* kKeyfileDir = "/etc/NetworkManager/system-connections";

// The profile's IPv4 settings that decide what the device should hold.
ProfileSettings ipv4_keys();

// What NetworkManager says the device holds for IPv4, and its DHCP lease.
struct NmDeviceIp {
  std::vector<std::string> addresses;  // "A/P"
  std::vector<std::string> dns;
  std::string lease_address;  // empty without a lease
  std::vector<std::string> lease_dns;
  bool operator==(const NmDeviceIp&) const = default;
};
NmDeviceIp parse_device_ip(std::string_view terse);

// True when the device holds what the profile's IPv4 settings (`ipv4_keys`,
// as `current_settings` reads them) say: a static profile's addresses (others
// may stand beside them), and as DNS servers the profile's and, when its DNS
// is automatic and it holds a lease, the lease's, and no others, in any
// order. Profiles of other methods are not judged.
bool held_on_device(const ProfileSettings& ipv4, const NmDeviceIp& device);

// Only Ethernet devices get a profile made for them: a Wi-Fi profile needs a
// network and its secret, which a change of addresses does not carry.
bool can_make_profile(const NmDevice& device);

// nmcli's argument lists. Terse output throughout; profiles are named by
// UUID, so no profile name can be taken for an option or another profile.
Args nmcli_device_show(const std::string& device);
Args nmcli_profile_show(const std::string& uuid, const ProfileSettings& keys);
Args nmcli_modify(const std::string& uuid, const ProfileSettings& settings);
Args nmcli_reapply(const std::string& device);
Args nmcli_activate(const std::string& uuid, const std::string& device);
Args nmcli_add(const std::string& device, const std::string& uuid, const ProfileSettings& settings);
Args nmcli_delete(const std::string& uuid);
Args nmcli_lease(const std::string& device);
Args nmcli_device_ip(const std::string& device);
Args nmcli_profile_files();

}  // namespace standins

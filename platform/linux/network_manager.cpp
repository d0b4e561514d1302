/*
 * Turns setup commands into NetworkManager profile settings and nmcli argument lists, and reads
 * nmcli's terse output back. Key-value output goes through parse_terse_fields and is searched with
 * field, while tabular output is split by tabular_fields. held_on_device compares a profile's ipv4
 * settings with what the device reports, to tell whether they are in effect. nm_presence maps a
 * bus answer to known, absent or unknown, or to an error text.
 */
#include "platform/linux/network_manager.hpp"

#include <algorithm>
#include <charconv>
#include <variant>

#include <fmt/format.h>

#include "platform/linux/lines.hpp"

namespace standins {
namespace {

// The value of the key in nmcli's fields or in a profile's settings.
template <class Fields>
std::optional<std::string> field(const Fields& fields, std::string_view key) {
  // A linear search in which the first pair with the key wins; later duplicates are ignored.
  for (const auto& [name, value] : fields) {
    if (name == key) return value;
  }
  return std::nullopt;
}

// No separator goes before the first item, and an empty list gives "".
std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += separator;
    out += item;
  }
  return out;
}

// The keys joined by commas, in the form that nmcli's -f option takes, so that show prints just
// those settings.
std::string keys_of(const ProfileSettings& settings) {
  std::vector<std::string> keys;
  for (const auto& setting : settings) keys.push_back(setting.key);
  return joined(keys, ",");
}

// Each key is followed by its value, as nmcli's modify and add commands take them in pairs.
void append_settings(Args& args, const ProfileSettings& settings) {
  for (const auto& setting : settings) {
    args.push_back(setting.key);
    args.push_back(setting.value);
  }
}

ProfileSettings dns_settings(const SetDnsServers& command) {
  // No servers means a return to automatic DNS: both families' lists are emptied and the lease's
  // servers are no longer ignored.
  if (command.servers.empty()) {
    return {{"ipv4.dns", ""},
            {"ipv4.ignore-auto-dns", "no"},
            {"ipv6.dns", ""},
            {"ipv6.ignore-auto-dns", "no"}};
  }
  // NetworkManager keeps the servers of each address family in a setting of
  // that family.
  std::vector<std::string> v4;
  std::vector<std::string> v6;
  for (const auto& server : command.servers) {
    (std::holds_alternative<netcore::Ipv4>(server) ? v4 : v6).push_back(netcore::format_ip(server));
  }
  return {{"ipv4.dns", joined(v4, ",")},
          {"ipv4.ignore-auto-dns", "yes"},
          {"ipv6.dns", joined(v6, ",")},
          {"ipv6.ignore-auto-dns", "yes"}};
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parse_terse_fields(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> fields;
  for (auto line : split_lines(text)) {
    // A carriage return is dropped for CRLF output. Only the first colon splits the line, so
    // values that contain colons stay whole, and lines without a colon are skipped.
    if (line.ends_with('\r')) line.remove_suffix(1);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    fields.emplace_back(std::string(line.substr(0, colon)), std::string(line.substr(colon + 1)));
  }
  return fields;
}

std::optional<NmDevice> parse_nm_device(std::string_view text) {
  const auto fields = parse_terse_fields(text);
  const auto state = field(fields, "GENERAL.STATE");
  if (!state) return std::nullopt;
  // "100 (connected)", or "100 (connected (externally))" for a configuration
  // that NetworkManager found on the interface and only follows.
  NmDevice device;
  const auto* end = state->data() + state->size();
  // The leading number becomes device.state, and the rest must be " (" through ")" or the whole
  // text is rejected. "100 (connected (externally))" gives state 100 with external set.
  const auto [rest, error] = std::from_chars(state->data(), end, device.state);
  const std::string_view label(rest, end);
  if (error != std::errc{} || !label.starts_with(" (") || !label.ends_with(')')) {
    return std::nullopt;
  }
  device.external = label.ends_with("(externally))");
  // A missing type or profile uuid becomes an empty string, which can_make_profile and
  // has_own_profile treat as none.
  device.type = field(fields, "GENERAL.TYPE").value_or("");
  device.profile = field(fields, "GENERAL.CON-UUID").value_or("");
  return device;
}

bool nm_manages(const NmDevice& device) {
  return device.state != kNmStateUnmanaged;
}

bool has_own_profile(const NmDevice& device) {
  // A profile that NetworkManager only follows from outside does not count as its own.
  return !device.profile.empty() && !device.external;
}

std::expected<NmPresence, std::string> nm_presence(const NmBusAnswer& answer,
                                                   const std::string& device,
                                                   std::chrono::milliseconds waited) {
  using Kind = NmBusAnswer::Kind;
  // Both kinds of timeout share this message, which gives the wait in seconds through {:g}: 1500
  // ms is shown as 1.5.
  const auto silent = [&] {
    return std::unexpected(fmt::format(
        "NetworkManager está en marcha pero no responde: no dijo en {:g} s si gestiona {}; no se "
        "cambió nada",
        std::chrono::duration<double>(waited).count(), device));
  };
  switch (answer.kind) {
    case Kind::device:
      return NmPresence::known;
    case Kind::no_bus:
      return NmPresence::absent;
    case Kind::no_reply:
      return silent();
    case Kind::error:
      // UnknownDevice means NetworkManager answered but has no such device. The two name errors
      // below mean nobody owns the name, which is handled like having no bus.
      if (answer.detail == "org.freedesktop.NetworkManager.UnknownDevice") {
        return NmPresence::unknown;
      }
      if (answer.detail == "org.freedesktop.DBus.Error.NameHasNoOwner" ||
          answer.detail == "org.freedesktop.DBus.Error.ServiceUnknown") {
        return NmPresence::absent;
      }
      // The bus gave up waiting for NetworkManager before we did.
      if (answer.detail == "org.freedesktop.DBus.Error.NoReply" ||
          answer.detail == "org.freedesktop.DBus.Error.Timeout" ||
          answer.detail == "org.freedesktop.DBus.Error.TimedOut") {
        return silent();
      }
      // Any other error name, like a failed call, ends in a message that carries the answer's
      // detail.
      break;
    case Kind::failed:
      break;
  }
  return std::unexpected(
      fmt::format("no se pudo preguntar a NetworkManager por {}: {}; no se cambió nada", device,
                  answer.detail));
}

ProfileSettings profile_settings(const SetupCommand& command) {
  // Manual gives the address as address/prefix, DHCP clears address and gateway with empty values,
  // DNS is delegated, and any other command gives no settings.
  if (const auto* manual = std::get_if<SetManual>(&command)) {
    return {{"ipv4.method", "manual"},
            {"ipv4.addresses",
             fmt::format("{}/{}", netcore::format_ipv4(manual->address), manual->prefix)},
            {"ipv4.gateway", netcore::format_ipv4(manual->gateway)}};
  }
  if (std::holds_alternative<SetDhcp>(command)) {
    return {{"ipv4.method", "auto"}, {"ipv4.addresses", ""}, {"ipv4.gateway", ""}};
  }
  if (const auto* dns = std::get_if<SetDnsServers>(&command)) return dns_settings(*dns);
  return {};
}

std::optional<ProfileSettings> current_settings(const ProfileSettings& wanted,
                                                std::string_view terse) {
  // Every wanted key must appear in the output or the result is nullopt. The values are taken in
  // wanted's order, and wanted's own values are not read.
  const auto fields = parse_terse_fields(terse);
  ProfileSettings current;
  for (const auto& setting : wanted) {
    auto value = field(fields, setting.key);
    if (!value) return std::nullopt;
    current.push_back({setting.key, std::move(*value)});
  }
  return current;
}

bool has_lease(std::string_view terse) {
  for (const auto& [name, value] : parse_terse_fields(terse)) {
    // Any DHCP4.OPTION field counts as evidence of a lease.
    if (name.starts_with("DHCP4.OPTION")) return true;
  }
  return false;
}

std::string made_profile_name(std::string_view device) {
  return fmt::format("Brivola {}", device);
}

namespace {

// nmcli's lists: "a, b" or "a,b".
std::vector<std::string> list_items(std::string_view text) {
  // Items are trimmed of blanks and empty ones are dropped: "a, ,b" gives a and b.
  std::vector<std::string> items;
  while (!text.empty()) {
    const auto comma = text.find(',');
    auto item = text.substr(0, comma);
    while (item.starts_with(' ')) item.remove_prefix(1);
    while (item.ends_with(' ')) item.remove_suffix(1);
    if (!item.empty()) items.emplace_back(item);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return items;
}

// Taken by value so that sorting leaves the caller's lists alone; order and repeats make no
// difference.
bool same_members(std::vector<std::string> a, std::vector<std::string> b) {
  std::ranges::sort(a);
  a.erase(std::unique(a.begin(), a.end()), a.end());
  std::ranges::sort(b);
  b.erase(std::unique(b.begin(), b.end()), b.end());
  return a == b;
}

bool contains(const std::vector<std::string>& items, std::string_view item) {
  return std::ranges::find(items, item) != items.end();
}

// The fields of one tabular terse line, unescaped.
std::vector<std::string> tabular_fields(std::string_view line) {
  // Starts with one field, so an empty line gives one empty field. A backslash takes the next byte
  // literally, so "\:" stays inside a field, and a final lone backslash is kept as is.
  std::vector<std::string> fields(1);
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      fields.back() += line[++i];
    } else if (line[i] == ':') {
      fields.emplace_back();
    } else {
      fields.back() += line[i];
    }
  }
  return fields;
}

}  // namespace

std::optional<bool> private_to_users(std::string_view terse) {
  const auto permissions = field(parse_terse_fields(terse), kPermissionsKey);
  if (!permissions) return std::nullopt;
  // A present but empty value means no restriction; a missing key gives nullopt.
  return !permissions->empty();
}

bool fits_made_profile(std::string_view terse, std::string_view device) {
  const auto fields = parse_terse_fields(terse);
  // A missing key compares unequal to the string, so every key must be present and the permissions
  // must be empty.
  return field(fields, kTypeKey) == "802-3-ethernet" && field(fields, kDeviceKey) == device &&
         field(fields, kPermissionsKey) == "";
}

std::optional<std::string> profile_file(std::string_view terse, std::string_view uuid) {
  for (auto line : split_lines(terse)) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    const auto fields = tabular_fields(line);
    // Only lines with exactly two fields are considered; an empty file name gives nullopt, the
    // same as an unknown uuid.
    if (fields.size() == 2 && fields[0] == uuid) {
      if (fields[1].empty()) return std::nullopt;
      return fields[1];
    }
  }
  return std::nullopt;
}

ProfileSettings ipv4_keys() {
  // Only the keys carry meaning here: the values are empty, and keys_of and current_settings read
  // only the keys.
  return {
      {"ipv4.method", ""}, {"ipv4.addresses", ""}, {"ipv4.dns", ""}, {"ipv4.ignore-auto-dns", ""}};
}

NmDeviceIp parse_device_ip(std::string_view terse) {
  NmDeviceIp device;
  for (const auto& [name, value] : parse_terse_fields(terse)) {
    if (name.starts_with("IP4.ADDRESS[")) {
      device.addresses.push_back(value);
    } else if (name.starts_with("IP4.DNS[")) {
      device.dns.push_back(value);
    } else if (name.starts_with("DHCP4.OPTION[")) {
      // "name = value"; a list of servers is separated by blanks.
      const auto equals = value.find(" = ");
      if (equals == std::string::npos) continue;
      const std::string_view option(value.data(), equals);
      const std::string_view text = std::string_view(value).substr(equals + 3);
      if (option == "ip_address") {
        device.lease_address = text;
      } else if (option == "domain_name_servers") {
        std::string_view rest = text;
        while (!rest.empty()) {
          const auto blank = rest.find(' ');
          // blank != 0 skips the empty pieces that repeated blanks leave; with npos, substr takes
          // the rest.
          if (blank != 0) device.lease_dns.emplace_back(rest.substr(0, blank));
          if (blank == std::string_view::npos) break;
          rest.remove_prefix(blank + 1);
        }
      }
    }
  }
  return device;
}

bool held_on_device(const ProfileSettings& ipv4, const NmDeviceIp& device) {
  const std::string method = field(ipv4, "ipv4.method").value_or("");
  auto servers = list_items(field(ipv4, "ipv4.dns").value_or(""));
  if (method == "manual") {
    for (const auto& address : list_items(field(ipv4, "ipv4.addresses").value_or(""))) {
      // Manual: each configured address must appear exactly as written in the device's list.
      if (!contains(device.addresses, address)) return false;
    }
  } else if (method == "auto") {
    if (!device.lease_address.empty()) {
      const bool leased = std::ranges::any_of(device.addresses, [&](const std::string& address) {
        return address.starts_with(device.lease_address + "/");
      });
      if (!leased) return false;
      if (field(ipv4, "ipv4.ignore-auto-dns") == "no") {
        servers.insert(servers.end(), device.lease_dns.begin(), device.lease_dns.end());
      }
    }
  } else {
    // Any other method, or none, is not checked and counts as in effect.
    return true;
  }
  // The device's DNS servers must form the same set as the expected ones.
  return same_members(servers, device.dns);
}

bool can_make_profile(const NmDevice& device) {
  return device.type == "ethernet";
}

Args nmcli_device_show(const std::string& device) {
  // Terse output of exactly the fields that parse_nm_device reads.
  return {"-t", "-f", "GENERAL.STATE,GENERAL.TYPE,GENERAL.CON-UUID", "device", "show", device};
}

Args nmcli_profile_show(const std::string& uuid, const ProfileSettings& keys) {
  return {"-t", "-f", keys_of(keys), "connection", "show", "uuid", uuid};
}

Args nmcli_modify(const std::string& uuid, const ProfileSettings& settings) {
  Args args{"connection", "modify", "uuid", uuid};
  append_settings(args, settings);
  return args;
}

Args nmcli_reapply(const std::string& device) {
  return {"device", "reapply", device};
}

Args nmcli_activate(const std::string& uuid, const std::string& device) {
  return {"connection", "up", "uuid", uuid, "ifname", device};
}

Args nmcli_add(const std::string& device, const std::string& uuid,
               const ProfileSettings& settings) {
  // The new profile gets the caller's uuid and the name from made_profile_name, so later calls can
  // find it by uuid.
  Args args{"connection",      "add",  "type",     "ethernet",
            "ifname",          device, "con-name", made_profile_name(device),
            "connection.uuid", uuid};
  append_settings(args, settings);
  return args;
}

Args nmcli_delete(const std::string& uuid) {
  return {"connection", "delete", "uuid", uuid};
}

Args nmcli_lease(const std::string& device) {
  // DHCP4 fields only, the ones has_lease looks for.
  return {"-t", "-f", "DHCP4", "device", "show", device};
}

Args nmcli_device_ip(const std::string& device) {
  // Address, DNS and DHCP4 option fields, the ones parse_device_ip reads.
  return {"-t", "-f", "IP4,DHCP4", "device", "show", device};
}

Args nmcli_profile_files() {
  // Two columns in terse tabular form, the ones profile_file splits with tabular_fields.
  return {"-t", "-f", "UUID,FILENAME", "connection", "show"};
}

}  // namespace standins

#include "platform/linux/network_manager.hpp"

#include <sodium.h>

#include <charconv>
#include <variant>

#include <fmt/format.h>

#include "netcore/sodium_init.hpp"
#include "netcore/uuid.hpp"
#include "platform/linux/lines.hpp"

namespace standins {
namespace {

std::optional<std::string> field(const std::vector<std::pair<std::string, std::string>>& fields,
                                 std::string_view key) {
  for (const auto& [name, value] : fields) {
    if (name == key) return value;
  }
  return std::nullopt;
}

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += separator;
    out += item;
  }
  return out;
}

std::string keys_of(const ProfileSettings& settings) {
  std::vector<std::string> keys;
  for (const auto& setting : settings) keys.push_back(setting.key);
  return joined(keys, ",");
}

void append_settings(Args& args, const ProfileSettings& settings) {
  for (const auto& setting : settings) {
    args.push_back(setting.key);
    args.push_back(setting.value);
  }
}

ProfileSettings dns_settings(const SetDnsServers& command) {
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
  const auto [rest, error] = std::from_chars(state->data(), end, device.state);
  const std::string_view label(rest, end);
  if (error != std::errc{} || !label.starts_with(" (") || !label.ends_with(')')) {
    return std::nullopt;
  }
  device.external = label.ends_with("(externally))");
  device.type = field(fields, "GENERAL.TYPE").value_or("");
  device.profile = field(fields, "GENERAL.CON-UUID").value_or("");
  return device;
}

bool nm_manages(const NmDevice& device) {
  return device.state != kNmStateUnmanaged;
}

bool has_own_profile(const NmDevice& device) {
  return !device.profile.empty() && !device.external;
}

bool nm_unreachable(std::optional<int> code, std::string_view error_text) {
  constexpr int kNotRunning = 8;
  return code == kNotRunning ||
         error_text.find("Could not create NMClient object") != std::string_view::npos;
}

ProfileSettings profile_settings(const SetupCommand& command) {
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
    if (name.starts_with("DHCP4.OPTION")) return true;
  }
  return false;
}

std::string made_profile_name(std::string_view device) {
  return fmt::format("Brivola {}", device);
}

std::string made_profile_uuid(std::string_view device) {
  netcore::ensure_sodium();
  const std::string name = fmt::format("brivola networksetup profile:{}", device);
  netcore::Uuid uuid;
  crypto_generichash(uuid.bytes.data(), uuid.bytes.size(),
                     reinterpret_cast<const unsigned char*>(name.data()), name.size(), nullptr, 0);
  // Version 8 (a UUID of the maker's own scheme) in the RFC 9562 variant.
  uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0f) | 0x80);
  uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3f) | 0x80);
  return uuid.to_string();
}

bool can_make_profile(const NmDevice& device) {
  return device.type == "ethernet";
}

Args nmcli_device_show(const std::string& device) {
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

Args nmcli_add(const std::string& device, const ProfileSettings& settings) {
  Args args{"connection",
            "add",
            "type",
            "ethernet",
            "ifname",
            device,
            "con-name",
            made_profile_name(device),
            "connection.uuid",
            made_profile_uuid(device)};
  append_settings(args, settings);
  return args;
}

Args nmcli_delete(const std::string& uuid) {
  return {"connection", "delete", "uuid", uuid};
}

Args nmcli_lease(const std::string& device) {
  return {"-t", "-f", "DHCP4", "device", "show", device};
}

}  // namespace standins

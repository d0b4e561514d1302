// A saved network profile and the Wi-Fi rule that can select it: the records,
// their JSON forms (compact and pretty) and the apply request of a profile.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "netcore/apply_request.hpp"
#include "netcore/json/source.hpp"
#include "netcore/json/value.hpp"
#include "netcore/json/writer.hpp"
#include "netcore/uuid.hpp"

namespace netcore {

// Selects the profile when the Wi-Fi network of this name is joined.
struct WifiSsid {
  std::string ssid;
  bool operator==(const WifiSsid&) const = default;
};
// Tagged by "kind"; one variant so far.
using AutoRule = std::variant<WifiSsid>;

struct Profile {
  Uuid id;
  std::string name;
  std::optional<std::string> color;  // kept for the window, never looked at here
  std::string adapter;
  Ipv4Config ipv4;
  DnsConfig dns;
  std::vector<AutoRule> rules;
  bool auto_apply = false;            // apply without asking when a rule matches
  std::optional<std::string> hotkey;  // accelerator text
  bool operator==(const Profile&) const = default;
};

enum class ProfileField { id, name, color, adapter, ipv4, dns, rules, auto_apply, hotkey };
// The field a JSON key names (the whole key, case counts), or none.
std::optional<ProfileField> match_profile_field(std::string_view key);

// Reads one profile at the source's position.
json::Expected<Profile> read_profile(json::Source& source);
// Reads one profile from a parsed value (the arguments of the page's commands).
json::Expected<Profile> read_profile(const json::Value& value);
// Reads a whole JSON text holding an array of profiles and nothing but white
// space around it.
json::Expected<std::vector<Profile>> read_profile_list(std::string_view text);
json::Expected<AutoRule> read_auto_rule(json::Source& source);

// The profile as one JSON object in the writer's layout.
void write_profile(json::Writer& writer, const Profile& profile);
// The profile as a compact JSON object.
std::string write_profile(const Profile& profile);
std::string write_profile_list(std::span<const Profile> profiles,
                               json::Layout layout = json::Layout::compact);

// What applying the profile changes: copies of its adapter, IPv4 and DNS.
ApplyRequest request_from_profile(const Profile& profile);

}  // namespace netcore

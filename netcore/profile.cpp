/*
 * Reads and writes saved profiles as JSON. `read_struct` accepts a profile in either of two forms.
 * The object form puts its members into a `ProfileParts` collector, which is checked for the five
 * required fields once the object ends. The array form gives the same fields by position, in field
 * order. Rules inside a profile are tagged by "kind" and also come as an object or an array.
 * Writing always produces the object form with every key, and the list reader also requires that
 * nothing but white space follows the top-level array.
 */
#include "netcore/profile.hpp"

#include "netcore/json/text_source.hpp"
#include "netcore/json/value_source.hpp"
#include "netcore/record_fields.hpp"

namespace netcore {

using json::Expected;
using json::Source;

namespace {

// Used as the expectation when a required position of the array form is absent; for example `[]`
// fails with "invalid length 0, expected struct Profile with 9 elements".
constexpr std::string_view kProfileLength = "struct Profile with 9 elements";

// Reads the members left after the tag is taken, and matches only "ssid". From text, a repeated
// ssid is an error ("duplicate field `ssid`").
Expected<WifiSsid> read_wifi_object(Source& s) {
  std::optional<std::string> ssid;
  auto members = json::read_members(
      s, [](std::string_view key) { return key == "ssid" ? std::optional(true) : std::nullopt; },
      [&](bool) { return read_member(s, ssid, "ssid", read_string); });
  if (!members) return std::unexpected(members.error());
  // Checked only after every member has been read, so the order of "ssid" among the other keys
  // does not matter.
  if (!ssid) return std::unexpected(s.error(json::missing_field("ssid")));
  return WifiSsid{std::move(*ssid)};
}

Expected<WifiSsid> read_wifi_array(Source& s) {
  // The tag has already been taken from the array, so the SSID sits at position 0 of what remains;
  // `["wifiSsid"]` fails here with "invalid length 0".
  if (auto more = required_element(s, 0, "struct variant AutoRule::WifiSsid with 1 element");
      !more) {
    return std::unexpected(more.error());
  }
  auto ssid = read_string(s);
  if (!ssid) return std::unexpected(ssid.error());
  return WifiSsid{std::move(*ssid)};
}

// Collects the rules in document order. The first rule that fails ends the read with its own
// error, and the rules gathered so far are dropped.
Expected<std::vector<AutoRule>> read_rules(Source& source) {
  std::vector<AutoRule> rules;
  auto read = json::read_sequence(source, "a sequence", [&](Source& s) -> Expected<void> {
    auto rule = read_auto_rule(s);
    if (!rule) return std::unexpected(rule.error());
    rules.push_back(std::move(*rule));
    return {};
  });
  if (!read) return std::unexpected(read.error());
  return rules;
}

// The fields of a profile as they are met; a required one still empty at the
// end is missing.
struct ProfileParts {
  std::optional<Uuid> id;
  std::optional<std::string> name;
  // The outer optional records whether the key was seen, and the inner one whether its value was
  // null; `take()` turns both cases into none.
  std::optional<std::optional<std::string>> color;
  std::optional<std::string> adapter;
  std::optional<Ipv4Config> ipv4;
  std::optional<DnsConfig> dns;
  std::optional<std::vector<AutoRule>> rules;
  std::optional<bool> auto_apply;
  std::optional<std::optional<std::string>> hotkey;

  // Precondition: id, name, adapter, ipv4 and dns are all set. `read_profile_object` checks this,
  // and the required positions of the array form ensure it. Fields never met take their defaults:
  // no color, no hotkey, no rules, and autoApply false.
  Profile take() {
    return Profile{*id,
                   std::move(*name),
                   std::move(color).value_or(std::nullopt),
                   std::move(*adapter),
                   std::move(*ipv4),
                   std::move(*dns),
                   std::move(rules).value_or(std::vector<AutoRule>{}),
                   auto_apply.value_or(false),
                   std::move(hotkey).value_or(std::nullopt)};
  }
};

// Routes one field to its slot in `p`, passing the JSON key that error messages name; for
// `auto_apply` that key is "autoApply".
Expected<void> read_profile_member(Source& s, ProfileField field, ProfileParts& p) {
  switch (field) {
    case ProfileField::id:
      return read_member(s, p.id, "id", read_uuid);
    case ProfileField::name:
      return read_member(s, p.name, "name", read_string);
    case ProfileField::color:
      return read_member(s, p.color, "color", read_optional_string);
    case ProfileField::adapter:
      return read_member(s, p.adapter, "adapter", read_string);
    case ProfileField::ipv4:
      return read_member(s, p.ipv4, "ipv4", read_ipv4_config);
    case ProfileField::dns:
      return read_member(s, p.dns, "dns", read_dns_config);
    case ProfileField::rules:
      return read_member(s, p.rules, "rules", read_rules);
    case ProfileField::auto_apply:
      return read_member(s, p.auto_apply, "autoApply", read_boolean);
    case ProfileField::hotkey:
      return read_member(s, p.hotkey, "hotkey", read_optional_string);
  }
  // Reached only for a `ProfileField` value outside the enumerators; nothing is read in that case.
  return {};
}

Expected<Profile> read_profile_object(Source& s) {
  ProfileParts parts;
  // `match_profile_field` decides which keys are read. A key it does not match, such as "Name",
  // leaves its field unset, and the field is then reported missing below.
  auto members = json::read_members(
      s, match_profile_field, [&](auto field) { return read_profile_member(s, field, parts); });
  if (!members) return std::unexpected(members.error());
  // Each error is built at the source's position after the whole object, which is its closing
  // brace. For example, a listed object lacking only id and name reports "missing field `id`" at
  // column 65.
  if (!parts.id) return std::unexpected(s.error(json::missing_field("id")));
  if (!parts.name) return std::unexpected(s.error(json::missing_field("name")));
  if (!parts.adapter) return std::unexpected(s.error(json::missing_field("adapter")));
  if (!parts.ipv4) return std::unexpected(s.error(json::missing_field("ipv4")));
  if (!parts.dns) return std::unexpected(s.error(json::missing_field("dns")));
  return parts.take();
}

// The array form gives the fields by position; `color` and the last three may
// be left off from the end.
Expected<Profile> read_profile_array(Source& s) {
  ProfileParts parts;
  // Same order as the enumerators and as the keys that `write_profile` emits.
  constexpr ProfileField kOrder[] = {
      ProfileField::id,      ProfileField::name,       ProfileField::color,
      ProfileField::adapter, ProfileField::ipv4,       ProfileField::dns,
      ProfileField::rules,   ProfileField::auto_apply, ProfileField::hotkey};
  for (std::size_t position = 0; position < std::size(kOrder); ++position) {
    const ProfileField field = kOrder[position];
    // An optional field is read only if the array still has an element. Once one is absent the
    // array has ended, so each later optional field is skipped as well.
    const bool optional = field == ProfileField::color || field == ProfileField::rules ||
                          field == ProfileField::auto_apply || field == ProfileField::hotkey;
    if (optional) {
      auto more = s.has_element();
      if (!more) return std::unexpected(more.error());
      if (!*more) continue;
    } else if (auto more = required_element(s, position, kProfileLength); !more) {
      return std::unexpected(more.error());
    }
    if (auto read = read_profile_member(s, field, parts); !read) {
      return std::unexpected(read.error());
    }
  }
  // Every required position was read before reaching here, so `take()` finds its five fields set.
  return parts.take();
}

}  // namespace

std::optional<ProfileField> match_profile_field(std::string_view key) {
  if (key == "id") return ProfileField::id;
  if (key == "name") return ProfileField::name;
  if (key == "color") return ProfileField::color;
  if (key == "adapter") return ProfileField::adapter;
  if (key == "ipv4") return ProfileField::ipv4;
  if (key == "dns") return ProfileField::dns;
  if (key == "rules") return ProfileField::rules;
  if (key == "autoApply") return ProfileField::auto_apply;
  if (key == "hotkey") return ProfileField::hotkey;
  return std::nullopt;
}

Expected<AutoRule> read_auto_rule(Source& source) {
  // Takes "kind" from an object, or the first element from an array, and accepts only "wifiSsid"
  // in exact case. A missing tag, an unknown name or a non-string tag fails here.
  auto tagged = json::read_tagged(source, "kind", "internally tagged enum AutoRule", {"wifiSsid"});
  if (!tagged) return std::unexpected(tagged.error());
  // The remaining members or elements are read through a `ValueSource` built from what the tag
  // read left behind.
  json::ValueSource rest(tagged->rest, tagged->taken);
  auto rule = json::read_struct(rest, "struct variant AutoRule::WifiSsid", read_wifi_object,
                                read_wifi_array);
  if (!rule) return std::unexpected(rule.error());
  // No dispatch on the tag is needed, because `WifiSsid` is `AutoRule`'s only alternative.
  return AutoRule(std::move(*rule));
}

Expected<Profile> read_profile(Source& source) {
  // `read_struct` picks the object or array reader by the value's form; any other value fails with
  // "expected struct Profile".
  return json::read_struct(source, "struct Profile", read_profile_object, read_profile_array);
}

Expected<Profile> read_profile(const json::Value& value) {
  // Errors read from a parsed value carry no position, and a repeated key has already been reduced
  // to its last occurrence.
  json::ValueSource source(value);
  return read_profile(source);
}

Expected<std::vector<Profile>> read_profile_list(std::string_view text) {
  json::TextSource source(text);
  std::vector<Profile> profiles;
  // Stops at the first element that fails; that element's error, with its position, becomes the
  // list's error.
  auto read = json::read_sequence(source, "a sequence", [&](Source& s) -> Expected<void> {
    auto profile = read_profile(s);
    if (!profile) return std::unexpected(profile.error());
    profiles.push_back(std::move(*profile));
    return {};
  });
  if (!read) return std::unexpected(read.error());
  // Rejects anything after the array except white space; for example, "[] []" fails with trailing
  // characters at column 4.
  if (auto end = source.finish(); !end) return std::unexpected(end.error());
  return profiles;
}

// Always writes the object form with every key in field order, using null for an absent color or
// hotkey and `[]` for no rules. Reading the output back therefore yields an equal Profile.
void write_profile(json::Writer& w, const Profile& profile) {
  w.begin_object();
  w.key("id");
  w.string(profile.id.to_string());
  w.key("name");
  w.string(profile.name);
  w.key("color");
  write_optional_string(w, profile.color);
  w.key("adapter");
  w.string(profile.adapter);
  // These writers emit their own "ipv4" and "dns" keys, which is why no `key()` call precedes
  // them.
  write_ipv4_config(w, profile.ipv4);
  write_dns_config(w, profile.dns);
  w.key("rules");
  w.begin_array();
  for (const AutoRule& rule : profile.rules) {
    // `std::get` relies on `WifiSsid` being the only alternative; a rule holding any other would
    // throw `bad_variant_access`.
    const auto& wifi = std::get<WifiSsid>(rule);
    w.begin_object();
    w.key("kind");
    w.string("wifiSsid");
    w.key("ssid");
    w.string(wifi.ssid);
    w.end_object();
  }
  w.end_array();
  w.key("autoApply");
  w.boolean(profile.auto_apply);
  w.key("hotkey");
  write_optional_string(w, profile.hotkey);
  w.end_object();
}

std::string write_profile(const Profile& profile) {
  json::Writer w;
  write_profile(w, profile);
  return w.take();
}

std::string write_profile_list(std::span<const Profile> profiles, json::Layout layout) {
  json::Writer w(layout);
  w.begin_array();
  // An empty span still produces "[]" in either layout.
  for (const Profile& profile : profiles) write_profile(w, profile);
  w.end_array();
  return w.take();
}

ApplyRequest request_from_profile(const Profile& profile) {
  return ApplyRequest{profile.adapter, profile.ipv4, profile.dns};
}

}  // namespace netcore

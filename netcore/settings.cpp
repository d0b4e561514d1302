/*
 * Reads settings from JSON text or from a parsed value, in object or array form, and writes them
 * as an object with all four keys. Both readers collect fields into SettingsParts, where a field
 * not yet read holds no value. take() then fills each gap from a default-constructed Settings.
 * match_settings_field and read_settings_member share the same four key spellings.
 */
#include "netcore/settings.hpp"

#include "netcore/json/text_source.hpp"
#include "netcore/json/value_source.hpp"
#include "netcore/record_fields.hpp"

namespace netcore {

using json::Expected;
using json::Source;

namespace {

struct SettingsParts {
  std::optional<bool> autoswitch;
  std::optional<bool> notify;
  std::optional<bool> start_minimized;
  // The outer optional says whether the key was read; the inner one is the value itself, empty for
  // a JSON null.
  std::optional<std::optional<Uuid>> active_profile;

  Settings take() const {
    const Settings defaults;
    return Settings{autoswitch.value_or(defaults.autoswitch), notify.value_or(defaults.notify),
                    start_minimized.value_or(defaults.start_minimized),
                    active_profile.value_or(defaults.active_profile)};
  }
};

Expected<std::optional<Uuid>> read_optional_uuid(Source& s) {
  return json::read_optional(s, read_uuid);
}

// Each case names its key as match_settings_field spells it, so a key is stored in the part it
// matched.
Expected<void> read_settings_member(Source& s, SettingsField field, SettingsParts& p) {
  switch (field) {
    case SettingsField::autoswitch:
      return read_member(s, p.autoswitch, "autoswitch", read_boolean);
    case SettingsField::notify:
      return read_member(s, p.notify, "notify", read_boolean);
    case SettingsField::start_minimized:
      return read_member(s, p.start_minimized, "startMinimized", read_boolean);
    case SettingsField::active_profile:
      return read_member(s, p.active_profile, "activeProfile", read_optional_uuid);
  }
  // Reached only for a value outside the four enumerators; nothing is read.
  return {};
}

Expected<Settings> read_settings_object(Source& s) {
  SettingsParts parts;
  // Keys the matcher does not name are passed over, as the tests show for "extra" and "Notify".
  auto members = json::read_members(
      s, match_settings_field, [&](auto field) { return read_settings_member(s, field, parts); });
  if (!members) return std::unexpected(members.error());
  return parts.take();
}

// Every field may be left off from the end of the array form.
Expected<Settings> read_settings_array(Source& s) {
  SettingsParts parts;
  for (const SettingsField field :
       {SettingsField::autoswitch, SettingsField::notify, SettingsField::start_minimized,
        SettingsField::active_profile}) {
    auto more = s.has_element();
    if (!more) return std::unexpected(more.error());
    // Example: [false] reads autoswitch, finds no second element and stops, so the other three
    // fields keep their defaults.
    if (!*more) break;
    if (auto read = read_settings_member(s, field, parts); !read) {
      return std::unexpected(read.error());
    }
  }
  return parts.take();
}

}  // namespace

std::optional<SettingsField> match_settings_field(std::string_view key) {
  if (key == "autoswitch") return SettingsField::autoswitch;
  if (key == "notify") return SettingsField::notify;
  if (key == "startMinimized") return SettingsField::start_minimized;
  if (key == "activeProfile") return SettingsField::active_profile;
  return std::nullopt;
}

Expected<Settings> read_settings(Source& source) {
  return json::read_struct(source, "struct Settings", read_settings_object, read_settings_array);
}

Expected<Settings> read_settings(std::string_view text) {
  json::TextSource source(text);
  auto settings = read_settings(source);
  if (!settings) return settings;
  // The rest of the text is checked only after the settings have been read, so "{} {}" fails with
  // trailing characters.
  if (auto end = source.finish(); !end) return std::unexpected(end.error());
  return settings;
}

Expected<Settings> read_settings_value(const json::Value& value) {
  json::ValueSource source(value);
  // There is no finish step, since a parsed value has no text after it.
  return read_settings(source);
}

void write_settings(json::Writer& w, const Settings& settings) {
  w.begin_object();
  w.key("autoswitch");
  w.boolean(settings.autoswitch);
  w.key("notify");
  w.boolean(settings.notify);
  w.key("startMinimized");
  w.boolean(settings.start_minimized);
  w.key("activeProfile");
  // No active profile is written as null, which the reader takes back as no profile.
  if (settings.active_profile) {
    w.string(settings.active_profile->to_string());
  } else {
    w.null();
  }
  w.end_object();
}

std::string write_settings(const Settings& settings, json::Layout layout) {
  json::Writer w(layout);
  write_settings(w, settings);
  return w.take();
}

}  // namespace netcore

// The user's settings: the record, its defaults and its JSON forms.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "netcore/json/source.hpp"
#include "netcore/json/value.hpp"
#include "netcore/json/writer.hpp"
#include "netcore/uuid.hpp"

namespace netcore {

// Default-constructed, it is the default settings: what a missing settings
// file reads as, and where a settings object's absent keys take their values.
struct Settings {
  bool autoswitch = true;       // the Wi-Fi watcher acts on profile rules
  bool notify = true;           // applies and suggestions are announced
  bool start_minimized = true;  // stored and returned only
  // The profile last applied with success; it may name a profile since removed.
  std::optional<Uuid> active_profile;
  bool operator==(const Settings&) const = default;
};

enum class SettingsField { autoswitch, notify, start_minimized, active_profile };
// The field a JSON key names (the whole key, case counts), or none.
std::optional<SettingsField> match_settings_field(std::string_view key);

json::Expected<Settings> read_settings(json::Source& source);
// A whole JSON text holding one settings object (or array) and nothing but
// white space around it.
json::Expected<Settings> read_settings(std::string_view text);
// A parsed value (the argument of the settings command).
json::Expected<Settings> read_settings_value(const json::Value& value);

void write_settings(json::Writer& writer, const Settings& settings);
std::string write_settings(const Settings& settings, json::Layout layout = json::Layout::compact);

}  // namespace netcore

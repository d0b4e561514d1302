// One recorded apply (a history entry) and the JSON forms of the history list.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "netcore/json/source.hpp"
#include "netcore/json/writer.hpp"
#include "netcore/rfc3339.hpp"
#include "netcore/uuid.hpp"

namespace netcore {

struct HistoryEntry {
  DateTime at;  // just after the apply ended; kept in the offset it was read with
  Uuid profile_id;
  std::string profile_name;         // the name at that time
  std::optional<std::string> ssid;  // the Wi-Fi network then joined, if any
  bool ok = false;
  std::optional<std::string> message;  // the error's text when the apply failed
  std::string trigger;                 // "manual", "tray", "hotkey" or "auto"; read as any text
  bool operator==(const HistoryEntry&) const = default;
};

enum class HistoryField { at, profile_id, profile_name, ssid, ok, message, trigger };
// The field a JSON key names (the whole key, case counts), or none.
std::optional<HistoryField> match_history_field(std::string_view key);

json::Expected<HistoryEntry> read_history_entry(json::Source& source);
// A whole JSON text holding an array of entries and nothing but white space
// around it.
json::Expected<std::vector<HistoryEntry>> read_history(std::string_view text);

void write_history_entry(json::Writer& writer, const HistoryEntry& entry);
std::string write_history(std::span<const HistoryEntry> entries,
                          json::Layout layout = json::Layout::compact);

}  // namespace netcore

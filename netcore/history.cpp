/*
 * Reads and writes the JSON forms of history entries. One entry is read either as an object keyed
 * by field name or as a seven-element array in field order. Both paths fill a HistoryParts through
 * read_history_member, and the required fields are checked before take builds the entry.
 * read_history reads a whole text as a sequence of entries and rejects anything left after it.
 * Writing always gives the object form with keys in one fixed order, and ssid and message become
 * null when they are none.
 */
#include "netcore/history.hpp"

#include "netcore/json/text_source.hpp"
#include "netcore/record_fields.hpp"

namespace netcore {

using json::Expected;
using json::Source;

namespace {

// Each member stays empty until its value is read. ssid and message are optional twice over so
// that a member left out differs from one given as null; take folds both cases into none. take
// dereferences at, profile_id, profile_name, ok and trigger, so those must all be set before it is
// called.
struct HistoryParts {
  std::optional<DateTime> at;
  std::optional<Uuid> profile_id;
  std::optional<std::string> profile_name;
  std::optional<std::optional<std::string>> ssid;
  std::optional<bool> ok;
  std::optional<std::optional<std::string>> message;
  std::optional<std::string> trigger;

  HistoryEntry take() {
    return HistoryEntry{*at,
                        *profile_id,
                        std::move(*profile_name),
                        std::move(ssid).value_or(std::nullopt),
                        *ok,
                        std::move(message).value_or(std::nullopt),
                        std::move(*trigger)};
  }
};

// Both the object form and the array form go through here. Each case hands read_member the slot to
// fill, the JSON key name and the reader for that field's value.
Expected<void> read_history_member(Source& s, HistoryField field, HistoryParts& p) {
  switch (field) {
    case HistoryField::at:
      return read_member(s, p.at, "at", read_date_time);
    case HistoryField::profile_id:
      return read_member(s, p.profile_id, "profileId", read_uuid);
    case HistoryField::profile_name:
      return read_member(s, p.profile_name, "profileName", read_string);
    case HistoryField::ssid:
      return read_member(s, p.ssid, "ssid", read_optional_string);
    case HistoryField::ok:
      return read_member(s, p.ok, "ok", read_boolean);
    case HistoryField::message:
      return read_member(s, p.message, "message", read_optional_string);
    case HistoryField::trigger:
      return read_member(s, p.trigger, "trigger", read_string);
  }
  // Reached only when the field holds a value outside the enumerators, since every listed case
  // returns.
  return {};
}

// read_members gives each recognised key to the lambda. After the object ends, the required fields
// are checked in the order at, profileId, profileName, ok, trigger, and only the first one missing
// is reported. ssid and message may be left out.
Expected<HistoryEntry> read_entry_object(Source& s) {
  HistoryParts parts;
  auto members = json::read_members(
      s, match_history_field, [&](auto field) { return read_history_member(s, field, parts); });
  if (!members) return std::unexpected(members.error());
  // The error is placed where the source stands after the members. For
  // [{"profileName":"Casa","trigger":"auto"}] that is column 40, the closing brace.
  if (!parts.at) return std::unexpected(s.error(json::missing_field("at")));
  if (!parts.profile_id) return std::unexpected(s.error(json::missing_field("profileId")));
  if (!parts.profile_name) return std::unexpected(s.error(json::missing_field("profileName")));
  if (!parts.ok) return std::unexpected(s.error(json::missing_field("ok")));
  if (!parts.trigger) return std::unexpected(s.error(json::missing_field("trigger")));
  return parts.take();
}

// The array form gives all seven fields by position; none may be left off.
Expected<HistoryEntry> read_entry_array(Source& s) {
  HistoryParts parts;
  constexpr HistoryField kOrder[] = {
      HistoryField::at, HistoryField::profile_id, HistoryField::profile_name, HistoryField::ssid,
      HistoryField::ok, HistoryField::message,    HistoryField::trigger};
  // A short array fails at the first position with no element. Six elements give "invalid length
  // 6"; an empty array gives "invalid length 0".
  for (std::size_t position = 0; position < std::size(kOrder); ++position) {
    if (auto more = required_element(s, position, "struct HistoryEntry with 7 elements"); !more) {
      return std::unexpected(more.error());
    }
    if (auto read = read_history_member(s, kOrder[position], parts); !read) {
      return std::unexpected(read.error());
    }
  }
  // Every position has been read by this point, so all five required slots are set and take is
  // sound.
  return parts.take();
}

}  // namespace

// A key that matches none of these, including one that differs only in case, gives none.
std::optional<HistoryField> match_history_field(std::string_view key) {
  if (key == "at") return HistoryField::at;
  if (key == "profileId") return HistoryField::profile_id;
  if (key == "profileName") return HistoryField::profile_name;
  if (key == "ssid") return HistoryField::ssid;
  if (key == "ok") return HistoryField::ok;
  if (key == "message") return HistoryField::message;
  if (key == "trigger") return HistoryField::trigger;
  return std::nullopt;
}

Expected<HistoryEntry> read_history_entry(Source& source) {
  // The value's kind picks the reader, object or array. Any other kind fails with a type error
  // naming "struct HistoryEntry", for example [7].
  return json::read_struct(source, "struct HistoryEntry", read_entry_object, read_entry_array);
}

Expected<std::vector<HistoryEntry>> read_history(std::string_view text) {
  json::TextSource source(text);
  std::vector<HistoryEntry> entries;
  // Each entry is appended as soon as it is read. On any error the partly filled vector is dropped
  // and only the error is returned.
  auto read = json::read_sequence(source, "a sequence", [&](Source& s) -> Expected<void> {
    auto entry = read_history_entry(s);
    if (!entry) return std::unexpected(entry.error());
    entries.push_back(std::move(*entry));
    return {};
  });
  if (!read) return std::unexpected(read.error());
  // Even after a whole array has been read, text left after it still fails the read.
  if (auto end = source.finish(); !end) return std::unexpected(end.error());
  return entries;
}

// Keys are written in the same order as the HistoryField enumerators. The UUID is written in its
// to_string form, which the tests show as lowercase and hyphenated, whatever form it was read in.
void write_history_entry(json::Writer& w, const HistoryEntry& entry) {
  w.begin_object();
  w.key("at");
  w.string(entry.at.to_rfc3339());
  w.key("profileId");
  w.string(entry.profile_id.to_string());
  w.key("profileName");
  w.string(entry.profile_name);
  w.key("ssid");
  write_optional_string(w, entry.ssid);
  w.key("ok");
  w.boolean(entry.ok);
  w.key("message");
  write_optional_string(w, entry.message);
  w.key("trigger");
  w.string(entry.trigger);
  w.end_object();
}

// The layout only changes the white space: compact by default, indented when pretty is asked for.
std::string write_history(std::span<const HistoryEntry> entries, json::Layout layout) {
  json::Writer w(layout);
  w.begin_array();
  for (const HistoryEntry& entry : entries) write_history_entry(w, entry);
  w.end_array();
  return w.take();
}

}  // namespace netcore

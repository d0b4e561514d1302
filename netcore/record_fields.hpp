// Field readers and writers shared by the stored records (profile, settings,
// history entry): identifiers, times, and the bookkeeping of object and array
// forms.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "netcore/json/source.hpp"
#include "netcore/json/writer.hpp"
#include "netcore/rfc3339.hpp"
#include "netcore/uuid.hpp"

namespace netcore {

// A UUID string in any of its four forms; other texts are "UUID parsing
// failed: …".
json::Expected<Uuid> read_uuid(json::Source& source);
// An RFC 3339 date and time, keeping its offset.
json::Expected<DateTime> read_date_time(json::Source& source);
json::Expected<std::string> read_string(json::Source& source);
json::Expected<bool> read_boolean(json::Source& source);
// A string, or null for none.
json::Expected<std::optional<std::string>> read_optional_string(json::Source& source);

// Reads the value of an object member into `slot`; a member whose field was
// already read is refused as a duplicate before its value is looked at.
template <class T, class ReadFn>
json::Expected<void> read_member(json::Source& source, std::optional<T>& slot, std::string_view key,
                                 ReadFn read) {
  if (slot) return std::unexpected(source.error(json::duplicate_field(key)));
  auto value = read(source);
  if (!value) return std::unexpected(std::move(value.error()));
  slot = std::move(*value);
  return {};
}

// The next element of a record given as an array, or none at its end.
json::Expected<bool> next_element(json::Source& source);
// The next element, which a required field needs: at the end of the array the
// read fails with "invalid length {position}, expected {expected}".
json::Expected<void> required_element(json::Source& source, std::size_t position,
                                      std::string_view expected);

// A string, or null for none.
void write_optional_string(json::Writer& writer, const std::optional<std::string>& text);

}  // namespace netcore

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

using json::read_boolean;
using json::read_member;
using json::read_string;
using json::required_element;

// A UUID string in any of its four forms; other texts are "UUID parsing
// failed: …".
json::Expected<Uuid> read_uuid(json::Source& source);
// An RFC 3339 date and time, keeping its offset.
json::Expected<DateTime> read_date_time(json::Source& source);
// A string, or null for none.
json::Expected<std::optional<std::string>> read_optional_string(json::Source& source);

// A string, or null for none.
void write_optional_string(json::Writer& writer, const std::optional<std::string>& text);

}  // namespace netcore

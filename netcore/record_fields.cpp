/*
 * Implements the shared field readers on top of the json helpers. UUIDs and RFC 3339 times are
 * read as strings and then parsed. An optional string maps JSON null to none, and the writer maps
 * none back to null.
 */
#include "netcore/record_fields.hpp"

namespace netcore {

json::Expected<Uuid> read_uuid(json::Source& source) {
  return json::read_parsed_string(source, "a formatted UUID string",
                                  [](std::string_view text) -> std::expected<Uuid, std::string> {
                                    auto uuid = Uuid::parse(text);
                                    if (uuid) return *uuid;
                                    // Only the parser's message gets the prefix; for a non-string
                                    // value, `read_parsed_string` produces the "expected a
                                    // formatted UUID string" error instead.
                                    return std::unexpected("UUID parsing failed: " + uuid.error());
                                  });
}

json::Expected<DateTime> read_date_time(json::Source& source) {
  return json::read_parsed_string(source, "an RFC 3339 formatted date and time string",
                                  DateTime::parse_rfc3339);
}

json::Expected<std::optional<std::string>> read_optional_string(json::Source& source) {
  return json::read_optional(source, read_string);
}

void write_optional_string(json::Writer& w, const std::optional<std::string>& text) {
  if (text) {
    w.string(*text);
  } else {
    w.null();
  }
}

}  // namespace netcore

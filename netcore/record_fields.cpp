#include "netcore/record_fields.hpp"

namespace netcore {

json::Expected<Uuid> read_uuid(json::Source& source) {
  return json::read_parsed_string(source, "a formatted UUID string",
                                  [](std::string_view text) -> std::expected<Uuid, std::string> {
                                    auto uuid = Uuid::parse(text);
                                    if (uuid) return *uuid;
                                    return std::unexpected("UUID parsing failed: " + uuid.error());
                                  });
}

json::Expected<DateTime> read_date_time(json::Source& source) {
  return json::read_parsed_string(source, "an RFC 3339 formatted date and time string",
                                  DateTime::parse_rfc3339);
}

json::Expected<std::string> read_string(json::Source& source) {
  auto text = source.string("a string");
  if (!text) return std::unexpected(source.fix(std::move(text.error())));
  return text;
}

json::Expected<bool> read_boolean(json::Source& source) {
  auto flag = source.boolean("a boolean");
  if (!flag) return std::unexpected(source.fix(std::move(flag.error())));
  return flag;
}

json::Expected<std::optional<std::string>> read_optional_string(json::Source& source) {
  return json::read_optional(source, read_string);
}

json::Expected<bool> next_element(json::Source& source) {
  return source.has_element();
}

json::Expected<void> required_element(json::Source& source, std::size_t position,
                                      std::string_view expected) {
  auto more = source.has_element();
  if (!more) return std::unexpected(std::move(more.error()));
  if (!*more) return std::unexpected(source.error(json::invalid_length(position, expected)));
  return {};
}

void write_optional_string(json::Writer& w, const std::optional<std::string>& text) {
  if (text) {
    w.string(*text);
  } else {
    w.null();
  }
}

}  // namespace netcore

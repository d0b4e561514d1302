/*
 * Looks up object members, parses text into a Value, and turns a Value back into compact JSON
 * text. parse_value reads one sorted value through TextSource and then requires that only white
 * space remains. write_value walks the Value recursively into a compact Writer.
 */
#include "netcore/json/value.hpp"

#include <fmt/format.h>

#include "netcore/json/text_source.hpp"
#include "netcore/json/writer.hpp"

namespace netcore::json {

// Linear scan that returns the first member with the key. Values from parse_value hold each key
// once.
const Value* Value::find(std::string_view key) const {
  if (!is_object()) return nullptr;
  for (const auto& [name, value] : as_object()) {
    if (name == key) return &value;
  }
  return nullptr;
}

std::expected<Value, JsonError> parse_value(std::string_view text) {
  TextSource source(text);
  auto value = source.sorted_value();
  // A parse error is returned as it is, with its position; finish runs only after a successful
  // parse.
  if (!value) return value;
  if (auto end = source.finish(); !end) return std::unexpected(end.error());
  return value;
}

namespace {

// Tests the variant alternatives in turn; whatever remains after the array test is an object.
void write(Writer& writer, const Value& value) {
  const auto& data = value.data();
  if (value.is_null()) return writer.null();
  if (value.is_bool()) return writer.boolean(value.as_bool());
  if (const auto* u = std::get_if<std::uint64_t>(&data)) return writer.unsigned_integer(*u);
  if (const auto* i = std::get_if<std::int64_t>(&data)) return writer.integer(*i);
  if (const auto* d = std::get_if<double>(&data)) {
    // JSON has no form for these; they cannot come from parsed text.
    if (!std::isfinite(*d)) return writer.null();
    // fmt's default form is the shortest text that reads back as the same double.
    return writer.raw(fmt::format("{}", *d));
  }
  if (value.is_string()) return writer.string(value.as_string());
  if (value.is_array()) {
    writer.begin_array();
    for (const auto& item : value.as_array()) write(writer, item);
    return writer.end_array();
  }
  writer.begin_object();
  for (const auto& [key, member] : value.as_object()) {
    writer.key(key);
    write(writer, member);
  }
  writer.end_object();
}

}  // namespace

std::string write_value(const Value& value) {
  Writer writer;
  write(writer, value);
  return writer.take();
}

}  // namespace netcore::json

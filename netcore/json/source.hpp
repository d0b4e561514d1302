// The source that every record reader reads from. Two sources implement it:
// JSON text (`TextSource`, faults carry line and column) and an already
// parsed `Value` (`ValueSource`, faults carry the message alone, object
// members in ascending byte order of their keys). A record has one reader,
// written once against this interface, and one field matcher shared by both.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "netcore/json/error.hpp"
#include "netcore/json/value.hpp"

namespace netcore::json {

template <class T>
using Expected = std::expected<T, JsonError>;

enum class Kind { null, boolean, number, string, array, object };

// A JSON number as read: an unsigned or signed integer, or a double for a
// number with a fraction or exponent or beyond the 64-bit integers.
using Number = std::variant<std::uint64_t, std::int64_t, double>;

class Source {
 public:
  virtual ~Source() = default;

  // The kind of the next value, without consuming it.
  virtual Expected<Kind> peek() = 0;

  // Scalars: each consumes a value of its kind; for any other value it gives
  // the "invalid type: …, expected {expected}" error.
  virtual Expected<std::string> string(std::string_view expected) = 0;
  virtual Expected<bool> boolean(std::string_view expected) = 0;
  virtual Expected<Number> number(std::string_view expected) = 0;
  // Consumes a null and answers true; for any other value consumes nothing.
  virtual Expected<bool> take_null() = 0;
  // The "invalid type" error for the next value, which it consumes when it is
  // a scalar.
  virtual JsonError invalid_type(std::string_view expected) = 0;

  // Objects: begin (after peek() said object), then next_key() until it gives
  // none, reading or skipping each member's value, then end_object().
  virtual Expected<void> begin_object() = 0;
  virtual Expected<std::optional<std::string>> next_key() = 0;
  virtual Expected<void> end_object() = 0;

  // Arrays: begin (after peek() said array), then has_element() before each
  // element, then end_array(), which refuses elements left unread.
  virtual Expected<void> begin_array() = 0;
  virtual Expected<bool> has_element() = 0;
  virtual Expected<void> end_array() = 0;

  // Skips the next value whole.
  virtual Expected<void> skip() = 0;
  // Reads the next value whole into a Value that keeps its members in
  // document order, repeated keys included (the buffer of a tagged record).
  virtual Expected<Value> content() = 0;

  // A reader's own error (missing field, unknown variant, …), not positioned.
  JsonError error(std::string message) const { return JsonError{std::move(message), 0, 0}; }
  // Gives an error without a position the current position (text only).
  virtual JsonError fix(JsonError error) const = 0;
};

// Message texts shared by the readers.
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
// "unknown variant `{}`, expected …" with "`a`", "`a` or `b`" or "one of `a`, `b`, …".
std::string unknown_variant(std::string_view found, std::initializer_list<std::string_view> known);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string invalid_type_message(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
// How a value is named in "invalid type" and "invalid value" messages.
std::string describe_number(const Number& number);
std::string describe_string(std::string_view text);
std::string describe_value(const Value& value);

// Reads a record given as an object or as an array by position.
template <class ObjectFn, class ArrayFn>
auto read_struct(Source& source, std::string_view expected, ObjectFn on_object, ArrayFn on_array)
    -> decltype(on_object(source)) {
  using Result = decltype(on_object(source));
  auto kind = source.peek();
  if (!kind) return std::unexpected(kind.error());
  if (*kind == Kind::object) {
    if (auto begun = source.begin_object(); !begun) return std::unexpected(begun.error());
    Result read = on_object(source);
    // The end is looked for even after a fault, so the fault's position is
    // taken past the object's end when that follows at once.
    auto ended = source.end_object();
    if (!read) return std::unexpected(source.fix(std::move(read.error())));
    if (!ended) return std::unexpected(source.fix(std::move(ended.error())));
    return read;
  }
  if (*kind == Kind::array) {
    if (auto begun = source.begin_array(); !begun) return std::unexpected(begun.error());
    Result read = on_array(source);
    auto ended = source.end_array();
    if (!read) return std::unexpected(source.fix(std::move(read.error())));
    if (!ended) return std::unexpected(source.fix(std::move(ended.error())));
    return read;
  }
  return std::unexpected(source.fix(source.invalid_type(expected)));
}

// Reads the members of an object being read: a key that `match` names goes to
// `on_field` with its field; any other key is skipped with its value.
template <class MatchFn, class FieldFn>
Expected<void> read_members(Source& source, MatchFn match, FieldFn on_field) {
  while (true) {
    auto key = source.next_key();
    if (!key) return std::unexpected(key.error());
    if (!*key) return {};
    const auto field = match(std::string_view(**key));
    if (!field) {
      if (auto skipped = source.skip(); !skipped) return std::unexpected(skipped.error());
      continue;
    }
    if (auto read = on_field(*field); !read) return std::unexpected(read.error());
  }
}

// Reads the value of an object member into `slot`; a member whose field was
// already read is refused as a duplicate before its value is looked at.
template <class T, class ReadFn>
Expected<void> read_member(Source& source, std::optional<T>& slot, std::string_view key,
                           ReadFn read) {
  if (slot) return std::unexpected(source.error(duplicate_field(key)));
  auto value = read(source);
  if (!value) return std::unexpected(std::move(value.error()));
  slot = std::move(*value);
  return {};
}

// The next element of a record given as an array, which a required field
// needs: at the end of the array the read fails with
// "invalid length {position}, expected {expected}".
Expected<void> required_element(Source& source, std::size_t position, std::string_view expected);

// A string or a boolean, each error placed right after the value.
Expected<std::string> read_string(Source& source);
Expected<bool> read_boolean(Source& source);

// Reads a JSON array, calling on_element for each element.
template <class ElementFn>
Expected<void> read_sequence(Source& source, std::string_view expected, ElementFn on_element) {
  auto kind = source.peek();
  if (!kind) return std::unexpected(kind.error());
  if (*kind != Kind::array) return std::unexpected(source.fix(source.invalid_type(expected)));
  if (auto begun = source.begin_array(); !begun) return std::unexpected(begun.error());
  Expected<void> read = [&]() -> Expected<void> {
    while (true) {
      auto more = source.has_element();
      if (!more) return std::unexpected(more.error());
      if (!*more) return {};
      if (auto element = on_element(source); !element) return std::unexpected(element.error());
    }
  }();
  auto ended = source.end_array();
  if (!read) return std::unexpected(source.fix(std::move(read.error())));
  if (!ended) return std::unexpected(source.fix(std::move(ended.error())));
  return {};
}

// A string that a reader parses further (an address, a UUID, a time): the
// parse error is positioned right after the string.
template <class ParseFn>
auto read_parsed_string(Source& source, std::string_view expected, ParseFn parse)
    -> Expected<typename decltype(parse(std::string_view{}))::value_type> {
  auto text = source.string(expected);
  if (!text) return std::unexpected(source.fix(std::move(text.error())));
  auto parsed = parse(std::string_view(*text));
  if (!parsed) return std::unexpected(source.fix(source.error(std::move(parsed.error()))));
  return std::move(*parsed);
}

// An optional member value: null reads as none.
template <class ReadFn>
auto read_optional(Source& source, ReadFn read)
    -> Expected<std::optional<typename decltype(read(source))::value_type>> {
  auto null = source.take_null();
  if (!null) return std::unexpected(null.error());
  if (*null) return std::nullopt;
  auto value = read(source);
  if (!value) return std::unexpected(value.error());
  return std::optional(std::move(*value));
}

// A record tagged by one member (`mode`, `kind`): the tag and the rest of the
// record, buffered, since the tag may stand after the other members. In the
// array form the tag is the first element and the rest is an array.
struct Tagged {
  std::string tag;
  Value rest;
  std::size_t taken = 0;  // elements before the rest: the tag, in the array form
};
Expected<Tagged> read_tagged(Source& source, std::string_view tag_key, std::string_view expected,
                             std::initializer_list<std::string_view> variants);

// Reads a string that must be one of the variant names.
Expected<std::string> read_variant_name(Source& source,
                                        std::initializer_list<std::string_view> variants);

}  // namespace netcore::json

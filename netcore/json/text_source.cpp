/*
 * Reads JSON text on demand through the Source interface: a caller asks peek what kind of value
 * comes next, then pulls scalars with string, boolean, number or take_null, and walks containers
 * with begin_object, next_key and end_object or with begin_array, has_element and end_array.
 * index_ is the single cursor that every method moves. first_ records, for each open container,
 * whether a comma is owed, and depth_ bounds nesting. After next_key the colon is left unread and
 * colon_pending_ is set, so the next peek or take_null consumes it before the value. parse_value
 * builds a whole Value by the same steps, for skip, content and sorted_value.
 */
#include "netcore/json/text_source.hpp"

#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "netcore/text.hpp"

namespace netcore::json {
namespace {

// Nesting limit checked in enter: with 128 containers open, the 129th opening bracket fails before
// anything is read inside it, which also bounds the recursion of parse_value.
constexpr std::size_t kMaxDepth = 128;

bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

// Value of one hex digit in either case, or -1 for any other byte, which parse_hex4 reports as an
// invalid escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// strtod in the C locale, whatever locale the process has set.
double strtod_c(const std::string& text, bool& overflow) {
  // Created on the first call and reused by every later one.
  static locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  errno = 0;
  const double value = strtod_l(text.c_str(), nullptr, c_locale);
  // Only a result that rounded to infinity counts: "1e400" sets overflow, while an underflowing
  // "1e-400" sets ERANGE with a finite result and is returned as it is.
  overflow = errno == ERANGE && std::isinf(value);
  return value;
}

}  // namespace

JsonError TextSource::at(std::size_t index, std::string message) const {
  std::size_t line = 1;
  std::size_t column = 0;
  for (std::size_t i = 0; i < index; ++i) {
    if (text_[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return JsonError{std::move(message), line, column};
}

JsonError TextSource::error_here(std::string message) const {
  return at(index_, std::move(message));
}

// Points one byte past the cursor, so the column includes the byte that was looked at. The clamp
// keeps an EOF error from counting past the end of the text.
JsonError TextSource::error_peeked(std::string message) const {
  return at(std::min(index_ + 1, text_.size()), std::move(message));
}

// An error without a position, such as one from invalid_type, gets the cursor's current position;
// any other error passes through unchanged.
JsonError TextSource::fix(JsonError error) const {
  if (error.has_position()) return error;
  return error_here(std::move(error.msg));
}

// Only JSON's four white-space bytes are skipped, and the cursor stops on the next byte rather
// than past it. The byte goes out as unsigned char, so one such as 0xFF stays positive and cannot
// be mistaken for the -1 end marker.
int TextSource::skip_white_space() {
  while (index_ < text_.size()) {
    const char c = text_[index_];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
    ++index_;
  }
  return -1;
}

Expected<void> TextSource::take_colon_if_pending() {
  // Does nothing unless next_key has just read a key.
  if (!colon_pending_) return {};
  // Cleared before the check, so a missing colon is reported once and is not looked for again on a
  // later call.
  colon_pending_ = false;
  const int c = skip_white_space();
  if (c == ':') {
    ++index_;
    return {};
  }
  if (c < 0) return std::unexpected(error_peeked("EOF while parsing an object"));
  return std::unexpected(error_peeked("expected `:`"));
}

Expected<void> TextSource::finish() {
  // Any byte left after white space, such as the x in "1 x", is an error.
  if (skip_white_space() >= 0) return std::unexpected(error_peeked("trailing characters"));
  return {};
}

Expected<Kind> TextSource::peek() {
  if (auto colon = take_colon_if_pending(); !colon) return std::unexpected(colon.error());
  // The kind is decided from the first byte alone and the cursor is not moved past it, so the
  // value's reader starts on that byte. For 'n', 't' and 'f', parse_ident checks the rest of the
  // word later.
  const int c = skip_white_space();
  switch (c) {
    case -1:
      return std::unexpected(error_peeked("EOF while parsing a value"));
    case 'n':
      return Kind::null;
    case 't':
    case 'f':
      return Kind::boolean;
    case '"':
      return Kind::string;
    case '[':
      return Kind::array;
    case '{':
      return Kind::object;
    default:
      if (c == '-' || is_digit(c)) return Kind::number;
      return std::unexpected(error_peeked("expected value"));
  }
}

// Each byte is taken before it is compared, so on a mismatch error_here points just past the wrong
// byte: for "trux", boolean takes the t, and the x at index 4 gives column 4.
Expected<void> TextSource::parse_ident(std::string_view rest) {
  for (const char expected : rest) {
    if (index_ >= text_.size()) return std::unexpected(error_here("EOF while parsing a value"));
    if (text_[index_++] != expected) return std::unexpected(error_here("expected ident"));
  }
  return {};
}

Expected<std::uint16_t> TextSource::parse_hex4() {
  if (index_ + 4 > text_.size()) {
    // Too few bytes remain, so the cursor moves to the end and the error points at EOF.
    index_ = text_.size();
    return std::unexpected(error_here("EOF while parsing a string"));
  }
  std::uint16_t n = 0;
  for (int i = 0; i < 4; ++i) {
    const int v = hex_value(text_[index_++]);
    if (v < 0) return std::unexpected(error_here("invalid escape"));
    // Shifts in one digit at a time, so "00e9" gives 0xE9 after four steps.
    n = static_cast<std::uint16_t>((n << 4) + v);
  }
  return n;
}

Expected<void> TextSource::parse_escape(std::string& out) {
  if (index_ >= text_.size()) return std::unexpected(error_here("EOF while parsing a string"));
  const char c = text_[index_++];
  // Maps the letter after a backslash to the byte it decodes to. Any letter other than these and u
  // is an invalid escape.
  static constexpr std::pair<char, char> kSimple[] = {{'"', '"'},  {'\\', '\\'}, {'/', '/'},
                                                      {'b', '\b'}, {'f', '\f'},  {'n', '\n'},
                                                      {'r', '\r'}, {'t', '\t'}};
  for (const auto& [escape, decoded] : kSimple) {
    if (c == escape) {
      out.push_back(decoded);
      return {};
    }
  }
  if (c != 'u') return std::unexpected(error_here("invalid escape"));
  auto first = parse_hex4();
  if (!first) return std::unexpected(first.error());
  const std::uint16_t n1 = *first;
  // A value from DC00 to DFFF cannot start a surrogate pair and is rejected.
  if (n1 >= 0xDC00 && n1 <= 0xDFFF) {
    return std::unexpected(error_here("lone leading surrogate in hex escape"));
  }
  // Outside D800 to DBFF, the four digits are a code point on their own and are appended as UTF-8
  // at once.
  if (n1 < 0xD800 || n1 > 0xDBFF) {
    append_utf8(out, n1);
    return {};
  }
  for (const char expected : {'\\', 'u'}) {
    if (index_ >= text_.size()) return std::unexpected(error_here("EOF while parsing a string"));
    if (text_[index_++] != expected) {
      return std::unexpected(error_here("unexpected end of hex escape"));
    }
  }
  auto second = parse_hex4();
  if (!second) return std::unexpected(second.error());
  const std::uint16_t n2 = *second;
  // The second half must lie in DC00 to DFFF.
  if (n2 < 0xDC00 || n2 > 0xDFFF) {
    return std::unexpected(error_here("lone leading surrogate in hex escape"));
  }
  append_utf8(out, 0x10000 + ((static_cast<char32_t>(n1 - 0xD800) << 10) | (n2 - 0xDC00)));
  return {};
}

// Starts just past the opening quote and returns with the cursor past the closing one. Each run of
// raw bytes is copied whole, from start up to the next quote or backslash, so only escapes are
// decoded byte by byte.
Expected<std::string> TextSource::parse_string_body() {
  std::string out;
  bool plain_ascii = true;
  std::size_t start = index_;
  while (true) {
    if (index_ >= text_.size()) return std::unexpected(error_here("EOF while parsing a string"));
    const auto c = static_cast<unsigned char>(text_[index_]);
    if (c == '"') {
      out.append(text_.substr(start, index_ - start));
      ++index_;
      break;
    }
    if (c == '\\') {
      out.append(text_.substr(start, index_ - start));
      ++index_;
      if (auto escaped = parse_escape(out); !escaped) return std::unexpected(escaped.error());
      start = index_;
      continue;
    }
    // A raw byte below 0x20, such as a newline inside the quotes, is rejected. The cursor moves
    // past it first, so the column includes that byte.
    if (c < 0x20) {
      ++index_;
      return std::unexpected(
          error_here("control character (\\u0000-\\u001F) found while parsing a string"));
    }
    // Only raw bytes are tested here, so text that is ASCII apart from its escapes skips the UTF-8
    // check below.
    if (c >= 0x80) plain_ascii = false;
    ++index_;
  }
  // The check walks the whole decoded string with next_code_point and fails at the first sequence
  // it rejects.
  if (!plain_ascii) {
    std::size_t pos = 0;
    while (pos < out.size()) {
      if (!next_code_point(out, pos))
        return std::unexpected(error_here("invalid unicode code point"));
    }
  }
  return out;
}

// Expects the cursor on '-' or a digit, as peek ensured. The lexeme is first scanned by JSON's
// grammar and then converted. Without '.' or an exponent it becomes an unsigned integer, or a
// signed one when negative. Anything else goes through strtod_c as a double.
Expected<Number> TextSource::parse_number() {
  const std::size_t start = index_;
  const bool negative = text_[index_] == '-';
  if (negative) ++index_;
  // A lone "-" at the end of the text.
  if (index_ >= text_.size()) return std::unexpected(error_here("EOF while parsing a value"));
  const char lead = text_[index_++];
  // A leading zero may not be followed by a digit: "01" fails, with the column on the 1.
  if (lead == '0') {
    if (index_ < text_.size() && is_digit(text_[index_])) {
      return std::unexpected(error_peeked("invalid number"));
    }
  } else if (lead >= '1' && lead <= '9') {
    while (index_ < text_.size() && is_digit(text_[index_])) ++index_;
  } else {
    // A '-' followed by a non-digit, as in "-x".
    return std::unexpected(error_here("invalid number"));
  }
  bool is_float = false;
  if (index_ < text_.size() && text_[index_] == '.') {
    ++index_;
    const std::size_t digits = index_;
    while (index_ < text_.size() && is_digit(text_[index_])) ++index_;
    // No digit after '.': "1.x" is an invalid number, and "1." at the end of the text is EOF.
    if (index_ == digits) {
      if (index_ < text_.size()) return std::unexpected(error_peeked("invalid number"));
      return std::unexpected(error_peeked("EOF while parsing a value"));
    }
    is_float = true;
  }
  if (index_ < text_.size() && (text_[index_] == 'e' || text_[index_] == 'E')) {
    ++index_;
    if (index_ < text_.size() && (text_[index_] == '+' || text_[index_] == '-')) ++index_;
    if (index_ >= text_.size()) return std::unexpected(error_here("EOF while parsing a value"));
    // The exponent needs at least one digit after its optional sign: "1e+" is EOF and "1e+x" is an
    // invalid number.
    if (!is_digit(text_[index_++])) return std::unexpected(error_here("invalid number"));
    while (index_ < text_.size() && is_digit(text_[index_])) ++index_;
    is_float = true;
  }
  const std::string_view lexeme = text_.substr(start, index_ - start);
  // from_chars fails on overflow, so "18446744073709551616" or "-9223372036854775809" falls
  // through and becomes a double.
  if (!is_float) {
    if (negative) {
      std::int64_t i = 0;
      auto [end, ec] = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), i);
      if (ec == std::errc()) return Number(i);
    } else {
      std::uint64_t u = 0;
      auto [end, ec] = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), u);
      if (ec == std::errc()) return Number(u);
    }
  }
  bool overflow = false;
  const double d = strtod_c(std::string(lexeme), overflow);
  // The cursor is already past the whole lexeme, so the error points just after the number.
  if (overflow) return std::unexpected(error_here("number out of range"));
  return Number(d);
}

// Describes what actually comes next, for a type-mismatch error. A scalar is parsed, and so
// consumed, in order to describe it. The message carries no position until fix adds one.
JsonError TextSource::invalid_type(std::string_view expected) {
  auto kind = peek();
  if (!kind) return kind.error();
  // Arrays and objects stay unread: the fault is placed before them.
  if (*kind == Kind::array) return error(invalid_type_message("sequence", expected));
  if (*kind == Kind::object) return error(invalid_type_message("map", expected));
  auto value = parse_value(false);
  if (!value) return value.error();
  return error(invalid_type_message(describe_value(*value), expected));
}

Expected<std::string> TextSource::string(std::string_view expected) {
  auto kind = peek();
  if (!kind) return std::unexpected(kind.error());
  // On a mismatch, a container is left unread and a scalar is consumed. fix then adds the cursor
  // position.
  if (*kind != Kind::string) return std::unexpected(fix(invalid_type(expected)));
  // Steps over the opening quote that peek stopped on.
  ++index_;
  return parse_string_body();
}

Expected<bool> TextSource::boolean(std::string_view expected) {
  auto kind = peek();
  if (!kind) return std::unexpected(kind.error());
  if (*kind != Kind::boolean) return std::unexpected(fix(invalid_type(expected)));
  // peek guarantees 't' or 'f' here. The first byte decides the value, and the rest must spell out
  // the word.
  const bool value = text_[index_++] == 't';
  if (auto ident = parse_ident(value ? "rue" : "alse"); !ident)
    return std::unexpected(ident.error());
  return value;
}

Expected<Number> TextSource::number(std::string_view expected) {
  auto kind = peek();
  if (!kind) return std::unexpected(kind.error());
  if (*kind != Kind::number) return std::unexpected(fix(invalid_type(expected)));
  return parse_number();
}

Expected<bool> TextSource::take_null() {
  if (auto colon = take_colon_if_pending(); !colon) return std::unexpected(colon.error());
  // Returns false without consuming anything when the next value is not null, so the caller can
  // read it another way. A pending colon is still taken.
  if (skip_white_space() != 'n') return false;
  ++index_;
  if (auto ident = parse_ident("ull"); !ident) return std::unexpected(ident.error());
  return true;
}

Expected<void> TextSource::enter() {
  // depth_ counts open containers, and end_object and end_array lower it again. The new first_
  // entry marks that the first element needs no comma.
  if (++depth_ > kMaxDepth) return std::unexpected(error_peeked("recursion limit exceeded"));
  ++index_;
  first_.push_back(true);
  return {};
}

// Expects peek to have run first, which takes a pending colon and stops on the bracket; enter only
// steps over it.
Expected<void> TextSource::begin_object() {
  return enter();
}

Expected<void> TextSource::begin_array() {
  return enter();
}

// Returns nullopt at '}' without consuming it, and end_object consumes it. Every member except the
// first needs a comma: "{"a":1 "b":2}" fails with expected `,` or `}`, and "{"a":1,}" is a
// trailing comma.
Expected<std::optional<std::string>> TextSource::next_key() {
  int c = skip_white_space();
  if (c == '}') return std::nullopt;
  if (c < 0) return std::unexpected(error_peeked("EOF while parsing an object"));
  if (c == ',' && !first_.back()) {
    ++index_;
    c = skip_white_space();
  } else if (first_.back()) {
    first_.back() = false;
  } else {
    return std::unexpected(error_peeked("expected `,` or `}`"));
  }
  if (c == '"') {
    ++index_;
    auto key = parse_string_body();
    if (!key) return std::unexpected(key.error());
    // The colon is not read yet; take_colon_if_pending consumes it when the value is read.
    colon_pending_ = true;
    return std::optional(std::move(*key));
  }
  if (c == '}') return std::unexpected(error_peeked("trailing comma"));
  if (c < 0) return std::unexpected(error_peeked("EOF while parsing a value"));
  return std::unexpected(error_peeked("key must be a string"));
}

Expected<void> TextSource::end_object() {
  // Depth and first_ are unwound before the check, even when the check then fails. A ',' where '}'
  // should be is reported as a trailing comma.
  --depth_;
  first_.pop_back();
  const int c = skip_white_space();
  if (c == '}') {
    ++index_;
    return {};
  }
  if (c == ',') return std::unexpected(error_peeked("trailing comma"));
  if (c < 0) return std::unexpected(error_peeked("EOF while parsing an object"));
  return std::unexpected(error_peeked("trailing characters"));
}

// Works like next_key for arrays. On true, the cursor rests on the element's first byte, and the
// caller reads the element through peek and the value readers.
Expected<bool> TextSource::has_element() {
  int c = skip_white_space();
  if (c == ']') return false;
  if (c < 0) return std::unexpected(error_peeked("EOF while parsing a list"));
  if (c == ',' && !first_.back()) {
    ++index_;
    c = skip_white_space();
  } else if (first_.back()) {
    first_.back() = false;
  } else {
    return std::unexpected(error_peeked("expected `,` or `]`"));
  }
  if (c == ']') return std::unexpected(error_peeked("trailing comma"));
  if (c < 0) return std::unexpected(error_peeked("EOF while parsing a value"));
  return true;
}

Expected<void> TextSource::end_array() {
  --depth_;
  first_.pop_back();
  // If the caller stops after one element, "[1,]" is reported as a trailing comma and "[1,2]" as
  // trailing characters.
  const int c = skip_white_space();
  if (c == ']') {
    ++index_;
    return {};
  }
  if (c == ',') {
    ++index_;
    if (skip_white_space() == ']') return std::unexpected(error_peeked("trailing comma"));
    return std::unexpected(error_peeked("trailing characters"));
  }
  if (c < 0) return std::unexpected(error_peeked("EOF while parsing a list"));
  return std::unexpected(error_peeked("trailing characters"));
}

// Recurses once per nesting level, bounded by kMaxDepth through enter. With sorted true, every
// object at every depth is sorted and deduplicated. With false, members stay in text order and
// repeated keys are all kept.
Expected<Value> TextSource::parse_value(bool sorted) {
  auto kind = peek();
  if (!kind) return std::unexpected(kind.error());
  switch (*kind) {
    case Kind::null: {
      ++index_;
      if (auto ident = parse_ident("ull"); !ident) return std::unexpected(ident.error());
      return Value();
    }
    case Kind::boolean: {
      auto b = boolean("");
      if (!b) return std::unexpected(b.error());
      return Value(*b);
    }
    case Kind::number: {
      auto n = parse_number();
      if (!n) return std::unexpected(n.error());
      // Each Number alternative becomes the Value alternative of the same type.
      return std::visit([](auto v) { return Value(v); }, *n);
    }
    case Kind::string: {
      ++index_;
      auto s = parse_string_body();
      if (!s) return std::unexpected(s.error());
      return Value(std::move(*s));
    }
    case Kind::array: {
      if (auto begun = enter(); !begun) return std::unexpected(begun.error());
      Array items;
      while (true) {
        auto more = has_element();
        if (!more) return std::unexpected(more.error());
        if (!*more) break;
        auto item = parse_value(sorted);
        if (!item) return std::unexpected(item.error());
        items.push_back(std::move(*item));
      }
      if (auto ended = end_array(); !ended) return std::unexpected(ended.error());
      return Value(std::move(items));
    }
    case Kind::object: {
      if (auto begun = enter(); !begun) return std::unexpected(begun.error());
      Object members;
      while (true) {
        auto key = next_key();
        if (!key) return std::unexpected(key.error());
        if (!*key) break;
        auto value = parse_value(sorted);
        if (!value) return std::unexpected(value.error());
        members.emplace_back(std::move(**key), std::move(*value));
      }
      if (auto ended = end_object(); !ended) return std::unexpected(ended.error());
      // {"b":1,"a":2,"b":3} becomes a:2, b:3. The stable sort keeps the two b members in text
      // order, so the later one overwrites the earlier.
      if (sorted) {
        // A repeated key keeps its last value.
        std::stable_sort(members.begin(), members.end(),
                         [](const Member& a, const Member& b) { return a.first < b.first; });
        Object unique;
        unique.reserve(members.size());
        for (auto& member : members) {
          if (!unique.empty() && unique.back().first == member.first) {
            unique.back().second = std::move(member.second);
          } else {
            unique.push_back(std::move(member));
          }
        }
        members = std::move(unique);
      }
      return Value(std::move(members));
    }
  }
  return Value();
}

// Consumes one whole value, containers included, by parsing it and dropping the result.
Expected<void> TextSource::skip() {
  auto value = parse_value(false);
  if (!value) return std::unexpected(value.error());
  return {};
}

Expected<Value> TextSource::content() {
  // Members keep text order and repeated keys, unlike in sorted_value.
  return parse_value(false);
}

Expected<Value> TextSource::sorted_value() {
  return parse_value(true);
}

}  // namespace netcore::json

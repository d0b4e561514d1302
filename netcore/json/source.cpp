/*
 * Builds the message texts that record readers report, and the read helpers shared by both
 * sources. Each scalar helper passes its failure through the source's fix, so an error made
 * without a position takes the source's current one. describe_value names a value met by mistake,
 * and format_float lays out doubles for it. read_tagged uses read_struct with an object reader and
 * an array reader; both buffer everything except the tag into a Value, so the tag may stand
 * anywhere among an object's members.
 */
#include "netcore/json/source.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "netcore/text.hpp"

namespace netcore::json {

std::string missing_field(std::string_view key) {
  return fmt::format("missing field `{}`", key);
}

std::string duplicate_field(std::string_view key) {
  return fmt::format("duplicate field `{}`", key);
}

// The wording depends on how many names there are. For example, found "x" with known {"tcp","udp"}
// gives "unknown variant `x`, expected `tcp` or `udp`", and an empty list gives "expected there
// are no variants".
std::string unknown_variant(std::string_view found, std::initializer_list<std::string_view> known) {
  std::string expected;
  if (known.size() == 0) {
    expected = "there are no variants";
  } else if (known.size() == 1) {
    expected = fmt::format("`{}`", *known.begin());
  } else if (known.size() == 2) {
    expected = fmt::format("`{}` or `{}`", *known.begin(), *(known.begin() + 1));
  } else {
    expected = "one of ";
    bool first = true;
    for (const auto name : known) {
      if (!first) expected += ", ";
      first = false;
      expected += fmt::format("`{}`", name);
    }
  }
  return fmt::format("unknown variant `{}`, expected {}", found, expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string invalid_type_message(std::string_view found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", found, expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", found, expected);
}

namespace {

// The shortest text that reads back as the same double, laid out with a
// decimal point for integral values ("24.0") and an exponent only for very
// large or small magnitudes ("1e300", "1.5e-7").
std::string format_float(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[64];
  // With no precision, scientific to_chars gives the shortest digits that read back as the same
  // double. For example, 24.0 gives "2.4e+01", 0.000015 gives "1.5e-05" and 1e300 gives "1e+300".
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view sci(buffer, static_cast<std::size_t>(end - buffer));
  std::string out;
  // The sign goes to out first, so the mantissa and exponent below are taken from the magnitude
  // alone.
  if (sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  const auto e = sci.find('e');
  std::string digits;
  for (const char c : sci.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  // from_chars does not accept a leading '+', so that character is stepped over, while a '-' is
  // parsed with the exponent: "+01" gives 1 and "-05" gives -5.
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                  exponent);
  const int length = static_cast<int>(digits.size());
  const int point = exponent + 1;  // digits before the decimal point
  // An integral value with at most 16 digits before the point is written out in full. For 24.0 the
  // digits are "24" and point is 2, giving "24.0". For 1e16 point is 17, so it takes the exponent
  // form.
  if (point >= length && point <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(point - length), '0');
    out += ".0";
  } else if (point > 0 && point <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  } else if (point > -5 && point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (length == 1) {
    out += digits;
    out += fmt::format("e{}", point - 1);
  } else {
    out += digits.substr(0, 1);
    out += '.';
    out += digits.substr(1);
    out += fmt::format("e{}", point - 1);
  }
  return out;
}

}  // namespace

std::string describe_number(const Number& number) {
  if (const auto* u = std::get_if<std::uint64_t>(&number)) return fmt::format("integer `{}`", *u);
  if (const auto* i = std::get_if<std::int64_t>(&number)) return fmt::format("integer `{}`", *i);
  return fmt::format("floating point `{}`", format_float(std::get<double>(number)));
}

std::string describe_string(std::string_view text) {
  return "string " + quoted(text);
}

// Null and booleans are checked first. A number is named by whichever alternative data() holds. A
// value that is none of these and not an array is an object, named "map".
std::string describe_value(const Value& value) {
  const auto& data = value.data();
  if (value.is_null()) return "null";
  if (value.is_bool()) return value.as_bool() ? "boolean `true`" : "boolean `false`";
  if (const auto* u = std::get_if<std::uint64_t>(&data)) return describe_number(*u);
  if (const auto* i = std::get_if<std::int64_t>(&data)) return describe_number(*i);
  if (const auto* d = std::get_if<double>(&data)) return describe_number(*d);
  if (value.is_string()) return describe_string(value.as_string());
  return value.is_array() ? "sequence" : "map";
}

// The element is looked for but not consumed. A source fault passes through unchanged, and an
// array that has already ended gives the invalid length error, without a position.
Expected<void> required_element(Source& source, std::size_t position, std::string_view expected) {
  auto more = source.has_element();
  if (!more) return std::unexpected(std::move(more.error()));
  if (!*more) return std::unexpected(source.error(invalid_length(position, expected)));
  return {};
}

Expected<std::string> read_string(Source& source) {
  auto text = source.string("a string");
  // fix gives an error that lacks a position the current one, which is right after the value just
  // read.
  if (!text) return std::unexpected(source.fix(std::move(text.error())));
  return text;
}

Expected<bool> read_boolean(Source& source) {
  auto flag = source.boolean("a boolean");
  if (!flag) return std::unexpected(source.fix(std::move(flag.error())));
  return flag;
}

Expected<std::string> read_variant_name(Source& source,
                                        std::initializer_list<std::string_view> variants) {
  auto name = source.string("variant identifier");
  if (!name) return std::unexpected(source.fix(std::move(name.error())));
  for (const auto known : variants) {
    if (*name == known) return name;
  }
  // The unknown name has already been consumed, so fix places this error right after it.
  return std::unexpected(source.fix(source.error(unknown_variant(*name, variants))));
}

namespace {

// Reads the members of an object that read_struct has begun and will end. Every member other than
// the tag goes through content() in document order, repeated keys included. A second tag member is
// refused before its value is read, and a missing tag is known only once next_key reports no more
// keys.
Expected<Tagged> read_tagged_object(Source& source, std::string_view tag_key,
                                    std::initializer_list<std::string_view> variants) {
  std::optional<std::string> tag;
  Object rest;
  while (true) {
    auto key = source.next_key();
    if (!key) return std::unexpected(key.error());
    if (!*key) break;
    if (**key == tag_key) {
      if (tag) return std::unexpected(source.error(duplicate_field(tag_key)));
      auto name = read_variant_name(source, variants);
      if (!name) return std::unexpected(name.error());
      tag = std::move(*name);
      continue;
    }
    auto value = source.content();
    if (!value) return std::unexpected(value.error());
    rest.emplace_back(std::move(**key), std::move(*value));
  }
  if (!tag) return std::unexpected(source.error(missing_field(tag_key)));
  return Tagged{std::move(*tag), Value(std::move(rest))};
}

Expected<Tagged> read_tagged_array(Source& source, std::string_view tag_key,
                                   std::initializer_list<std::string_view> variants) {
  auto first = source.has_element();
  if (!first) return std::unexpected(first.error());
  // The tag must be the first element, so an empty array reports the tag field as missing. All
  // remaining elements are buffered as the rest.
  if (!*first) return std::unexpected(source.error(missing_field(tag_key)));
  auto name = read_variant_name(source, variants);
  if (!name) return std::unexpected(name.error());
  Array rest;
  while (true) {
    auto more = source.has_element();
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    auto value = source.content();
    if (!value) return std::unexpected(value.error());
    rest.push_back(std::move(*value));
  }
  // taken records that the tag filled one element before the rest.
  return Tagged{std::move(*name), Value(std::move(rest)), 1};
}

}  // namespace

Expected<Tagged> read_tagged(Source& source, std::string_view tag_key, std::string_view expected,
                             std::initializer_list<std::string_view> variants) {
  // read_struct begins and ends the object or array around these readers, and refuses any other
  // kind with an invalid type error naming expected.
  return read_struct(
      source, expected, [&](Source& s) { return read_tagged_object(s, tag_key, variants); },
      [&](Source& s) { return read_tagged_array(s, tag_key, variants); });
}

}  // namespace netcore::json

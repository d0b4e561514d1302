/*
 * Reads settings both from text and from a parsed value, and compares each result, or its error
 * message, with the result expected for that path. The cases cover defaults, repeated keys, wrong
 * types, bad identifiers, unknown keys and the array form. Further tests cover surrounding text,
 * the pretty layout and the key matcher.
 */
#include "netcore/settings.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace netcore {
namespace {

constexpr const char* kUuid = "67e55044-10b1-426f-9247-bb680e5fe0c8";

// The result is either the compact form or the error message, so one string comparison covers both
// success and failure.
std::string from_text(std::string_view text) {
  auto settings = read_settings(text);
  return settings ? write_settings(*settings) : settings.error().message();
}

std::string from_value(std::string_view text) {
  auto value = json::parse_value(text);
  // The prefix marks a failure of the parser itself, so it cannot pass for a settings error.
  if (!value) return "unparsable: " + value.error().message();
  auto settings = read_settings_value(*value);
  return settings ? write_settings(*settings) : settings.error().message();
}

TEST(Settings, ReadFromTextAndFromAValue) {
  const std::string defaults =
      R"({"autoswitch":true,"notify":true,"startMinimized":true,"activeProfile":null})";
  // One input, with the result expected when it is read as text and when it is read as a parsed
  // value.
  struct Case {
    std::string settings;
    std::string text;  // the settings read back compact, or the error
    std::string value;
  };
  // Errors read from text carry a line and column and those from a value do not. Only a value
  // keeps the last of two repeated keys, so the two expected columns differ just in those cases.
  const Case cases[] = {
      {"{}", defaults, defaults},
      {R"({"notify":false})",
       R"({"autoswitch":true,"notify":false,"startMinimized":true,"activeProfile":null})",
       R"({"autoswitch":true,"notify":false,"startMinimized":true,"activeProfile":null})"},
      {R"({"activeProfile":"{67E55044-10B1-426F-9247-BB680E5FE0C8}","extra":[1]})",
       R"({"autoswitch":true,"notify":true,"startMinimized":true,"activeProfile":"67e55044-10b1-426f-9247-bb680e5fe0c8"})",
       R"({"autoswitch":true,"notify":true,"startMinimized":true,"activeProfile":"67e55044-10b1-426f-9247-bb680e5fe0c8"})"},
      {R"({"activeProfile":null})", defaults, defaults},
      // A repeated key is refused in text; a parsed value keeps the last.
      {R"({"notify":true,"notify":false})", "duplicate field `notify` at line 1 column 23",
       R"({"autoswitch":true,"notify":false,"startMinimized":true,"activeProfile":null})"},
      {R"({"activeProfile":null,"activeProfile":null})",
       "duplicate field `activeProfile` at line 1 column 37", defaults},
      {R"({"autoswitch":null})", "invalid type: null, expected a boolean at line 1 column 18",
       "invalid type: null, expected a boolean"},
      {R"({"Notify":false})", defaults, defaults},
      {R"({"activeProfile":"nope"})",
       "UUID parsing failed: invalid character: expected an optional prefix of `urn:uuid:` "
       "followed by [0-9a-fA-F-], found `n` at 1 at line 1 column 23",
       "UUID parsing failed: invalid character: expected an optional prefix of `urn:uuid:` "
       "followed by [0-9a-fA-F-], found `n` at 1"},
      {R"({"activeProfile":7})",
       "invalid type: integer `7`, expected a formatted UUID string at line 1 column 18",
       "invalid type: integer `7`, expected a formatted UUID string"},
      // Of two faults, text reports the first in the document, a value the
      // first key in byte order.
      {R"({"startMinimized":1,"autoswitch":2})",
       "invalid type: integer `1`, expected a boolean at line 1 column 19",
       "invalid type: integer `2`, expected a boolean"},
      {R"("sí")", "invalid type: string \"sí\", expected struct Settings at line 1 column 5",
       "invalid type: string \"sí\", expected struct Settings"},
      // The array form: any field may be left off from the end.
      {"[]", defaults, defaults},
      {"[false]",
       R"({"autoswitch":false,"notify":true,"startMinimized":true,"activeProfile":null})",
       R"({"autoswitch":false,"notify":true,"startMinimized":true,"activeProfile":null})"},
      {fmt::format(R"([true,false,false,"{}"])", kUuid),
       fmt::format(
           R"({{"autoswitch":true,"notify":false,"startMinimized":false,"activeProfile":"{}"}})",
           kUuid),
       fmt::format(
           R"({{"autoswitch":true,"notify":false,"startMinimized":false,"activeProfile":"{}"}})",
           kUuid)},
      {"[true,true,true,null,true]", "trailing characters at line 1 column 22",
       "invalid length 5, expected fewer elements in array"},
      {"[null]", "invalid type: null, expected a boolean at line 1 column 5",
       "invalid type: null, expected a boolean"},
  };
  // Each check is tagged with its input, so a failure shows which case broke.
  for (const Case& c : cases) {
    EXPECT_EQ(from_text(c.settings), c.text) << c.settings;
    EXPECT_EQ(from_value(c.settings), c.value) << c.settings;
  }
}

// White space before and after the object is accepted; a second value is not, and empty text fails
// as an early end of input.
TEST(Settings, TextMayOnlyHaveWhiteSpaceAround) {
  EXPECT_EQ(from_text(" \n{}\n "), from_text("{}"));
  EXPECT_EQ(from_text("{} {}"), "trailing characters at line 1 column 4");
  EXPECT_EQ(from_text(""), "EOF while parsing a value at line 1 column 0");
}

TEST(Settings, PrettyDefaultHasFourMembersOnePerLine) {
  // The pretty layout puts each member on its own line, indented two spaces, with a space after
  // each colon.
  EXPECT_EQ(write_settings(Settings{}, json::Layout::pretty),
            "{\n  \"autoswitch\": true,\n  \"notify\": true,\n  \"startMinimized\": true,\n"
            "  \"activeProfile\": null\n}");
}

TEST(Settings, FieldMatcherComparesWholeKeysWithCase) {
  // Matching is exact: "startminimized" differs only by case and still names no field, and the
  // empty key names nothing.
  EXPECT_EQ(match_settings_field("startMinimized"), SettingsField::start_minimized);
  EXPECT_EQ(match_settings_field("activeProfile"), SettingsField::active_profile);
  EXPECT_EQ(match_settings_field("startminimized"), std::nullopt);
  EXPECT_EQ(match_settings_field(""), std::nullopt);
}

}  // namespace
}  // namespace netcore

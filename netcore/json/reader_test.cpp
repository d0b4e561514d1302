// The JSON reader: syntax faults with their messages and positions, the
// parsed-value form, and the JSON test suite's accept/refuse cases.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "netcore/json/text_source.hpp"
#include "netcore/json/value.hpp"
#include "netcore/json/value_source.hpp"
#include "netcore/json/writer.hpp"

namespace netcore::json {
namespace {

// Gives "ok" on success or the message with its position, so a single string comparison checks
// both outcomes.
std::string parse_error(std::string_view text) {
  auto value = parse_value(text);
  return value ? std::string("ok") : value.error().message();
}

TEST(JsonSyntax, FaultsHaveTheirMessageAndPosition) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   \n ", "EOF while parsing a value at line 2 column 1"},
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"fals3", "expected ident at line 1 column 5"},
      {"@", "expected value at line 1 column 1"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1] x", "trailing characters at line 1 column 5"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12g4\"", "invalid escape at line 1 column 6"},
      {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
      {"\"a\nb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"01", "invalid number at line 1 column 2"},
      {"-x", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e+", "EOF while parsing a value at line 1 column 3"},
      {"1e400", "number out of range at line 1 column 5"},
      {"[\n  1,\n  2,\n]", "trailing comma at line 4 column 1"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(parse_error(text), message) << text;
}

// 128 nested arrays are accepted; the 129th opening bracket, at column 129, goes over the limit.
TEST(JsonSyntax, NestingStopsAfter128Levels) {
  const std::string ok = std::string(128, '[') + std::string(128, ']');
  EXPECT_EQ(parse_error(ok), "ok");
  const std::string deep = std::string(129, '[') + std::string(129, ']');
  EXPECT_EQ(parse_error(deep), "recursion limit exceeded at line 1 column 129");
}

TEST(JsonValue, ObjectsAreSortedAndKeepTheLastOfARepeatedKey) {
  auto value = parse_value(R"({"b":1,"a":[true,null,-2,2.5,"\u00e9\ud83d\ude00"],"b":3})");
  ASSERT_TRUE(value) << value.error().message();
  EXPECT_EQ(write_value(*value), "{\"a\":[true,null,-2,2.5,\"é😀\"],\"b\":3}");
}

TEST(JsonValue, NumbersKeepTheirKind) {
  // The uint64 maximum stays uint64 and the int64 minimum stays int64. One past the uint64 maximum
  // falls back to double, and so does 1e2, because it has an exponent.
  auto value = parse_value("[18446744073709551615,-9223372036854775808,18446744073709551616,1e2]");
  ASSERT_TRUE(value);
  const auto& items = value->as_array();
  EXPECT_TRUE(std::holds_alternative<std::uint64_t>(items[0].data()));
  EXPECT_TRUE(std::holds_alternative<std::int64_t>(items[1].data()));
  EXPECT_TRUE(std::holds_alternative<double>(items[2].data()));
  EXPECT_TRUE(std::holds_alternative<double>(items[3].data()));
}

TEST(JsonSource, InvalidTypeNamesWhatWasFound) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"null", "invalid type: null, expected a string"},
      {"true", "invalid type: boolean `true`, expected a string"},
      {"7", "invalid type: integer `7`, expected a string"},
      {"-7", "invalid type: integer `-7`, expected a string"},
      {"24.0", "invalid type: floating point `24.0`, expected a string"},
      {"1e300", "invalid type: floating point `1e300`, expected a string"},
      {"0.000015", "invalid type: floating point `0.000015`, expected a string"},
      {"[]", "invalid type: sequence, expected a string"},
      {"{}", "invalid type: map, expected a string"},
  };
  // Each text is read twice. The text source keeps msg bare and its position separate, while the
  // value source has no position, so its message() equals the bare text.
  for (const auto& [text, message] : cases) {
    TextSource text_source(text);
    auto from_text = text_source.string("a string");
    ASSERT_FALSE(from_text) << text;
    EXPECT_EQ(from_text.error().msg, message);
    EXPECT_TRUE(from_text.error().has_position());

    auto parsed = parse_value(text);
    ASSERT_TRUE(parsed);
    ValueSource value_source(*parsed);
    auto from_value = value_source.string("a string");
    ASSERT_FALSE(from_value);
    EXPECT_EQ(from_value.error().message(), message);
  }
  // After next_key the source stands at the string value. Read as a boolean, it is named in
  // re-escaped quotes, and column 13 is that string's closing quote.
  TextSource quoted_source("{\"k\":\"a\\\"b\\n\"}");
  ASSERT_TRUE(quoted_source.begin_object());
  ASSERT_TRUE(quoted_source.next_key());
  EXPECT_EQ(quoted_source.boolean("a boolean").error().message(),
            "invalid type: string \"a\\\"b\\n\", expected a boolean at line 1 column 13");
}

TEST(JsonWriter, PrettyAndCompactLayouts) {
  // Both layouts get the same calls. The pretty layout indents two spaces per level and writes ":
  // " after keys, and empty containers stay "[]" and "{}" in both layouts.
  for (const auto layout : {Layout::compact, Layout::pretty}) {
    Writer w(layout);
    w.begin_object();
    w.key("a");
    w.begin_array();
    w.end_array();
    w.key("b");
    w.begin_array();
    w.string("x\x01/\xc3\xa9");
    w.begin_object();
    w.end_object();
    w.end_array();
    w.key("c");
    w.null();
    w.end_object();
    if (layout == Layout::compact) {
      EXPECT_EQ(w.text(), "{\"a\":[],\"b\":[\"x\\u0001/é\",{}],\"c\":null}");
    } else {
      EXPECT_EQ(w.text(),
                "{\n  \"a\": [],\n  \"b\": [\n    \"x\\u0001/é\",\n    {}\n  ],\n  \"c\": null\n}");
    }
  }
}

std::string read_file(const std::filesystem::path& path) {
  // Binary mode hands the parser the file's bytes unchanged, with no newline translation.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Files named y_ must parse and files named n_ must fail. Any other file only has to be parsed
// without the test crashing.
TEST(JsonTestSuite, AcceptsEveryYRefusesEveryNAndSurvivesEveryI) {
  // The path is joined by literal concatenation, so the macro must expand to a string literal.
  // Without the suite the test is skipped rather than failed.
  const std::filesystem::path dir = BRIVOLA_CONFORMANCE_DIR "/json-test-suite";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no conformance suite at " << dir;
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".json") continue;
    const std::string text = read_file(entry.path());
    const auto parsed = parse_value(text);
    ++seen;
    if (name.starts_with("y_")) {
      // The streamed text runs only when the expectation fails, so parsed.error() is never reached
      // on success.
      EXPECT_TRUE(parsed) << name << ": " << parsed.error().message();
    } else if (name.starts_with("n_")) {
      EXPECT_FALSE(parsed) << name;
    }
  }
  // Guards against a directory that exists but holds few .json files, where the loop would pass
  // without checking anything.
  EXPECT_GT(seen, 100);
}

}  // namespace
}  // namespace netcore::json

/*
 * Tests the history JSON by reading text and writing it back. They cover how values are normalised
 * on the way through, which faulty inputs are rejected with which message and position, and the
 * indented layout.
 */
#include "netcore/history.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace netcore {
namespace {

// Holds the members of one entry without the braces. Tests can then wrap it in an object, or add a
// member after it to make a duplicate.
constexpr std::string_view kEntry =
    R"("at":"2024-05-17T08:30:12Z","profileId":"67e55044-10b1-426f-9247-bb680e5fe0c8",)"
    R"("profileName":"Casa","ssid":null,"ok":true,"message":null,"trigger":"manual")";

// Returns the compact rewrite on success or the error's message on failure, so one string
// comparison checks either outcome.
std::string read_back(std::string_view text) {
  auto entries = read_history(text);
  return entries ? write_history(*entries) : entries.error().message();
}

TEST(History, EntriesReadAndWriteBack) {
  // In fmt, doubled braces are literal, so this gives "[{" + kEntry + "}]". That text is already
  // in write order and compact form, so it must come back unchanged.
  const std::string text = fmt::format("[{{{}}}]", kEntry);
  EXPECT_EQ(read_back(text), text);

  // The offset is kept; the fraction loses its trailing zeros.
  EXPECT_EQ(read_back(R"([{"at":"2024-05-17T10:30:12.500+02:00","profileId":)"
                      R"("67E5504410B1426F9247BB680E5FE0C8","profileName":"Casa","ok":false,)"
                      R"("message":"permiso denegado","trigger":"otro","ssid":"Red"}])"),
            R"([{"at":"2024-05-17T10:30:12.5+02:00","profileId":)"
            R"("67e55044-10b1-426f-9247-bb680e5fe0c8","profileName":"Casa","ssid":"Red",)"
            R"("ok":false,"message":"permiso denegado","trigger":"otro"}])");

  // Without ssid and message both are none.
  auto entries = read_history(R"([{"at":"2024-05-17T08:30:12Z","profileId":)"
                              R"("67e55044-10b1-426f-9247-bb680e5fe0c8","profileName":"Casa",)"
                              R"("ok":true,"trigger":"auto"}])");
  // Both ssid and message are left out of this entry, and leaving them out must still read.
  ASSERT_TRUE(entries) << entries.error().message();
  EXPECT_EQ(entries->front().ssid, std::nullopt);
  EXPECT_EQ(entries->front().message, std::nullopt);
}

TEST(History, Faults) {
  const std::string uuid = R"("67e55044-10b1-426f-9247-bb680e5fe0c8")";
  // Each case pairs an input with the message expected from it. A read that succeeds is turned
  // into "ok" by the loop below, because written history always starts with "[".
  const std::pair<std::string, std::string> cases[] = {
      {R"([{"profileName":"Casa","trigger":"auto"}])", "missing field `at` at line 1 column 40"},
      {fmt::format(R"([{{"at":"2024-05-17T08:30:12Z","profileId":{},"profileName":"C",)"
                   R"("trigger":"auto"}}])",
                   uuid),
       "missing field `ok` at line 1 column 116"},
      {fmt::format("[{{{},\"ok\":false}}]", kEntry), "duplicate field `ok` at line 1 column 162"},
      {R"([{"at":"2024-05-17 08:30:12Z"}])",
       "input contains invalid characters at line 1 column 29"},
      {R"([{"at":"2024-02-30T08:30:12Z"}])", "input is out of range at line 1 column 29"},
      {R"([{"at":"2024-05-17T08:30:12"}])", "premature end of input at line 1 column 28"},
      {R"([{"at":1715934612}])",
       "invalid type: integer `1715934612`, expected an RFC 3339 formatted date and time string "
       "at line 1 column 17"},
      {R"([{"profileId":"x"}])",
       "UUID parsing failed: invalid character: expected an optional prefix of `urn:uuid:` "
       "followed by [0-9a-fA-F-], found `x` at 1 at line 1 column 17"},
      {R"([{"ok":"true"}])",
       "invalid type: string \"true\", expected a boolean at line 1 column 13"},
      {R"([{"trigger":null}])", "invalid type: null, expected a string at line 1 column 16"},
      {"[7]", "invalid type: integer `7`, expected struct HistoryEntry at line 1 column 2"},
      // The array form: all seven fields, no more.
      {fmt::format(R"([["2024-05-17T08:30:12Z",{},"Casa",null,true,null,"tray"]])", uuid), "ok"},
      {fmt::format(R"([["2024-05-17T08:30:12Z",{},"Casa",null,true,null]])", uuid),
       "invalid length 6, expected struct HistoryEntry with 7 elements at line 1 column 86"},
      {"[[]]", "invalid length 0, expected struct HistoryEntry with 7 elements at line 1 column 3"},
      {fmt::format(R"([["2024-05-17T08:30:12Z",{},"Casa",null,true,null,"tray",1]])", uuid),
       "trailing characters at line 1 column 94"},
  };
  // The input text is streamed on failure so that a failing case shows which input it was.
  for (const auto& [text, message] : cases) {
    const std::string got = read_back(text);
    // Any output starting with "[" is written history, so it stands for success; anything else is
    // an error message and is compared as it is.
    EXPECT_EQ(got.starts_with("[") ? "ok" : got, message) << text;
  }
}

TEST(History, PrettyLayout) {
  // The same single entry as the round-trip test, read again here to be written in the other
  // layout.
  auto entries = read_history(fmt::format("[{{{}}}]", kEntry));
  ASSERT_TRUE(entries);
  // The pretty layout indents by two spaces per level, puts ": " after each key and ends without a
  // newline.
  EXPECT_EQ(write_history(*entries, json::Layout::pretty),
            "[\n  {\n    \"at\": \"2024-05-17T08:30:12Z\",\n"
            "    \"profileId\": \"67e55044-10b1-426f-9247-bb680e5fe0c8\",\n"
            "    \"profileName\": \"Casa\",\n    \"ssid\": null,\n    \"ok\": true,\n"
            "    \"message\": null,\n    \"trigger\": \"manual\"\n  }\n]");
}

}  // namespace
}  // namespace netcore

/*
 * Tests profile reading and writing through both entry points: JSON text read as a one-element
 * list, and a parsed value. Fixtures are built with fmt, so literal braces are doubled. Each fault
 * case records two expected outcomes because the two paths differ. Text errors carry a line and
 * column, usually the closing brace for missing fields. Repeated keys fail only from text, since
 * the parsed value keeps one. Members are also met in a different order on the two paths. The
 * remaining tests cover write-back of defaults, round-trips in both layouts, UUID normalisation,
 * list-level faults, copying in `request_from_profile`, and exact key matching.
 */
#include "netcore/profile.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "netcore/json/value.hpp"

namespace netcore {
namespace {

// Already in the lower-case hyphenated form that `write_profile` emits, so texts built from it are
// written back unchanged.
constexpr std::string_view kId = R"("67e55044-10b1-426f-9247-bb680e5fe0c8")";
// `kIpv4` and `kDns` carry their own keys so they can be spliced directly between other members.
constexpr std::string_view kIpv4 = R"("ipv4":{"mode":"dhcp"})";
constexpr std::string_view kDns = R"("dns":{"mode":"auto"})";

// The smallest valid object: the five required fields and nothing else. `extra` is placed right
// after dns inside the braces, so it must begin with a comma.
std::string minimal(std::string_view extra = "") {
  return fmt::format(R"({{"id":{},"name":"Casa","adapter":"Wi-Fi",{},{}{}}})", kId, kIpv4, kDns,
                     extra);
}

// The outcome of reading one profile as the only element of a list in JSON
// text ("ok" or the error's message with its position).
std::string from_text(std::string_view profile) {
  // Wrapping the profile in "[" shifts every column by one. The first fault case's missing id is
  // reported at column 65, the closing brace of its object.
  auto list = read_profile_list(fmt::format("[{}]", profile));
  return list ? "ok" : list.error().message();
}

// The outcome of reading the same profile from a parsed value.
std::string from_value(std::string_view profile) {
  auto value = json::parse_value(profile);
  // The "unparsable" prefix cannot match any reader message, so a fixture that is not valid JSON
  // fails its case rather than passing by accident.
  if (!value) return "unparsable: " + value.error().message();
  auto read = read_profile(*value);
  return read ? "ok" : read.error().message();
}

TEST(Profile, MinimalObjectTakesDefaultsAndWritesEveryKey) {
  auto list = read_profile_list(fmt::format("[{}]", minimal()));
  ASSERT_TRUE(list) << list.error().message();
  ASSERT_EQ(list->size(), 1u);
  const Profile& p = list->front();
  EXPECT_EQ(p.color, std::nullopt);
  EXPECT_TRUE(p.rules.empty());
  EXPECT_FALSE(p.auto_apply);
  EXPECT_EQ(p.hotkey, std::nullopt);
  // Every key is written, including the defaults that were absent from the input, so the output is
  // longer than `minimal()`.
  EXPECT_EQ(write_profile(p),
            R"({"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","name":"Casa","color":null,)"
            R"("adapter":"Wi-Fi","ipv4":{"mode":"dhcp"},"dns":{"mode":"auto"},"rules":[],)"
            R"("autoApply":false,"hotkey":null})");
}

TEST(Profile, FullProfileRoundTripsInBothLayouts) {
  // This text is exactly what the compact writer produces, so the first check compares bytes. It
  // covers escapes, non-ASCII text, an empty SSID, an empty name and adapter, an IPv6 server, and
  // null and non-null optionals.
  const std::string text =
      R"([{"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","name":"Ofi \"1\"\n","color":"#ff0000",)"
      R"("adapter":"Ethernet #1","ipv4":{"mode":"static","address":"10.0.0.5","prefix":8,)"
      R"("gateway":"10.0.0.1"},"dns":{"mode":"manual","servers":["1.1.1.1","2606:4700::1111"]},)"
      R"("rules":[{"kind":"wifiSsid","ssid":"Red ñ"},{"kind":"wifiSsid","ssid":""}],)"
      R"("autoApply":true,"hotkey":"CmdOrCtrl+Alt+1"},)"
      R"({"id":"a0c4e2d6-1b3f-4a5c-9e7d-0f2b4d6e8a1c","name":"","color":null,"adapter":"",)"
      R"("ipv4":{"mode":"dhcp"},"dns":{"mode":"auto"},"rules":[],"autoApply":false,"hotkey":null}])";
  auto list = read_profile_list(text);
  ASSERT_TRUE(list) << list.error().message();
  EXPECT_EQ(write_profile_list(*list), text);

  // Pretty output is never compared as text; it is only read back and compared by value.
  const std::string pretty = write_profile_list(*list, json::Layout::pretty);
  auto again = read_profile_list(pretty);
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(*again, *list);
  EXPECT_EQ(write_profile_list(std::span<const Profile>{}, json::Layout::pretty), "[]");
}

TEST(Profile, IdInEveryFormIsWrittenAsLowerCaseHyphenated) {
  // Upper-case simple, braced, and urn forms all normalise to the same lower-case hyphenated text.
  for (const char* id :
       {"67E5504410B1426F9247BB680E5FE0C8", "{67e55044-10b1-426f-9247-bb680e5fe0c8}",
        "urn:uuid:67E55044-10B1-426F-9247-BB680E5FE0C8"}) {
    auto value = json::parse_value(
        fmt::format(R"({{"id":"{}","name":"Casa","adapter":"Wi-Fi",{},{}}})", id, kIpv4, kDns));
    ASSERT_TRUE(value);
    auto profile = read_profile(*value);
    ASSERT_TRUE(profile) << profile.error().message();
    EXPECT_EQ(profile->id.to_string(), "67e55044-10b1-426f-9247-bb680e5fe0c8");
  }
}

// One fixture with its expected outcome on each reading path, where "ok" means the read succeeded.
struct FaultCase {
  std::string profile;
  std::string text;   // read from JSON text, as the only element of a list
  std::string value;  // read from a parsed value
};

TEST(Profile, FaultsReadFromTextAndFromAValue) {
  // `rest` lacks id and name, so each case adds only what it needs.
  const std::string rest = fmt::format(R"("adapter":"Wi-Fi",{},{})", kIpv4, kDns);
  // A tenth element in the array form fails differently on the two paths: as trailing characters
  // from text, and as invalid length 10 from a value.
  const FaultCase cases[] = {
      // Required fields are tested in field order once the object has ended.
      {fmt::format("{{{}}}", rest), "missing field `id` at line 1 column 65", "missing field `id`"},
      {fmt::format(R"({{"id":{},"adapter":"Wi-Fi",{}}})", kId, kIpv4),
       "missing field `name` at line 1 column 87", "missing field `name`"},
      {fmt::format(R"({{"id":{},"Name":"Casa",{}}})", kId, rest),
       "missing field `name` at line 1 column 123", "missing field `name`"},
      // Repeated keys: the parsed value keeps the last one.
      {minimal(R"(,"name":"Otra")"), "duplicate field `name` at line 1 column 129", "ok"},
      {minimal(R"(,"rules":null)"), "invalid type: null, expected a sequence at line 1 column 135",
       "invalid type: null, expected a sequence"},
      {minimal(R"(,"autoApply":null)"),
       "invalid type: null, expected a boolean at line 1 column 139",
       "invalid type: null, expected a boolean"},
      {minimal(R"(,"color":5)"),
       "invalid type: integer `5`, expected a string at line 1 column 132",
       "invalid type: integer `5`, expected a string"},
      {minimal(R"(,"color":null,"hotkey":null,"extra":[1,{"x":null}])"), "ok", "ok"},
      {fmt::format(R"({{"id":5,"name":"Casa",{}}})", rest),
       "invalid type: integer `5`, expected a formatted UUID string at line 1 column 8",
       "invalid type: integer `5`, expected a formatted UUID string"},
      {fmt::format(R"({{"id":"67e55044","name":"Casa",{}}})", rest),
       "UUID parsing failed: invalid length: expected length 32 for simple format, found 8 at "
       "line 1 column 17",
       "UUID parsing failed: invalid length: expected length 32 for simple format, found 8"},
      // Rules.
      {minimal(R"(,"rules":[{"ssid":"Casa","kind":"wifiSsid"}])"), "ok", "ok"},
      {minimal(R"(,"rules":[{"kind":"WifiSsid","ssid":"Casa"}])"),
       "unknown variant `WifiSsid`, expected `wifiSsid` at line 1 column 150",
       "unknown variant `WifiSsid`, expected `wifiSsid`"},
      {minimal(R"(,"rules":[{"kind":"wifiSsid"}])"), "missing field `ssid` at line 1 column 152",
       "missing field `ssid`"},
      {minimal(R"(,"rules":[{"ssid":"Casa"}])"), "missing field `kind` at line 1 column 147",
       "missing field `kind`"},
      {minimal(R"(,"rules":[{"kind":"wifiSsid","kind":"wifiSsid","ssid":"x"}])"),
       "duplicate field `kind` at line 1 column 157", "ok"},
      {minimal(R"(,"rules":[{"kind":"wifiSsid","ssid":"a","ssid":"b"}])"),
       "duplicate field `ssid` at line 1 column 174", "ok"},
      {minimal(R"(,"rules":[{"kind":7}])"),
       "invalid type: integer `7`, expected variant identifier at line 1 column 141",
       "invalid type: integer `7`, expected variant identifier"},
      {minimal(R"(,"rules":["x"])"),
       "invalid type: string \"x\", expected internally tagged enum AutoRule at line 1 column 135",
       "invalid type: string \"x\", expected internally tagged enum AutoRule"},
      {minimal(R"(,"rules":[["wifiSsid","Casa"]])"), "ok", "ok"},
      {minimal(R"(,"rules":[[]])"), "missing field `kind` at line 1 column 134",
       "missing field `kind`"},
      // Too many elements: the tag counts in the length.
      {minimal(R"(,"rules":[["wifiSsid","Casa",1]])"),
       "invalid length 3, expected fewer elements in array at line 1 column 154",
       "invalid length 3, expected fewer elements in array"},
      {minimal(R"(,"rules":[["wifiSsid"]])"),
       "invalid length 0, expected struct variant AutoRule::WifiSsid with 1 element at line 1 "
       "column 145",
       "invalid length 0, expected struct variant AutoRule::WifiSsid with 1 element"},
      // Members are read in document order from text, in key order from a value.
      {fmt::format(R"({{"name":5,"adapter":true,"id":{},{},{}}})", kId, kIpv4, kDns),
       "invalid type: integer `5`, expected a string at line 1 column 10",
       "invalid type: boolean `true`, expected a string"},
      {"5", "invalid type: integer `5`, expected struct Profile at line 1 column 2",
       "invalid type: integer `5`, expected struct Profile"},
      // The array form.
      {"[]", "invalid length 0, expected struct Profile with 9 elements at line 1 column 3",
       "invalid length 0, expected struct Profile with 9 elements"},
      {fmt::format("[{}]", kId),
       "invalid length 1, expected struct Profile with 9 elements at line 1 column 41",
       "invalid length 1, expected struct Profile with 9 elements"},
      {fmt::format(R"([{},"Casa"])", kId),
       "invalid length 3, expected struct Profile with 9 elements at line 1 column 48",
       "invalid length 3, expected struct Profile with 9 elements"},
      {fmt::format(R"([{},"Casa",null])", kId),
       "invalid length 3, expected struct Profile with 9 elements at line 1 column 53",
       "invalid length 3, expected struct Profile with 9 elements"},
      {fmt::format(R"([{},"Casa",null,"Wi-Fi",{{"mode":"dhcp"}},{{"mode":"auto"}}])", kId), "ok",
       "ok"},
      {fmt::format(R"([{},"Casa",null,"Wi-Fi",{{"mode":"dhcp"}},{{"mode":"auto"}},[],true,null])",
                   kId),
       "ok", "ok"},
      {fmt::format(R"([{},"Casa",null,"Wi-Fi",{{"mode":"dhcp"}},{{"mode":"auto"}},[],true,null,1])",
                   kId),
       "trailing characters at line 1 column 107",
       "invalid length 10, expected fewer elements in array"},
  };
  // The fixture is streamed into each failure message, because the messages alone do not show
  // which case failed.
  for (const FaultCase& c : cases) {
    EXPECT_EQ(from_text(c.profile), c.text) << c.profile;
    EXPECT_EQ(from_value(c.profile), c.value) << c.profile;
  }
}

TEST(Profile, ListFaults) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {" \n[] \n", "ok"},
      {"{}", "invalid type: map, expected a sequence at line 1 column 0"},
      {"[] []", "trailing characters at line 1 column 4"},
      {fmt::format("[{},5]", minimal()),
       "invalid type: integer `5`, expected struct Profile at line 1 column 125"},
      {"[\n  {\n    \"name\": \"Casa\"\n  }\n]", "missing field `id` at line 4 column 3"},
  };
  for (const auto& [text, message] : cases) {
    auto list = read_profile_list(text);
    EXPECT_EQ(list ? "ok" : list.error().message(), message) << text;
  }
}

// `Profile` is default-constructed here, and only the fields copied into the request are set.
TEST(Profile, RequestIsACopyOfAdapterIpv4AndDns) {
  Profile profile;
  profile.adapter = "Ethernet";
  profile.ipv4 = Static{Ipv4{{192, 168, 1, 50}}, 24, Ipv4{{192, 168, 1, 1}}};
  profile.dns = Manual{{Ipv4{{9, 9, 9, 9}}, Ipv4{{1, 1, 1, 1}}}};
  ApplyRequest request = request_from_profile(profile);
  EXPECT_EQ(request, (ApplyRequest{profile.adapter, profile.ipv4, profile.dns}));
  // Clearing the request's servers leaves the profile's two, which shows that the DNS list was
  // copied rather than shared.
  std::get<Manual>(request.dns).servers.clear();
  EXPECT_EQ(std::get<Manual>(profile.dns).servers.size(), 2u);
}

// Matching is exact: wrong case, the snake_case spelling, and a longer key with a matching prefix
// are all rejected.
TEST(Profile, FieldMatcherComparesWholeKeysWithCase) {
  EXPECT_EQ(match_profile_field("autoApply"), ProfileField::auto_apply);
  EXPECT_EQ(match_profile_field("hotkey"), ProfileField::hotkey);
  EXPECT_EQ(match_profile_field("Name"), std::nullopt);
  EXPECT_EQ(match_profile_field("auto_apply"), std::nullopt);
  EXPECT_EQ(match_profile_field("ids"), std::nullopt);
}

}  // namespace
}  // namespace netcore

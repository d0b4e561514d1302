/*
 * Checks that DateTime reads RFC 3339 text and prints it back. One table pairs each valid text
 * with the value it must read as and the text it must print. A second table pairs each faulty text
 * with the description it must give. A last test round-trips the current time.
 */
#include "netcore/rfc3339.hpp"

#include <gtest/gtest.h>

namespace netcore {
namespace {

// Each text is read and compared field by field, then printed again. Printing makes the letters
// upper case, writes any zero offset as Z and drops trailing zeros of the fraction.
TEST(Rfc3339, ReadsAndWritesBack) {
  struct Case {
    const char* text;
    std::int64_t seconds;
    std::uint32_t nanoseconds;
    std::int32_t offset_minutes;
    const char* written;
  };
  // The cases cover the epoch, both letter cases, positive, negative and zero offsets, trimmed and
  // overlong fractions, a leap day, the extreme year and offset, and a leap second.
  const Case cases[] = {
      {"1970-01-01T00:00:00Z", 0, 0, 0, "1970-01-01T00:00:00Z"},
      {"2024-05-17T08:30:12Z", 1715934612, 0, 0, "2024-05-17T08:30:12Z"},
      {"2024-05-17t08:30:12z", 1715934612, 0, 0, "2024-05-17T08:30:12Z"},
      // The offset is kept; a zero offset is UTC and written "Z".
      {"2024-05-17T10:30:12+02:00", 1715934612, 0, 120, "2024-05-17T10:30:12+02:00"},
      {"2024-05-17T08:30:12+00:00", 1715934612, 0, 0, "2024-05-17T08:30:12Z"},
      {"2024-05-17T08:30:12-00:00", 1715934612, 0, 0, "2024-05-17T08:30:12Z"},
      {"2024-05-16T23:00:12-09:30", 1715934612, 0, -570, "2024-05-16T23:00:12-09:30"},
      // Fractions: trailing zeros dropped, digits past the ninth ignored.
      {"2024-05-17T08:30:12.500Z", 1715934612, 500000000, 0, "2024-05-17T08:30:12.5Z"},
      {"2024-05-17T08:30:12.000Z", 1715934612, 0, 0, "2024-05-17T08:30:12Z"},
      {"2024-05-17T08:30:12.123456789987Z", 1715934612, 123456789, 0,
       "2024-05-17T08:30:12.123456789Z"},
      {"2024-05-17T08:30:12.000001Z", 1715934612, 1000, 0, "2024-05-17T08:30:12.000001Z"},
      {"2000-02-29T00:00:00Z", 951782400, 0, 0, "2000-02-29T00:00:00Z"},
      {"0000-01-01T00:00:00Z", -62167219200, 0, 0, "0000-01-01T00:00:00Z"},
      {"9999-12-31T23:59:59+23:59", 253402214459, 0, 1439, "9999-12-31T23:59:59+23:59"},
      {"2016-12-31T23:59:60.25Z", 1483228799, 1250000000, 0, "2016-12-31T23:59:60.25Z"},
  };
  for (const Case& c : cases) {
    auto time = DateTime::parse_rfc3339(c.text);
    // ASSERT stops at the first text that cannot be read and prints its error, because
    // dereferencing the result would then be invalid.
    ASSERT_TRUE(time.has_value()) << c.text << ": " << time.error();
    EXPECT_EQ(*time, (DateTime{c.seconds, c.nanoseconds, c.offset_minutes})) << c.text;
    EXPECT_EQ(time->to_rfc3339(), c.written) << c.text;
  }
}

// Each faulty text must fail with the description of its first fault in reading order. For
// example, "2024-05-17T08:30:12.Z" fails on the Z right after the point.
TEST(Rfc3339, DescribesFaults) {
  struct Case {
    const char* text;
    const char* description;
  };
  const Case cases[] = {
      {"", "premature end of input"},
      {"2024-05-17", "premature end of input"},
      {"2024-05-17T08:30:12", "premature end of input"},
      {"2024-05-17T08:30:12.", "premature end of input"},
      {"2024-05-17T08:30:12+02", "premature end of input"},
      {"2024-5-17T08:30:12Z", "input contains invalid characters"},
      {"2024-05-17 08:30:12Z", "input contains invalid characters"},
      {"2024-05-17T08:30:12.Z", "input contains invalid characters"},
      {"2024-05-17T08:30:12+0200", "input contains invalid characters"},
      {"2024-05-17T08:30:12UTC", "input contains invalid characters"},
      {"+2024-05-17T08:30:12Z", "input contains invalid characters"},
      {"hoy", "premature end of input"},
      {"hoy, sin duda", "input contains invalid characters"},
      {"2024-13-17T08:30:12Z", "input is out of range"},
      {"2024-00-17T08:30:12Z", "input is out of range"},
      {"2024-02-30T08:30:12Z", "input is out of range"},
      {"2023-02-29T08:30:12Z", "input is out of range"},
      {"2024-05-17T24:00:00Z", "input is out of range"},
      {"2024-05-17T08:60:00Z", "input is out of range"},
      {"2024-05-17T08:30:61Z", "input is out of range"},
      {"2024-05-17T08:30:12+24:00", "input is out of range"},
      {"2024-05-17T08:30:12Z ", "trailing input"},
      {"2024-05-17T08:30:12ZZ", "trailing input"},
  };
  for (const Case& c : cases) {
    auto time = DateTime::parse_rfc3339(c.text);
    ASSERT_FALSE(time.has_value()) << c.text;
    EXPECT_EQ(time.error(), c.description) << c.text;
  }
}

// now_utc must give a zero offset and nanoseconds below one second. Printing the value and reading
// it back must give the same value, nanoseconds included.
TEST(Rfc3339, NowIsUtcAndRoundTrips) {
  DateTime now = DateTime::now_utc();
  EXPECT_EQ(now.offset_minutes, 0);
  EXPECT_LT(now.nanoseconds, 1'000'000'000u);
  std::string text = now.to_rfc3339();
  EXPECT_EQ(text.back(), 'Z');
  // Nine fraction digits carry every nanosecond, so the round trip is exact.
  EXPECT_EQ(DateTime::parse_rfc3339(text), now);

  // A value with zero nanoseconds must print with no fraction at all.
  DateTime whole{now.seconds, 0, 0};
  EXPECT_EQ(whole.to_rfc3339().find('.'), std::string::npos);
}

}  // namespace
}  // namespace netcore

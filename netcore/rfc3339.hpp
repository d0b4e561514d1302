// DateTime: a point in time with the fixed UTC offset it was written with, and
// its RFC 3339 text form (the `at` of history entries).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace netcore {

struct DateTime {
  std::int64_t seconds = 0;  // since 1970-01-01T00:00:00Z, leap seconds not counted
  // Below 1'000'000'000, except during a leap second, which is held as the
  // second before it with a second's worth of nanoseconds added.
  std::uint32_t nanoseconds = 0;
  std::int32_t offset_minutes = 0;  // east of UTC, from -1439 to 1439

  // Reads "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+hh:mm|-hh:mm)". The letters T and
  // Z may be lower case; the fraction has at least one digit, and digits past
  // the ninth are dropped. The error is a description of the fault.
  static std::expected<DateTime, std::string> parse_rfc3339(std::string_view text);

  // The current time, in UTC.
  static DateTime now_utc();

  // The RFC 3339 text in the time's own offset: the fraction only when the
  // nanoseconds are not zero, without trailing zeros; "Z" for a zero offset,
  // however it was written when read.
  std::string to_rfc3339() const;

  bool operator==(const DateTime&) const = default;
};

}  // namespace netcore

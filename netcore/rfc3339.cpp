/*
 * Converts between RFC 3339 text and DateTime, which holds seconds since 1970 in UTC, nanoseconds
 * and the offset the time was written in. Parsing runs a Scanner over the text one field at a time
 * in a fixed order and stops at the first fault, returning one of four shared descriptions. The
 * check of the day against its month comes only after the whole text has been read. Dates become
 * day counts through days_from_civil, and printing adds the offset back and reverses this with
 * floor_div and civil_from_days. A leap second is held as the second before it plus an extra
 * second of nanoseconds, both when read and when written.
 */
#include "netcore/rfc3339.hpp"

#include <fmt/format.h>

#include <chrono>

namespace netcore {

namespace {

// These four descriptions are the only errors parsing returns, so a fault in any field is reported
// in the same words.
constexpr std::string_view kInvalid = "input contains invalid characters";
constexpr std::string_view kTooShort = "premature end of input";
constexpr std::string_view kOutOfRange = "input is out of range";
constexpr std::string_view kTrailing = "trailing input";
constexpr std::uint32_t kNanosPerSecond = 1'000'000'000;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  // Counting years from March puts the leap day at the end of the year, so the day-of-year formula
  // below needs no leap case; January and February count as part of the year before.
  year -= month <= 2;
  // Rounds the division down for negative years, so each era is a block of 400 years (146097 days)
  // that starts at a year divisible by 400.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  // Gives the cumulative day count of months counted from March. March gives (0+2)/5 = 0, and
  // January, as month ten, gives (1530+2)/5 = 306.
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // Subtracting 719468, the number of days from 0000-03-01 to 1970-01-01, makes the epoch day 0.
  // For 2000-02-29: year 1999, era 4, year of era 399, day of year 337 + 28 = 365, day of era
  // 146096, so 4*146097 + 146096 - 719468 = 11016.
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// Inverse of days_from_civil: the day count goes back to a March-based era, year of era, day of
// year and month.
Civil civil_from_days(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<unsigned>(days - era * 146097);
  const unsigned year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // mp is the month counted from March, 0 to 11. The next line maps it back to 3–12 and then 1–2.
  const unsigned mp = (5 * day_of_year + 2) / 153;
  const unsigned day = day_of_year - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the following civil year, hence the added one.
  return {static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2), month, day};
}

unsigned days_in_month(std::int64_t year, unsigned month) {
  static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // This is only reached with four-digit years, 0 to 9999, so the remainders are never negative.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// C++ division truncates toward zero, but this one rounds down instead. So -1 second with b =
// 86400 gives day -1, not day 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// A cursor over the text that reports the first fault in the same words for
// every field.
class Scanner {
 public:
  // Reads left to right from the start of the text. The position moves only when a read succeeds.
  explicit Scanner(std::string_view text) : text_(text) {}

  bool at_end() const { return pos_ == text_.size(); }
  // Callers check at_end first, because peek does not.
  char peek() const { return text_[pos_]; }
  void skip() { ++pos_; }

  // Exactly `count` decimal digits.
  std::expected<unsigned, std::string_view> digits(std::size_t count) {
    // Length is checked before content. So "hoy" fails as too short, while "+2024-…" is long
    // enough and fails on its first character.
    if (text_.size() - pos_ < count) return std::unexpected(kTooShort);
    unsigned value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      char c = text_[pos_ + i];
      if (c < '0' || c > '9') return std::unexpected(kInvalid);
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    pos_ += count;
    return value;
  }

  // Like digits, a failed expect leaves the position where it was.
  std::expected<void, std::string_view> expect(char wanted) {
    if (at_end()) return std::unexpected(kTooShort);
    if (text_[pos_] != wanted) return std::unexpected(kInvalid);
    ++pos_;
    return {};
  }

  // A field of `count` digits that must lie within [low, high].
  std::expected<unsigned, std::string_view> field(std::size_t count, unsigned low, unsigned high) {
    auto value = digits(count);
    if (!value) return value;
    // The digits stay consumed even when the value is out of range. This is harmless, because
    // parsing stops at the first fault.
    if (*value < low || *value > high) return std::unexpected(kOutOfRange);
    return value;
  }

  // One or more digits after the decimal point, as nanoseconds.
  std::expected<std::uint32_t, std::string_view> fraction() {
    // A '.' at the very end of the text is too short. A '.' followed by something other than a
    // digit is invalid.
    if (at_end()) return std::unexpected(kTooShort);
    std::uint32_t value = 0;
    std::size_t count = 0;
    // Every digit is consumed, but only the first nine count, so later digits are dropped without
    // rounding.
    for (; !at_end() && peek() >= '0' && peek() <= '9'; skip(), ++count) {
      if (count < 9) value = value * 10 + static_cast<std::uint32_t>(peek() - '0');
    }
    if (count == 0) return std::unexpected(kInvalid);
    // Scales the value to nanoseconds: ".5" is 5 after the loop, and multiplying by ten eight
    // times gives 500000000.
    for (; count < 9; ++count) value *= 10;
    return value;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Declares `var` in the calling scope so later steps can use its value. It also turns the
// string_view error into the std::string that parse_rfc3339 returns.
#define TRY_FIELD(var, expr) \
  auto var = (expr);         \
  if (!var) return std::unexpected(std::string(var.error()))

}  // namespace

// Fields are read strictly in text order, so the fault described is always the first one in the
// text.
std::expected<DateTime, std::string> DateTime::parse_rfc3339(std::string_view text) {
  Scanner in(text);
  TRY_FIELD(year, in.digits(4));
  TRY_FIELD(dash1, in.expect('-'));
  TRY_FIELD(month, in.field(2, 1, 12));
  TRY_FIELD(dash2, in.expect('-'));
  TRY_FIELD(day, in.field(2, 1, 31));
  if (in.at_end()) return std::unexpected(std::string(kTooShort));
  // Either case of T is accepted; anything else, a space included, is invalid.
  if (in.peek() != 'T' && in.peek() != 't') return std::unexpected(std::string(kInvalid));
  in.skip();
  TRY_FIELD(hour, in.field(2, 0, 23));
  TRY_FIELD(colon1, in.expect(':'));
  TRY_FIELD(minute, in.field(2, 0, 59));
  TRY_FIELD(colon2, in.expect(':'));
  // 60 is a leap second.
  TRY_FIELD(second, in.field(2, 0, 60));

  std::uint32_t nanoseconds = 0;
  if (!in.at_end() && in.peek() == '.') {
    in.skip();
    TRY_FIELD(fraction, in.fraction());
    nanoseconds = *fraction;
  }

  // A text that ends right after the seconds or the fraction lacks its offset, and that counts as
  // too short.
  if (in.at_end()) return std::unexpected(std::string(kTooShort));
  std::int32_t offset_minutes = 0;
  const char sign = in.peek();
  if (sign == 'Z' || sign == 'z') {
    in.skip();
  } else if (sign == '+' || sign == '-') {
    in.skip();
    TRY_FIELD(offset_hours, in.field(2, 0, 23));
    TRY_FIELD(colon3, in.expect(':'));
    TRY_FIELD(offset_mins, in.field(2, 0, 59));
    // Offsets run up to ±23:59, that is ±1439 minutes; -09:30 gives -570.
    offset_minutes = static_cast<std::int32_t>(*offset_hours * 60 + *offset_mins);
    if (sign == '-') offset_minutes = -offset_minutes;
  } else {
    return std::unexpected(std::string(kInvalid));
  }
  // Trailing text is checked before the calendar, so a bad date followed by extra characters is
  // reported as trailing input.
  if (!in.at_end()) return std::unexpected(std::string(kTrailing));
  // Until now the day was only checked against 1–31. Here it meets its month and year: 2023-02-29
  // is out of range, while 2024-02-29 passes.
  if (*day > days_in_month(*year, *month)) return std::unexpected(std::string(kOutOfRange));

  unsigned whole_second = *second;
  // A leap second is stored as :59 with a second's worth of nanoseconds added, so 23:59:60.25
  // becomes 23:59:59 with 1250000000 nanoseconds.
  if (whole_second == 60) {
    whole_second = 59;
    nanoseconds += kNanosPerSecond;
  }
  const std::int64_t local = days_from_civil(*year, *month, *day) * 86400 +
                             static_cast<std::int64_t>(*hour) * 3600 +
                             static_cast<std::int64_t>(*minute) * 60 + whole_second;
  // The text gives local time, and subtracting the offset gives UTC: 10:30:12+02:00 loses 7200
  // seconds and equals 08:30:12Z.
  return DateTime{local - static_cast<std::int64_t>(offset_minutes) * 60, nanoseconds,
                  offset_minutes};
}

#undef TRY_FIELD

DateTime DateTime::now_utc() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  // Dividing downward keeps the nanoseconds between 0 and 999999999 for times before 1970 as well.
  const std::int64_t seconds = floor_div(nanos, kNanosPerSecond);
  return DateTime{seconds, static_cast<std::uint32_t>(nanos - seconds * kNanosPerSecond), 0};
}

std::string DateTime::to_rfc3339() const {
  // Adds the offset back so the time prints in the offset it was written in.
  const std::int64_t local = seconds + static_cast<std::int64_t>(offset_minutes) * 60;
  const std::int64_t days = floor_div(local, 86400);
  // The days were rounded down, so the second within the day always lies between 0 and 86399.
  const std::int64_t in_day = local - days * 86400;
  const Civil date = civil_from_days(days);

  std::int64_t second = in_day % 60;
  std::uint32_t fraction = nanoseconds;
  // Undoes the leap-second form: 1483228799 with 1250000000 nanoseconds prints as 23:59:60.25.
  if (fraction >= kNanosPerSecond) {
    second += 1;
    fraction -= kNanosPerSecond;
  }
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", date.year, date.month,
                                date.day, in_day / 3600, in_day / 60 % 60, second);
  if (fraction != 0) {
    std::string digits = fmt::format("{:09}", fraction);
    // The fraction is padded to nine digits and its trailing zeros are cut: 500000000 becomes "5"
    // and 1000 becomes "000001". A non-zero fraction always has a non-zero digit, so the search
    // always finds one.
    digits.erase(digits.find_last_not_of('0') + 1);
    out += '.';
    out += digits;
  }
  // A zero offset prints as Z, whether it was read as Z, +00:00 or -00:00.
  if (offset_minutes == 0) {
    out += 'Z';
    return out;
  }
  // Hours and minutes are taken from the magnitude, so the sign is printed only once: -570 gives
  // "-09:30".
  const std::int32_t magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  out +=
      fmt::format("{}{:02}:{:02}", offset_minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  return out;
}

}  // namespace netcore

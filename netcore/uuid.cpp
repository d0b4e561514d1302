/*
 * Parses the four text forms of a UUID into 16 bytes, explains why a rejected text fails, makes
 * random version-4 ids and prints the canonical form. Uuid::parse first calls try_parse, which
 * picks a form by length alone and strips braces or the URN prefix before reading digits. Only
 * when that fails does describe_fault scan the text again to name the first fault it finds. new_v4
 * calls ensure_sodium before it draws bytes from the library.
 */
#include "netcore/uuid.hpp"

#include <fmt/format.h>
#include <sodium.h>

#include <optional>

#include "netcore/sodium_init.hpp"
#include "netcore/text.hpp"

namespace netcore {

namespace {

constexpr std::string_view kUrnPrefix = "urn:uuid:";
// Digit counts of the five hyphen-separated groups, 8-4-4-4-12, which add up to the 32 digits of
// the simple form.
constexpr std::size_t kGroupLengths[5] = {8, 4, 4, 4, 12};

// Gives the value 0 to 15 of one hexadecimal digit of either case, or -1 for any other byte;
// callers treat -1 as a rejection.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Looks only at the first nine bytes and folds ASCII upper case, so "URN:Uuid:" matches; the rest
// of the text is not examined.
bool has_urn_prefix(std::string_view text) {
  if (text.size() < kUrnPrefix.size()) return false;
  for (std::size_t i = 0; i < kUrnPrefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kUrnPrefix[i]) return false;
  }
  return true;
}

// Reads `digits` (hexadecimal digits only, hyphens already removed) of exactly
// 32 characters.
std::optional<Uuid> from_digits(std::string_view digits) {
  // The length is checked first so that the loop can read up to index 31 without further bounds
  // checks.
  if (digits.size() != 32) return std::nullopt;
  Uuid uuid;
  for (std::size_t i = 0; i < 16; ++i) {
    int high = hex_digit(digits[2 * i]);
    int low = hex_digit(digits[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // Two digits make one byte, high digit first: "6" then "7" gives 6 << 4 | 7 = 0x67.
    uuid.bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return uuid;
}

std::optional<Uuid> from_hyphenated(std::string_view text) {
  // Hyphens are checked only at 8, 13, 18 and 23. A hyphen anywhere else leaves fewer than 32
  // digits, which from_digits rejects by length.
  if (text.size() != 36) return std::nullopt;
  if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return std::nullopt;
  std::string digits;
  digits.reserve(32);
  for (char c : text) {
    if (c != '-') digits.push_back(c);
  }
  return from_digits(digits);
}

std::optional<Uuid> try_parse(std::string_view text) {
  // The length alone picks the form: 32 is simple, 36 is hyphenated, 38 is braced, and 45 is the
  // nine-byte prefix plus 36.
  switch (text.size()) {
    case 32:
      return from_digits(text);
    case 36:
      return from_hyphenated(text);
    case 38:
      if (text.front() != '{' || text.back() != '}') return std::nullopt;
      return from_hyphenated(text.substr(1, 36));
    case 45:
      if (!has_urn_prefix(text)) return std::nullopt;
      return from_hyphenated(text.substr(kUrnPrefix.size()));
    default:
      return std::nullopt;
  }
}

// Says what is wrong with a text that is none of the four forms. Positions
// are counted in bytes from 1, over the whole text.
std::string describe_fault(std::string_view text) {
  std::string_view body = text;
  std::size_t offset = 0;
  bool plain = true;
  // Strips a wrapper so that the group checks see only the body. offset keeps positions counted
  // over the whole text, and plain records whether the 32-digit simple form was still possible.
  if (text.size() >= 2 && text.front() == '{' && text.back() == '}') {
    body = text.substr(1, text.size() - 2);
    offset = 1;
    plain = false;
  } else if (has_urn_prefix(text)) {
    body = text.substr(kUrnPrefix.size());
    offset = kUrnPrefix.size();
    plain = false;
  }

  std::size_t hyphens[4] = {};
  std::size_t hyphen_count = 0;
  // Any byte that is neither a hyphen nor a hex digit is reported at once, so character faults
  // take precedence over length and group faults. Hyphens after the fourth are counted but their
  // positions are not stored.
  for (std::size_t pos = 0; pos < body.size();) {
    std::size_t at = pos;
    if (body[pos] == '-') {
      if (hyphen_count < 4) hyphens[hyphen_count] = pos;
      ++hyphen_count;
      ++pos;
      continue;
    }
    if (hex_digit(body[pos]) >= 0) {
      ++pos;
      continue;
    }
    std::string shown;
    // The whole code point is decoded so that a multi-byte character such as ñ is shown complete,
    // and bad UTF-8 is shown as U+FFFD. The position is the byte where it starts: in
    // "urn:uuid:67e55044 10b1" the blank is at body index 8 with offset 9, which gives 18.
    if (auto c = next_code_point(body, pos)) {
      append_utf8(shown, *c);
    } else {
      append_utf8(shown, U'\uFFFD');
    }
    return fmt::format(
        "invalid character: expected an optional prefix of `urn:uuid:` followed by "
        "[0-9a-fA-F-], found `{}` at {}",
        shown, offset + at + 1);
  }

  // Only unwrapped texts without hyphens get the length message, reporting the whole text's size;
  // the empty text gives "found 0".
  if (hyphen_count == 0 && plain) {
    return fmt::format("invalid length: expected length 32 for simple format, found {}",
                       text.size());
  }
  // The group count is the hyphen count plus one: "67e55044-10b1-426f" has two hyphens and gives
  // "found 3".
  if (hyphen_count != 4) {
    return fmt::format("invalid group count: expected 5, found {}", hyphen_count + 1);
  }
  std::size_t start = 0;
  for (std::size_t group = 0; group < 5; ++group) {
    // Each group ends at the next stored hyphen or at the end of the body; start then moves past
    // that hyphen.
    std::size_t end = group < 4 ? hyphens[group] : body.size();
    std::size_t length = end - start;
    if (length != kGroupLengths[group]) {
      return fmt::format("invalid group length in group {}: expected {}, found {}", group + 1,
                         kGroupLengths[group], length);
    }
    start = end + 1;
  }
  // Fallback for when none of the checks above names a fault.
  return "failed to parse a UUID";
}

}  // namespace

std::expected<Uuid, std::string> Uuid::parse(std::string_view text) {
  if (auto uuid = try_parse(text)) return *uuid;
  return std::unexpected(describe_fault(text));
}

Uuid Uuid::new_v4() {
  ensure_sodium();
  Uuid uuid;
  // All 16 bytes are filled at random first; the two lines below then overwrite six bits, leaving
  // 122 random bits.
  randombytes_buf(uuid.bytes.data(), uuid.bytes.size());
  uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0f) | 0x40);  // version 4
  uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
  return uuid;
}

std::string Uuid::to_string() const {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < 16; ++i) {
    // A hyphen before bytes 4, 6, 8 and 10 gives 8-4-4-4-12: 32 digits plus 4 hyphens, 36
    // characters, as reserved.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0x0f]);
  }
  return out;
}

}  // namespace netcore

// Uuid: a 128-bit identifier of profiles, read in the four standard text forms
// and written as 36 lower-case characters.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace netcore {

struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  // Reads 32 hexadecimal digits, the hyphenated 8-4-4-4-12 form, that form in
  // braces, or it after a "urn:uuid:" prefix of any letter case. Digits may be
  // of either case. The error is a description of the fault.
  static std::expected<Uuid, std::string> parse(std::string_view text);

  // A random version-4 UUID from the system's secure generator.
  static Uuid new_v4();

  // The hyphenated form in lower case: 36 characters.
  std::string to_string() const;

  auto operator<=>(const Uuid&) const = default;
};

}  // namespace netcore

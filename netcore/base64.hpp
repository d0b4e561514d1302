// Base64 in the standard alphabet of RFC 4648 ("+" and "/") with "=" padding,
// the form of the binary fields of the export file.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace netcore {

std::string base64_encode(std::span<const unsigned char> bytes);

// Strict: the padding must be present and canonical, the unused low bits of
// the last character zero, and every other character of the alphabet (no
// blank, no line break). Anything else gives none.
std::optional<std::vector<unsigned char>> base64_decode(std::string_view text);

}  // namespace netcore

// Small Unicode text helpers shared by the core: the quoted form used in
// messages, White_Space trimming and lossy UTF-8 decoding.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace netcore {

// The text in double quotes with \" \\ \t \n \r \0 escaped and invisible
// characters or combining marks written as \u{hex}.
std::string quoted(std::string_view text);

// The text without Unicode White_Space characters at both ends. The text must
// be valid UTF-8.
std::string_view trim_white_space(std::string_view text);

// The bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Decodes one UTF-8 sequence at `pos` and advances it; none for an invalid
// sequence (pos then moves past the maximal invalid prefix).
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t c);

// The whole string lower-cased by Unicode's full mapping (final sigma included).
std::string to_lower_full(std::string_view text);

}  // namespace netcore

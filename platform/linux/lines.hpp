// Line-oriented reading of the tools' outputs and the system's files.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace standins {

// The lines of a text: each ends at a line feed, and a last one without it counts.
std::vector<std::string_view> split_lines(std::string_view text);

// The rest of the first line that begins with the key.
std::optional<std::string_view> value_of_line(std::string_view text, std::string_view key);

}  // namespace standins

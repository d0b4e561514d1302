/*
 * Splits text into lines and finds a keyed line's value without copying; the views point into the
 * caller's text, which must outlive them.
 */
#include "platform/linux/lines.hpp"

#include <algorithm>

namespace standins {

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    // A missing final line feed still ends a line, a trailing one adds no empty line, and empty
    // lines in the middle are kept.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::optional<std::string_view> value_of_line(std::string_view text, std::string_view key) {
  for (const auto line : split_lines(text)) {
    // The first line that starts with the key wins.
    if (line.starts_with(key)) return line.substr(key.size());
  }
  return std::nullopt;
}

}  // namespace standins

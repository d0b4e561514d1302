#include "shell/gtk/page_release.hpp"

#include <charconv>
#include <string_view>

namespace shell::gtk {

std::expected<unsigned, std::string> release_delay(const char* value) {
  if (value == nullptr || *value == '\0') return kReleaseAfterSeconds;
  const std::string_view text(value);
  unsigned seconds = 0;
  // from_chars stops quietly at the first character that is not a digit: the
  // whole text must have been read.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::unexpected(std::string(kReleaseAfterVariable) + "=\"" + std::string(text) +
                           "\" is not a whole number of seconds; " +
                           std::to_string(kReleaseAfterSeconds) + " are used");
  }
  return seconds;
}

}  // namespace shell::gtk

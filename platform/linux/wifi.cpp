#include "platform/linux/wifi.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <vector>

#include "platform/linux/lines.hpp"

namespace standins {
namespace {

// The lines without the carriage return some tools put before the line feed.
std::vector<std::string_view> lines_of(std::string_view text) {
  auto lines = split_lines(text);
  for (auto& line : lines) {
    if (line.ends_with('\r')) line.remove_suffix(1);
  }
  return lines;
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// iw writes every byte it will not print as such (a backslash, a blank at
// either end, anything unprintable) as \x and two hexadecimal digits.
std::string unescape_iw(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint8_t byte = 0;
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      const auto [end, error] = std::from_chars(text.data() + i + 2, text.data() + i + 4, byte, 16);
      if (error == std::errc{} && end == text.data() + i + 4) {
        out.push_back(static_cast<char>(byte));
        i += 3;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace

std::optional<std::string> parse_iw_link(std::string_view text) {
  const auto lines = lines_of(text);
  if (lines.empty() || !lines.front().starts_with("Connected to ")) return std::nullopt;
  for (const auto line : lines) {
    const auto trimmed = trim_blanks(line);
    if (trimmed.starts_with("SSID: ")) return unescape_iw(trimmed.substr(6));
  }
  return std::nullopt;
}

std::optional<std::string> parse_nmcli_wifi(std::string_view text) {
  for (const auto line : lines_of(text)) {
    if (!line.starts_with("yes:")) continue;
    std::string ssid;
    const auto value = line.substr(4);
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      ssid.push_back(value[i]);
    }
    return ssid;
  }
  return std::nullopt;
}

bool nmcli_says_running(std::string_view text) {
  const auto lines = lines_of(text);
  return !lines.empty() && trim_blanks(lines.front()) == "running";
}

std::string summary_text(const std::optional<std::string>& ssid) {
  if (!ssid || ssid->empty()) return {};
  std::string out = "SSID : ";
  for (const char c : *ssid) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      out += fmt::format("\\x{:02x}", byte);
    } else {
      out.push_back(c);
    }
  }
  out.push_back('\n');
  return out;
}

}  // namespace standins

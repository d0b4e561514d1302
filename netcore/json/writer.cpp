/*
 * Builds JSON text into one string. Every scalar, key and opening bracket first goes through
 * before_value, which writes the comma and, in pretty layout, the newline and indent. has_items_
 * records for each open container whether anything was written yet, and after_key_ stops a
 * separator between a key and its value. Calls must follow JSON's shape: a key before each object
 * member, and matching begin and end calls.
 */
#include "netcore/json/writer.hpp"

#include <charconv>

namespace netcore::json {

void append_escaped(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\r':
        out.append("\\r");
        break;
      default:
        if (c < 0x20) {
          out.append("\\u00");
          out.push_back(hex[c >> 4]);
          out.push_back(hex[c & 0xF]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

std::string escaped(std::string_view text) {
  std::string out;
  append_escaped(out, text);
  return out;
}

void Writer::newline_indent(std::size_t depth) {
  out_.push_back('\n');
  out_.append(depth * 2, ' ');
}

// Nothing is written at top level. In pretty layout, [1,2] comes out as "[", a newline, two spaces
// and "1,", then a newline, two spaces and "2", before the close.
void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_items_.empty()) return;
  if (has_items_.back()) out_.push_back(',');
  has_items_.back() = true;
  if (layout_ == Layout::pretty) newline_indent(has_items_.size());
}

void Writer::key(std::string_view name) {
  before_value();
  append_escaped(out_, name);
  out_.append(layout_ == Layout::pretty ? ": " : ":");
  after_key_ = true;
}

void Writer::open(char bracket) {
  before_value();
  out_.push_back(bracket);
  has_items_.push_back(false);
}

void Writer::close(char bracket) {
  const bool had_items = has_items_.back();
  has_items_.pop_back();
  // An empty container closes on the same line, so it is "[]" in both layouts.
  if (had_items && layout_ == Layout::pretty) newline_indent(has_items_.size());
  out_.push_back(bracket);
}

void Writer::scalar(std::string_view text) {
  before_value();
  out_.append(text);
}

void Writer::integer(std::int64_t n) {
  // 24 bytes hold the longest 64-bit value, which is 20 characters including the sign.
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, n).ptr;
  scalar(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

void Writer::unsigned_integer(std::uint64_t n) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, n).ptr;
  scalar(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

void Writer::string(std::string_view text) {
  before_value();
  append_escaped(out_, text);
}

void Writer::string_array(std::span<const std::string> texts) {
  begin_array();
  for (const std::string& text : texts) string(text);
  end_array();
}

}  // namespace netcore::json

// JSON writer in the two layouts of the system: compact (no white space) and
// pretty (two-space indent, "key": value, closing brackets on their own line,
// no newline at the end).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace netcore::json {

enum class Layout { compact, pretty };

// Appends the JSON string form of the text: \" \\ \b \t \n \f \r, other
// characters below U+0020 as \u00xx, everything else unchanged.
void append_escaped(std::string& out, std::string_view text);
// The same JSON string form as a string of its own.
std::string escaped(std::string_view text);

class Writer {
 public:
  explicit Writer(Layout layout = Layout::compact) : layout_(layout) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  // The key of the next member of the enclosing object.
  void key(std::string_view name);

  void null() { scalar("null"); }
  void boolean(bool b) { scalar(b ? "true" : "false"); }
  void integer(std::int64_t n);
  void unsigned_integer(std::uint64_t n);
  void string(std::string_view text);
  // An array of the texts as JSON strings.
  void string_array(std::span<const std::string> texts);
  // JSON text that is already valid and in this writer's layout.
  void raw(std::string_view json) { scalar(json); }

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void open(char bracket);
  void close(char bracket);
  void scalar(std::string_view text);
  // Separator and indentation before a member or element.
  void before_value();
  void newline_indent(std::size_t depth);

  Layout layout_;
  std::string out_;
  std::vector<bool> has_items_;  // per open container
  bool after_key_ = false;
};

}  // namespace netcore::json

// The source over JSON text. Faults carry the line (from 1) and the column
// (bytes of that line read when the fault was found).
#pragma once

#include <string_view>
#include <vector>

#include "netcore/json/source.hpp"

namespace netcore::json {

class TextSource final : public Source {
 public:
  explicit TextSource(std::string_view text) : text_(text) {}

  // After the whole value: only white space may follow.
  Expected<void> finish();
  // The next value as a Value: objects sorted by key, a repeated key keeping
  // its last value (the parsed form of command arguments).
  Expected<Value> sorted_value();

  Expected<Kind> peek() override;
  Expected<std::string> string(std::string_view expected) override;
  Expected<bool> boolean(std::string_view expected) override;
  Expected<Number> number(std::string_view expected) override;
  Expected<bool> take_null() override;
  JsonError invalid_type(std::string_view expected) override;
  Expected<void> begin_object() override;
  Expected<std::optional<std::string>> next_key() override;
  Expected<void> end_object() override;
  Expected<void> begin_array() override;
  Expected<bool> has_element() override;
  Expected<void> end_array() override;
  Expected<void> skip() override;
  Expected<Value> content() override;
  JsonError fix(JsonError error) const override;

 private:
  // Positions: at the bytes read so far, or one byte further (the byte that
  // was looked at without being taken).
  JsonError error_here(std::string message) const;
  JsonError error_peeked(std::string message) const;
  JsonError at(std::size_t index, std::string message) const;

  // The next byte after white space, or -1 at the end of the text.
  int skip_white_space();
  Expected<void> take_colon_if_pending();
  Expected<void> enter();
  Expected<void> parse_ident(std::string_view rest);
  Expected<std::string> parse_string_body();
  Expected<void> parse_escape(std::string& out);
  Expected<std::uint16_t> parse_hex4();
  Expected<Number> parse_number();
  Expected<Value> parse_value(bool sorted);

  std::string_view text_;
  std::size_t index_ = 0;
  std::size_t depth_ = 0;
  bool colon_pending_ = false;
  std::vector<bool> first_;  // per open container: no element or member seen yet
};

}  // namespace netcore::json

// The source over an already parsed Value. Faults carry the message alone;
// object members are read in the order the Value holds them.
#pragma once

#include <vector>

#include "netcore/json/source.hpp"

namespace netcore::json {

class ValueSource final : public Source {
 public:
  explicit ValueSource(const Value& root) : current_(&root) {}
  // Over the rest of an array whose first `taken` elements were read before
  // (a tagged record's tag): an array too long is told by its whole length.
  ValueSource(const Value& root, std::size_t taken) : current_(&root), taken_(taken) {}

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
  JsonError fix(JsonError error) const override { return error; }

 private:
  struct Frame {
    const Value* container;
    std::size_t next;
  };
  const Value& take();

  const Value* current_;  // the value that the next read takes
  std::size_t taken_ = 0;
  std::vector<Frame> frames_;
};

}  // namespace netcore::json

/*
 * Serves an already built Value through the same Source calls that the text reader answers, so one
 * reading routine works on both. current_ points at the value the next read takes, and each read
 * clears it. begin_object and begin_array push a frame with the container and the index of its
 * next child, and next_key or has_element point current_ at that child. Nothing is parsed, so
 * errors concern only types and lengths.
 */
#include "netcore/json/value_source.hpp"

namespace netcore::json {
namespace {

// Maps the variant index to Kind, in the order of Value::Data: null, bool, the three number types,
// string, array, object.
Kind kind_of(const Value& value) {
  switch (value.data().index()) {
    case 0:
      return Kind::null;
    case 1:
      return Kind::boolean;
    case 2:
    case 3:
    case 4:
      return Kind::number;
    case 5:
      return Kind::string;
    case 6:
      return Kind::array;
    default:
      return Kind::object;
  }
}

}  // namespace

// Clearing current_ makes any further read fail as EOF until next_key or has_element supplies the
// next child.
const Value& ValueSource::take() {
  const Value& value = *current_;
  current_ = nullptr;
  return value;
}

Expected<Kind> ValueSource::peek() {
  if (current_ == nullptr) return std::unexpected(error("EOF while parsing a value"));
  return kind_of(*current_);
}

JsonError ValueSource::invalid_type(std::string_view expected) {
  if (current_ == nullptr) return error("EOF while parsing a value");
  // The mismatched value is taken, so it counts as read.
  return error(invalid_type_message(describe_value(take()), expected));
}

Expected<std::string> ValueSource::string(std::string_view expected) {
  if (current_ == nullptr || !current_->is_string()) {
    return std::unexpected(invalid_type(expected));
  }
  return take().as_string();
}

Expected<bool> ValueSource::boolean(std::string_view expected) {
  if (current_ == nullptr || !current_->is_bool()) return std::unexpected(invalid_type(expected));
  return take().as_bool();
}

Expected<Number> ValueSource::number(std::string_view expected) {
  if (current_ == nullptr || !current_->is_number()) return std::unexpected(invalid_type(expected));
  const auto& data = take().data();
  if (const auto* u = std::get_if<std::uint64_t>(&data)) return Number(*u);
  if (const auto* i = std::get_if<std::int64_t>(&data)) return Number(*i);
  return Number(std::get<double>(data));
}

Expected<bool> ValueSource::take_null() {
  if (current_ == nullptr || !current_->is_null()) return false;
  take();
  return true;
}

Expected<void> ValueSource::begin_object() {
  // Expects the current value to be an object, as peek reported. The frame keeps a pointer into
  // the Value, which must outlive the reads.
  frames_.push_back(Frame{&take(), 0});
  return {};
}

Expected<std::optional<std::string>> ValueSource::next_key() {
  Frame& frame = frames_.back();
  const Object& members = frame.container->as_object();
  if (frame.next >= members.size()) return std::nullopt;
  // Members come out one per call, in the order the Object stores them.
  const Member& member = members[frame.next++];
  current_ = &member.second;
  return std::optional(member.first);
}

Expected<void> ValueSource::end_object() {
  // Unlike end_array, this does not check for members left unread.
  frames_.pop_back();
  return {};
}

Expected<void> ValueSource::begin_array() {
  frames_.push_back(Frame{&take(), 0});
  return {};
}

Expected<bool> ValueSource::has_element() {
  Frame& frame = frames_.back();
  const Array& items = frame.container->as_array();
  if (frame.next >= items.size()) return false;
  current_ = &items[frame.next++];
  return true;
}

Expected<void> ValueSource::end_array() {
  // Copied before the pop so its counts survive. Ending with elements unread is a length error. At
  // the outermost array the length includes the taken_ elements read before: with taken_ 1 and
  // three elements left, of which two were read, the whole length is 4.
  const Frame frame = frames_.back();
  frames_.pop_back();
  const std::size_t length = frame.container->as_array().size();
  if (frame.next < length) {
    const std::size_t whole = frames_.empty() ? length + taken_ : length;
    return std::unexpected(error(invalid_length(whole, "fewer elements in array")));
  }
  return {};
}

Expected<void> ValueSource::skip() {
  // Skips by taking the value; with no current value it does nothing.
  if (current_ != nullptr) take();
  return {};
}

Expected<Value> ValueSource::content() {
  if (current_ == nullptr) return std::unexpected(error("EOF while parsing a value"));
  // Returns a copy of the current value.
  return take();
}

}  // namespace netcore::json

// A parsed JSON value: the form in which the arguments of the page's commands
// arrive. Objects hold each key once, in ascending byte order of the keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "netcore/json/error.hpp"

namespace netcore::json {

class Value;
using Array = std::vector<Value>;
using Member = std::pair<std::string, Value>;
using Object = std::vector<Member>;

class Value {
 public:
  using Data = std::variant<std::nullptr_t, bool, std::uint64_t, std::int64_t, double, std::string,
                            Array, Object>;

  Value() : data_(nullptr) {}
  Value(std::nullptr_t) : data_(nullptr) {}
  Value(bool b) : data_(b) {}
  Value(std::uint64_t u) : data_(u) {}
  Value(std::int64_t i) : data_(i) {}
  Value(double d) : data_(d) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(Array a) : data_(std::move(a)) {}
  Value(Object o) : data_(std::move(o)) {}

  bool is_null() const { return std::holds_alternative<std::nullptr_t>(data_); }
  bool is_bool() const { return std::holds_alternative<bool>(data_); }
  bool is_string() const { return std::holds_alternative<std::string>(data_); }
  bool is_array() const { return std::holds_alternative<Array>(data_); }
  bool is_object() const { return std::holds_alternative<Object>(data_); }
  bool is_number() const {
    return std::holds_alternative<std::uint64_t>(data_) ||
           std::holds_alternative<std::int64_t>(data_) || std::holds_alternative<double>(data_);
  }

  const Data& data() const { return data_; }
  Data& data() { return data_; }
  bool as_bool() const { return std::get<bool>(data_); }
  const std::string& as_string() const { return std::get<std::string>(data_); }
  const Array& as_array() const { return std::get<Array>(data_); }
  const Object& as_object() const { return std::get<Object>(data_); }

  // The member with this key, or null when this is no object or lacks it.
  const Value* find(std::string_view key) const;

  bool operator==(const Value&) const = default;

 private:
  Data data_;
};

// Parses one JSON text into a value (only white space may follow it). A key
// given twice keeps its last value. Errors carry line and column.
std::expected<Value, JsonError> parse_value(std::string_view text);

// The value as compact JSON text.
std::string write_value(const Value& value);

}  // namespace netcore::json

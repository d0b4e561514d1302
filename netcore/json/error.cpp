/*
 * Renders a JsonError as text; message() adds the line and column only when a position is set,
 * while debug() always shows both.
 */
#include "netcore/json/error.hpp"

#include <fmt/format.h>

#include "netcore/text.hpp"

namespace netcore::json {

std::string JsonError::message() const {
  if (!has_position()) return msg;
  return fmt::format("{} at line {} column {}", msg, line, column);
}

std::string JsonError::debug() const {
  return fmt::format("Error({}, line: {}, column: {})", quoted(msg), line, column);
}

}  // namespace netcore::json

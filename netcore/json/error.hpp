// The error of the JSON reader and writer: a message and, when read from text,
// the line and column where the fault was found.
#pragma once

#include <cstddef>
#include <string>

namespace netcore::json {

struct JsonError {
  std::string msg;
  std::size_t line = 0;  // counted from 1; 0 when the error has no position yet
  std::size_t column = 0;

  bool has_position() const { return line != 0; }
  // "{msg} at line {line} column {column}", or the message alone.
  std::string message() const;
  // Error("{msg}", line: {line}, column: {column})
  std::string debug() const;
};

}  // namespace netcore::json

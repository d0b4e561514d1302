// The error of a shell operation: a text for logs and fatal messages.
#pragma once

#include <expected>
#include <string>

namespace shell {

struct ShellError {
  std::string text;
};

template <class T>
using Result = std::expected<T, ShellError>;
using Status = std::expected<void, ShellError>;

inline std::unexpected<ShellError> shell_error(std::string text) {
  return std::unexpected(ShellError{std::move(text)});
}

}  // namespace shell

// CoreError: the error of every network-core operation, with the exact message
// of each variant, its debug form and its source.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>

#include "netcore/json/error.hpp"

namespace netcore {

// An input or output error: of the operating system (an errno) or of our own
// file and process layer (a text of its own).
struct IoError {
  int os_code = 0;   // the errno; 0 for an error that is not the system's
  std::string text;  // the text for a non-system error

  static IoError from_errno(int code);
  static IoError other(std::string text);
  std::string message() const;  // "No such file or directory (os error 2)"
  std::string debug() const;
};

struct Invalid {
  std::string text;
};
struct Unsupported {
  std::string text;
};
struct PermissionDenied {};
struct CommandFailed {
  std::string cmd;
  std::optional<std::int32_t> code;
  std::string stderr_text;  // `stderr` is a macro of the C library
  // The signal that ended the program, when one did; a program stopped on
  // purpose (a cancellation) has none.
  std::optional<int> signal = std::nullopt;
};
struct Decrypt {};
struct AdapterNotFound {
  std::string name;
};
struct Io {
  IoError error;
};
struct Json {
  json::JsonError error;
};

using CoreError = std::variant<Invalid, Unsupported, PermissionDenied, CommandFailed, Decrypt,
                               AdapterNotFound, Io, Json>;

template <class T>
using Result = std::expected<T, CoreError>;
using Status = std::expected<void, CoreError>;

// "SIGXFSZ", "SIGRTMIN+2", or the number of a signal without a name.
std::string signal_name(int signal);

// The display text of the error, as users see it.
std::string error_message(const CoreError& error);
// The debug form: the variant's name with its data.
std::string fmt_error_debug(const CoreError& error);
// The underlying cause, if any. None of our wrapped errors has one, so this is
// always empty; it exists so chains of causes never repeat the message.
std::optional<std::string> error_source(const CoreError& error);

inline std::unexpected<CoreError> fail(CoreError error) {
  return std::unexpected(std::move(error));
}
inline std::unexpected<CoreError> invalid(std::string text) {
  return std::unexpected(CoreError{Invalid{std::move(text)}});
}
inline std::unexpected<CoreError> io_errno(int code) {
  return std::unexpected(CoreError{Io{IoError::from_errno(code)}});
}

}  // namespace netcore

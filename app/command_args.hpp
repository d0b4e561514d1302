// The arguments of a page call, each read from the call's argument object with
// a reader of the value form. A missing or refused argument gives the shell's
// invalid-arguments text, naming the argument and the command.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "netcore/json/source.hpp"
#include "netcore/json/value_source.hpp"
#include "netcore/profile.hpp"
#include "netcore/settings.hpp"
#include "netcore/uuid.hpp"
#include "shell/invoke.hpp"

namespace app {

template <class T>
using Arg = std::expected<T, std::string>;

// Reads `key` with `read` (a reader taking a json::Source). A missing key, or
// null where a value is needed, is refused.
template <class ReadFn>
auto read_arg(const shell::Invoke& call, std::string_view key, ReadFn read)
    -> Arg<typename decltype(read(std::declval<netcore::json::Source&>()))::value_type> {
  const netcore::json::Value* value = call.args.find(key);
  if (value == nullptr) {
    return std::unexpected(
        shell::invalid_args_text(call.command, key, "missing required key " + std::string(key)));
  }
  netcore::json::ValueSource source(*value);
  auto read_value = read(source);
  if (!read_value) {
    return std::unexpected(
        shell::invalid_args_text(call.command, key, read_value.error().message()));
  }
  return std::move(*read_value);
}

Arg<netcore::Profile> profile_arg(const shell::Invoke& call, std::string_view key);
Arg<netcore::Settings> settings_arg(const shell::Invoke& call, std::string_view key);
Arg<netcore::Uuid> uuid_arg(const shell::Invoke& call, std::string_view key);
Arg<std::vector<netcore::Uuid>> uuid_list_arg(const shell::Invoke& call, std::string_view key);
Arg<bool> bool_arg(const shell::Invoke& call, std::string_view key);
Arg<std::string> string_arg(const shell::Invoke& call, std::string_view key);
// A string or null; a missing key counts as null.
Arg<std::optional<std::string>> optional_string_arg(const shell::Invoke& call,
                                                    std::string_view key);

}  // namespace app

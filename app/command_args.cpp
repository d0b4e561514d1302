/*
 * Wraps read_arg with the reader for each argument type the page commands take. Each one fails
 * with the shell's invalid-arguments text, naming the command and the key.
 */
#include "app/command_args.hpp"

#include "netcore/record_fields.hpp"

namespace app {

namespace json = netcore::json;

Arg<netcore::Profile> profile_arg(const shell::Invoke& call, std::string_view key) {
  return read_arg(call, key, [](json::Source& source) { return netcore::read_profile(source); });
}

Arg<netcore::Settings> settings_arg(const shell::Invoke& call, std::string_view key) {
  return read_arg(call, key, [](json::Source& source) { return netcore::read_settings(source); });
}

Arg<netcore::Uuid> uuid_arg(const shell::Invoke& call, std::string_view key) {
  return read_arg(call, key, netcore::read_uuid);
}

Arg<std::vector<netcore::Uuid>> uuid_list_arg(const shell::Invoke& call, std::string_view key) {
  return read_arg(
      call, key, [](json::Source& source) -> json::Expected<std::vector<netcore::Uuid>> {
        std::vector<netcore::Uuid> ids;
        // The first element that is not a UUID stops the read, and its error becomes the
        // argument's refusal. The ids keep the list's order, duplicates included.
        auto read = json::read_sequence(source, "a sequence", [&](json::Source& element) {
          auto id = netcore::read_uuid(element);
          if (!id) return json::Expected<void>(std::unexpected(id.error()));
          ids.push_back(*id);
          return json::Expected<void>();
        });
        if (!read) return std::unexpected(read.error());
        return ids;
      });
}

Arg<bool> bool_arg(const shell::Invoke& call, std::string_view key) {
  return read_arg(call, key, json::read_boolean);
}

Arg<std::string> string_arg(const shell::Invoke& call, std::string_view key) {
  return read_arg(call, key, json::read_string);
}

Arg<std::optional<std::string>> optional_string_arg(const shell::Invoke& call,
                                                    std::string_view key) {
  // A missing key gives nullopt here instead of read_arg's refusal; a null that is present goes
  // through read_optional_string.
  if (call.args.find(key) == nullptr) return std::nullopt;
  return read_arg(call, key, netcore::read_optional_string);
}

}  // namespace app

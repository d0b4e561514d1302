// Fuzzes the readers of the file dialogs' arguments (the value form, as the
// page sends them) and the reply with the input as the chosen path.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "netcore/json/value.hpp"
#include "shell/dialogs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (auto reply = shell::dialog_reply_json(shell::DialogChoice{{std::string(input)}}, true)) {
    if (!netcore::json::parse_value(*reply)) __builtin_trap();
  }
  auto args = netcore::json::parse_value(input);
  if (!args) return 0;
  (void)shell::read_save_dialog_args(*args);
  (void)shell::read_open_dialog_args(*args);
  return 0;
}

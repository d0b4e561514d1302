// Fuzzes the readers of the page's command arguments (the value form): the
// input is the argument object as the page would send it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/command_args.hpp"
#include "netcore/json/value.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto args = netcore::json::parse_value(input);
  if (!args) return 0;
  shell::Invoke call{"fuzz", std::move(*args), "main", shell::Responder([](shell::Reply) {})};
  if (auto profile = app::profile_arg(call, "profile")) {
    auto again = netcore::json::parse_value(netcore::write_profile(*profile));
    if (!again) __builtin_trap();
    auto reread = netcore::read_profile(*again);
    if (!reread || !(*reread == *profile)) __builtin_trap();
  }
  (void)app::uuid_arg(call, "id");
  (void)app::uuid_list_arg(call, "ids");
  (void)app::settings_arg(call, "settings");
  (void)app::bool_arg(call, "on");
  (void)app::string_arg(call, "path");
  (void)app::optional_string_arg(call, "gateway");
  return 0;
}

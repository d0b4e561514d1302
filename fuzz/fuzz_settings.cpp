// Fuzzes the settings readers: settings.json's text and the parsed argument of
// the settings command.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "netcore/json/value.hpp"
#include "netcore/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (auto settings = netcore::read_settings(input)) {
    const auto again =
        netcore::read_settings(netcore::write_settings(*settings, netcore::json::Layout::pretty));
    if (!again || !(*again == *settings)) __builtin_trap();
  }
  if (auto value = netcore::json::parse_value(input)) (void)netcore::read_settings_value(*value);
  return 0;
}

// Fuzzes the profile readers: a list from JSON text (profiles.json, an import)
// and one profile from a parsed value (the page's commands).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "netcore/json/value.hpp"
#include "netcore/profile.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (auto profiles = netcore::read_profile_list(input)) {
    // What was read is written so that it reads back the same, in both layouts.
    for (const auto layout : {netcore::json::Layout::compact, netcore::json::Layout::pretty}) {
      const auto again = netcore::read_profile_list(netcore::write_profile_list(*profiles, layout));
      if (!again || !(*again == *profiles)) __builtin_trap();
    }
  }
  if (auto value = netcore::json::parse_value(input)) {
    (void)netcore::read_profile(*value);
    if (value->is_array()) {
      for (const auto& element : value->as_array()) (void)netcore::read_profile(element);
    }
  }
  return 0;
}

// Fuzzes the reader of history.json, its RFC 3339 times and UUIDs included.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "netcore/history.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (auto entries = netcore::read_history(input)) {
    const auto again =
        netcore::read_history(netcore::write_history(*entries, netcore::json::Layout::pretty));
    if (!again || !(*again == *entries)) __builtin_trap();
  }
  // The field readers on their own, with the whole input as the text.
  if (auto time = netcore::DateTime::parse_rfc3339(input)) {
    if (netcore::DateTime::parse_rfc3339(time->to_rfc3339()) != *time) __builtin_trap();
  }
  if (auto uuid = netcore::Uuid::parse(input)) {
    if (netcore::Uuid::parse(uuid->to_string()) != *uuid) __builtin_trap();
  }
  return 0;
}

// Fuzzes the privileged mode's payload: Base64 decoding and the request reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "netcore/apply_mode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // As a payload, and as the JSON text a payload decodes to.
  (void)netcore::decode_apply_payload(input);
  if (auto request = netcore::read_apply_request(input)) {
    (void)netcore::validate_request(*request);
    const auto again = netcore::decode_apply_payload(netcore::encode_apply_payload(*request));
    if (!again || !(*again == *request)) __builtin_trap();
  }
  return 0;
}

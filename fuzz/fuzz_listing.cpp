// Fuzzes the readers of the adapter listing's outside text: the network-setup
// tool's hardware-port listing, the kernel's routing table and the resolver
// configuration file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "netcore/adapters.hpp"
#include "netcore/interfaces_linux.hpp"
#include "netcore/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The tool's output reaches the parser decoded lossily, as run_command gives it.
  const std::string listing = netcore::utf8_lossy(input);
  for (const auto& port : netcore::parse_hardware_ports(listing)) {
    if (netcore::trim_white_space(port.port) != port.port) __builtin_trap();
    if (netcore::trim_white_space(port.device) != port.device) __builtin_trap();
  }
  (void)netcore::parse_hardware_ports(input);
  (void)netcore::parse_route_table(input);
  for (const auto& word : netcore::nameserver_words(input)) {
    if (word.empty()) __builtin_trap();
  }
  return 0;
}

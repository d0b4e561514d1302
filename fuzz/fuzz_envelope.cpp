// Fuzzes the export file's reader and every check made before the key
// derivation, which an import runs on any file the user picks.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "netcore/envelope.hpp"
#include "netcore/export_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (auto sealed = netcore::read_sealed_profiles(input)) {
    // What passes the checks keeps the cost within the import's bounds.
    if (sealed->cost.m_kib > netcore::kMaxKdfMemoryKib || sealed->cost.t > netcore::kMaxKdfPasses) {
      __builtin_trap();
    }
  }
  if (auto envelope = netcore::read_envelope(input)) {
    // What was read is written so that it reads back the same.
    const auto again = netcore::read_envelope(netcore::write_envelope(*envelope));
    if (!again || !(*again == *envelope)) __builtin_trap();
  }
  return 0;
}

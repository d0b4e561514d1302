// Fuzzes the reader of the interface summary that names the joined Wi-Fi
// network. The summary tool's output reaches it as lossy UTF-8.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/watcher.hpp"
#include "netcore/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string summary =
      netcore::utf8_lossy(std::string_view(reinterpret_cast<const char*>(data), size));
  auto name = app::parse_ssid_summary(summary);
  if (!name) return 0;
  // A name is never empty, never withheld, and found again on a line of its own.
  if (name->empty() || *name == "<redacted>") __builtin_trap();
  if (app::parse_ssid_summary("SSID : " + *name) != name) __builtin_trap();
  return 0;
}

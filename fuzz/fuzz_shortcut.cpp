// Fuzzes the reader of shortcut texts (profile hotkeys, tray accelerators).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shell/shortcut.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto shortcut = shell::parse_shortcut(input);
  if (!shortcut) return 0;
  // The canonical form reads back as the same combination.
  auto again = shell::parse_shortcut(shortcut->description());
  if (!again || !(*again == *shortcut) || again->id() != shortcut->id()) __builtin_trap();
  return 0;
}

// Fuzzes the reader of the start-at-login entry (a file in the user's config
// folder that anyone may have edited), and the writer with any program path:
// what it writes always reads back as a switched-on entry.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/autostart_xdg.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  (void)shell::autostart_entry_active(input);
  auto text = shell::autostart_entry_text({"Brivola", "", {std::string(input), "--minimized"}});
  if (text && !shell::autostart_entry_active(*text)) __builtin_trap();
  return 0;
}

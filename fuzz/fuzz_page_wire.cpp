// Fuzzes the reader of the frames between a window and its web view program:
// the input is the stream, cut where its first byte says. A frame read must
// write back to bytes that read as the same frame. An Accessible frame's id,
// which reaches the accessibility library only when the check takes it, must
// then hold nothing but a bus name's and an object path's characters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "shell/page_wire.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = data[0] % 16 + 1;
  const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
  shell::wire::FrameReader reader;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    reader.feed(stream.substr(at, piece));
    while (true) {
      auto next = reader.next();
      if (!next) return 0;
      if (!*next) break;
      const std::string bytes = shell::wire::encode(**next);
      shell::wire::FrameReader again;
      again.feed(bytes);
      auto back = again.next();
      if (!back || !*back || shell::wire::encode(**back) != bytes) __builtin_trap();
      if (const auto* accessible = std::get_if<shell::wire::Accessible>(&**next)) {
        if (!shell::wire::is_accessible_id(accessible->id)) continue;
        const std::string& id = accessible->id;
        if (id.find(":/") == std::string::npos) __builtin_trap();
        if (id.find_first_not_of(
                "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.:/") !=
            std::string::npos)
          __builtin_trap();
      }
    }
  }
  return 0;
}

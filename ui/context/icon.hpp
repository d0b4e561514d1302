// The default window icon: a blue rounded square with two white arrows, also
// the source of the tray icon.
#pragma once

#include <cstdint>
#include <vector>

namespace ui {

// An RGBA image, 8 bits per channel, rows from top to bottom.
struct Icon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

// The 32 x 32 icon (4,096 bytes), every pixel fully transparent or fully opaque.
Icon default_window_icon();

}  // namespace ui

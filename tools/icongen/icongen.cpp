// Build-time maker of the launcher icons: the program's own window icon, each
// pixel repeated into a square, written as a PNG of the size asked for. The
// icon is pixel art with only opaque and transparent pixels, so whole-number
// scaling keeps it exactly as the window and the tray show it.
//
//   icongen SIZE OUTPUT.png   (SIZE a multiple of the icon's own size)
#include <png.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "ui/context/icon.hpp"

namespace {

ui::Icon scaled(const ui::Icon& icon, std::uint32_t factor) {
  ui::Icon out{.width = icon.width * factor,
               .height = icon.height * factor,
               .rgba = std::vector<std::uint8_t>(std::size_t{icon.width} * factor * icon.height *
                                                 factor * 4)};
  for (std::uint32_t y = 0; y < out.height; ++y) {
    for (std::uint32_t x = 0; x < out.width; ++x) {
      const std::size_t from = (std::size_t{y / factor} * icon.width + x / factor) * 4;
      const std::size_t to = (std::size_t{y} * out.width + x) * 4;
      for (std::size_t i = 0; i < 4; ++i) out.rgba[to + i] = icon.rgba[from + i];
    }
  }
  return out;
}

bool write_png(const ui::Icon& icon, const char* path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = icon.width;
  image.height = icon.height;
  image.format = PNG_FORMAT_RGBA;
  if (png_image_write_to_file(&image, path, 0, icon.rgba.data(), 0, nullptr) != 0) return true;
  std::fprintf(stderr, "icongen: cannot write %s: %s\n", path, image.message);
  // A partial file would look up to date to the build.
  std::remove(path);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: icongen SIZE OUTPUT.png\n");
    return 2;
  }
  const ui::Icon icon = ui::default_window_icon();
  const std::string_view size_text = argv[1];
  std::uint32_t size = 0;
  const auto [end, error] = std::from_chars(size_text.begin(), size_text.end(), size);
  if (error != std::errc{} || end != size_text.end() || size == 0 || size % icon.width != 0 ||
      icon.width != icon.height) {
    std::fprintf(stderr, "icongen: the size must be a multiple of %u, not %s\n", icon.width,
                 argv[1]);
    return 2;
  }
  return write_png(scaled(icon, size / icon.width), argv[2]) ? 0 : 1;
}

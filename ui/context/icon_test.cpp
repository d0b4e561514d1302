/*
 * Checks default_window_icon pixel by pixel against expectations rebuilt from two hand-written
 * tables: a per-row span of opaque columns that shapes the rounded square, and per-row white
 * ranges that draw the two arrows. Each pixel is classed as clear, blue or white and compared with
 * that class's exact RGBA bytes.
 */
#include "ui/context/icon.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <set>
#include <utility>

namespace ui {
namespace {

enum class Pixel { clear, blue, white };

// The icon's expected classes, written out from the row tables independently
// of the drawing code.
Pixel expected_pixel(int row, int col) {
  // Each entry is the inclusive first and last opaque column of its row. Row 0's {1, 0} has first
  // above last, so every column of that row is clear.
  static const std::array<std::pair<int, int>, 32> opaque = [] {
    std::array<std::pair<int, int>, 32> spans{};
    spans[0] = {1, 0};
    spans[1] = {6, 26};
    spans[2] = {4, 28};
    spans[3] = {3, 29};
    spans[4] = spans[5] = {2, 30};
    for (int r = 6; r <= 26; ++r) spans[static_cast<std::size_t>(r)] = {1, 31};
    spans[27] = spans[28] = {2, 30};
    spans[29] = {3, 29};
    spans[30] = {4, 28};
    spans[31] = {6, 26};
    return spans;
  }();
  auto [first, last] = opaque[static_cast<std::size_t>(row)];
  if (col < first || col > last) return Pixel::clear;

  // Both bounds are inclusive: in(23, 23) matches column 23 alone.
  auto in = [&](int a, int b) { return col >= a && col <= b; };
  bool white = false;
  // Rows 8 to 16 hold the arrow whose head widens to columns 23 to 27 at row 12. Rows 16 to 24
  // hold the arrow whose head reaches column 5 at row 20, so row 16 carries one pixel of each.
  switch (row) {
    case 8:
      white = in(23, 23);
      break;
    case 9:
      white = in(23, 24);
      break;
    case 10:
      white = in(23, 25);
      break;
    case 11:
      white = in(23, 26);
      break;
    case 12:
      white = in(8, 27);
      break;
    case 13:
      white = in(8, 26);
      break;
    case 14:
      white = in(23, 25);
      break;
    case 15:
      white = in(23, 24);
      break;
    case 16:
      white = col == 9 || col == 23;
      break;
    case 17:
      white = in(8, 9);
      break;
    case 18:
      white = in(7, 9);
      break;
    case 19:
      white = in(6, 9);
      break;
    case 20:
      white = in(5, 24);
      break;
    case 21:
      white = in(6, 24);
      break;
    case 22:
      white = in(7, 9);
      break;
    case 23:
      white = in(8, 9);
      break;
    case 24:
      white = in(9, 9);
      break;
    default:
      break;
  }
  return white ? Pixel::white : Pixel::blue;
}

TEST(DefaultWindowIcon, EveryPixelMatchesTheRowTables) {
  auto icon = default_window_icon();
  ASSERT_EQ(icon.width, 32u);
  ASSERT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), 4096u);

  std::set<Pixel> seen;
  for (int row = 0; row < 32; ++row) {
    for (int col = 0; col < 32; ++col) {
      // Four bytes per pixel, row-major: row 1, column 2 starts at byte (32 + 2) * 4 = 136.
      const auto* px = &icon.rgba[static_cast<std::size_t>(row * 32 + col) * 4];
      std::array<int, 4> got{px[0], px[1], px[2], px[3]};
      auto want = expected_pixel(row, col);
      seen.insert(want);
      std::array<int, 4> rgba{};
      switch (want) {
        case Pixel::clear:
          rgba = {0, 0, 0, 0};
          break;
        case Pixel::blue:
          rgba = {0x25, 0x63, 0xeb, 0xff};
          break;
        case Pixel::white:
          rgba = {0xff, 0xff, 0xff, 0xff};
          break;
      }
      EXPECT_EQ(got, rgba) << "row " << row << " column " << col;
    }
  }
  // The set is filled from the expected classes, so this checks the tables themselves, not the
  // icon's pixels.
  EXPECT_EQ(seen.size(), 3u);
}

}  // namespace
}  // namespace ui

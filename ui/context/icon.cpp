/*
 * Paints the default window icon as a 32 × 32 RGBA image. Each row's opaque span is filled with
 * the background colour, then the glyph rows are painted white over it. Every pixel outside those
 * spans keeps the zero fill and stays fully transparent.
 */
#include "ui/context/icon.hpp"

#include <array>
#include <cstddef>
#include <initializer_list>

namespace ui {
namespace {

constexpr std::uint32_t kSize = 32;

// When first is greater than last nothing is painted: row 0's {1, 0} leaves the top row
// transparent.
struct Span {
  int first;
  int last;  // inclusive
};

// The opaque columns of each row: a square with curved corners.
constexpr std::array<Span, kSize> kOpaque{{
    {1, 0},  {6, 26}, {4, 28}, {3, 29}, {2, 30}, {2, 30}, {1, 31}, {1, 31},
    {1, 31}, {1, 31}, {1, 31}, {1, 31}, {1, 31}, {1, 31}, {1, 31}, {1, 31},
    {1, 31}, {1, 31}, {1, 31}, {1, 31}, {1, 31}, {1, 31}, {1, 31}, {1, 31},
    {1, 31}, {1, 31}, {1, 31}, {2, 30}, {2, 30}, {3, 29}, {4, 28}, {6, 26},
}};

struct GlyphRow {
  int row;
  std::initializer_list<Span> spans;
};

// The white glyph: an arrow pointing right above an arrow pointing left.
const std::initializer_list<GlyphRow> kGlyph{
    {8, {{23, 23}}}, {9, {{23, 24}}},  {10, {{23, 25}}}, {11, {{23, 26}}},         {12, {{8, 27}}},
    {13, {{8, 26}}}, {14, {{23, 25}}}, {15, {{23, 24}}}, {16, {{9, 9}, {23, 23}}}, {17, {{8, 9}}},
    {18, {{7, 9}}},  {19, {{6, 9}}},   {20, {{5, 24}}},  {21, {{6, 24}}},          {22, {{7, 9}}},
    {23, {{8, 9}}},  {24, {{9, 9}}},
};

void paint(std::vector<std::uint8_t>& rgba, int row, Span span, std::array<std::uint8_t, 4> px) {
  for (int col = span.first; col <= span.last; ++col) {
    // Pixels are stored row by row, four bytes each: row 1, column 6 starts at (1 × 32 + 6) × 4 =
    // 152.
    auto at = (static_cast<std::size_t>(row) * kSize + static_cast<std::size_t>(col)) * 4;
    for (std::size_t i = 0; i < 4; ++i) rgba[at + i] = px[i];
  }
}

}  // namespace

Icon default_window_icon() {
  // Zero-filled to 32 × 32 × 4 = 4096 bytes, so any pixel left unpainted is transparent.
  Icon icon{.width = kSize, .height = kSize, .rgba = std::vector<std::uint8_t>(kSize * kSize * 4)};
  for (int row = 0; row < static_cast<int>(kSize); ++row) {
    paint(icon.rgba, row, kOpaque[static_cast<std::size_t>(row)], {0x25, 0x63, 0xeb, 0xff});
  }
  // The glyph is painted after the background, so its white pixels overwrite the background ones.
  for (const auto& glyph : kGlyph) {
    for (auto span : glyph.spans) paint(icon.rgba, glyph.row, span, {0xff, 0xff, 0xff, 0xff});
  }
  return icon;
}

}  // namespace ui

// Palette chart rendering: a 256 x 256 picture of a palette, one square
// swatch per entry, indices rising left to right from the bottom row.
#pragma once
#include <cstdint>

#include "bmpio/export.h"

namespace swatchgrid {

// The chart's side, and its bytes: one per chart pixel, rows back to back,
// row 0 stored first (the bottom row of the file).
inline constexpr std::uint32_t kChartSide = 256;
inline constexpr std::uint32_t kChartBytes = kChartSide * kChartSide;

// Each overwrites all kChartBytes of chart, in the form write_bmp takes for
// the depth, and cannot fail:
// 2 x 2 swatches of 128 (a checkerboard of 0x00 for index 0, 0xFF for 1);
BMPIO_API void render_chart_1bit(std::uint8_t* chart);
// 4 x 4 swatches of 64, each byte the index times 17 (both nibbles);
BMPIO_API void render_chart_4bit(std::uint8_t* chart);
// 16 x 16 swatches of 16, each byte the index.
BMPIO_API void render_chart_8bit(std::uint8_t* chart);

// The palette entry a chart byte of that depth (1, 4 or 8) stands for:
// 0x00 and 0xFF are entries 0 and 1 at depth 1, index x 17 is the index at
// depth 4, the byte is the index at depth 8.
constexpr std::uint32_t swatch_entry(std::uint32_t depth, std::uint8_t byte) {
  return depth == 1 ? byte & 1u : depth == 4 ? byte / 17u : byte;
}

}  // namespace swatchgrid

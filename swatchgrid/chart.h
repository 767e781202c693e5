// Palette chart rendering: a 256 x 256 picture of the ChartPalette, one
// square swatch per entry, indices rising left to right from the bottom row.
#pragma once
#include <cstdint>

namespace swatchgrid {

// One byte per chart pixel, rows back to back, row 0 stored first (the
// bottom row of the file). Per thread: each thread draws into its own.
extern thread_local constinit std::uint8_t ChartBuffer[256 * 256];

// Each overwrites all of this thread's ChartBuffer, in the form write_bmp
// takes for the depth, and cannot fail:
// 2 x 2 swatches of 128 (a checkerboard of 0x00 for index 0, 0xFF for 1);
void render_chart_1bit();
// 4 x 4 swatches of 64, each byte the index times 17 (both nibbles);
void render_chart_4bit();
// 16 x 16 swatches of 16, each byte the index.
void render_chart_8bit();

}  // namespace swatchgrid

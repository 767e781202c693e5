// Palette chart rendering into the 256 x 256 ChartBuffer.
#pragma once
#include <cstdint>

namespace swatchgrid {

// Row 0 is stored first (the bottom row of the file); one byte per pixel.
// Per thread: each thread draws into its own.
extern thread_local constinit std::uint8_t ChartBuffer[256 * 256];

void render_chart_1bit();
void render_chart_4bit();
void render_chart_8bit();

}  // namespace swatchgrid

// Colour census and exact palette.
#pragma once
#include <cstdint>

namespace swatchgrid {

// Both are per thread: each thread that takes a census has its own.
// 2^24 bits, one per colour key (first byte x 65536 + second x 256 + third).
extern thread_local constinit std::uint8_t CensusBitmap[1u << 21];
// The chart file's colour table: 256 entries of blue, green, red, 0.
extern thread_local constinit std::uint8_t ChartPalette[1024];

// Counts distinct colours, stopping (at a group of four pixels) once 257 are
// seen: exact up to 256, otherwise some number from 257 to 260.
std::uint32_t take_colour_census(const std::uint8_t* rgb, std::uint32_t height, std::uint32_t width);
// Writes the n colours of the census into ChartPalette entries 0 to n - 1 in
// ascending colour key.
void build_exact_palette(std::uint32_t n);
// Returns the PaletteClass 1, 4, 8 or 24; for 1, 4 and 8 the ChartPalette
// holds the exact palette with black beyond the image's colours. When colours
// is given it receives the census count (above 256 for class 24).
std::uint32_t classify_palette(const std::uint8_t* rgb, std::uint32_t height, std::uint32_t width,
                               std::uint32_t* colours = nullptr);

}  // namespace swatchgrid

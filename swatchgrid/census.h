// Colour census and exact palette: which colours a picture uses, and the
// sorted list of them when there are at most 256.
//
// The functions read an RgbImage (height x width pixels of blue, green, red,
// rows back to back) that the caller owns, allocate nothing and cannot fail.
// They work in the storage below, which is per thread: each thread has its
// own, and on one thread each call overwrites what the previous one left.
#pragma once
#include <cstdint>

namespace swatchgrid {

// 2^24 bits, one per colour key (first byte x 65536 + second x 256 + third);
// bit k is bit k mod 8 of byte k div 8. Cleared by every census.
extern thread_local constinit std::uint8_t CensusBitmap[1u << 21];
// The chart file's colour table: 256 entries of blue, green, red, 0.
extern thread_local constinit std::uint8_t ChartPalette[1024];

// Clears the CensusBitmap and records every colour of the image in it.
// Returns the number of distinct colours, stopping (at a group of four
// pixels) once 257 are seen: exact up to 256, otherwise from 257 to 260.
std::uint32_t take_colour_census(const std::uint8_t* rgb, std::uint32_t height, std::uint32_t width);
// Writes the first n colours recorded by the last census into ChartPalette
// entries 0 to n - 1 in ascending colour key (blue, then green, then red).
void build_exact_palette(std::uint32_t n);
// Census, then the PaletteClass: 1, 4 or 8 when the colours fit an indexed
// chart of that depth (at most 2, 16 or 256), 24 when there are more. For 1,
// 4 and 8 it clears the class's 2, 16 or 256 ChartPalette entries and fills
// them with the exact palette, black beyond the image's colours; entries past
// the class's keep what they held. For 24 the ChartPalette is untouched.
// When colours is given it receives the census count (above 256 for 24).
std::uint32_t classify_palette(const std::uint8_t* rgb, std::uint32_t height, std::uint32_t width,
                               std::uint32_t* colours = nullptr);

}  // namespace swatchgrid

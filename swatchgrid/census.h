// Colour census and exact palette: which colours a picture uses, and the
// sorted list of them when there are at most 256.
//
// The functions read an RgbImage (height x width pixels of blue, green, red,
// rows back to back) that the caller owns, allocate nothing and cannot fail.
// They work in a ColourCensus the caller owns (2 MiB: keep it on the heap),
// so calls with different censuses never meet.
#pragma once
#include <cstdint>

#include "bmpio/export.h"
#include "bmpio/pixel_view.h"
#include "bmpio/threads.h"

namespace swatchgrid {

// 2^24 bits, one per colour key (first byte x 65536 + second x 256 + third);
// bit k is bit k mod 8 of byte k div 8. Cleared by every census.
struct ColourCensus {
  alignas(16) std::uint8_t bitmap[1u << 21];
};

// Clears the census and records every colour of the image in it. Returns the
// number of distinct colours, stopping (at a group of four pixels) once 257
// are seen: exact up to 256, otherwise from 257 to 260 on one thread (up to
// 256 + 4 x threads on several, which may stop at different points). Up to
// 256 colours, the count and the census are the same for every number of
// threads.
BMPIO_API std::uint32_t take_colour_census(ColourCensus& census, const std::uint8_t* rgb,
                                           std::uint32_t height, std::uint32_t width,
                                           const bmpio::Threads& threads = {});
// The same census of the pixels of a view, in its row order; a grey pixel
// counts as the colour (g, g, g). The count is the one the packed form gives
// for the same pixels in the same order, with the same threads.
BMPIO_API std::uint32_t take_colour_census(ColourCensus& census, const bmpio::PixelView& view,
                                           const bmpio::Threads& threads = {});
// Writes the first n colours recorded by the census into palette entries 0 to
// n - 1 (4 bytes each: blue, green, red, 0) in ascending colour key (blue,
// then green, then red).
BMPIO_API void build_exact_palette(const ColourCensus& census, std::uint32_t n,
                                   std::uint8_t* palette);
// Census, then the PaletteClass: 1, 4 or 8 when the colours fit an indexed
// chart of that depth (at most 2, 16 or 256), 24 when there are more. For 1,
// 4 and 8 it clears the class's 2, 16 or 256 palette entries and fills them
// with the exact palette, black beyond the image's colours; entries past the
// class's keep what they held. For 24 the palette is untouched. When colours
// is given it receives the census count (above 256 for 24).
BMPIO_API std::uint32_t classify_palette(ColourCensus& census, const std::uint8_t* rgb,
                                         std::uint32_t height, std::uint32_t width,
                                         std::uint8_t* palette, std::uint32_t* colours = nullptr,
                                         const bmpio::Threads& threads = {});
// The same for the pixels of a view.
BMPIO_API std::uint32_t classify_palette(ColourCensus& census, const bmpio::PixelView& view,
                                         std::uint8_t* palette, std::uint32_t* colours = nullptr,
                                         const bmpio::Threads& threads = {});

}  // namespace swatchgrid

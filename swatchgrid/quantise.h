// Quantised palette for images of more than 256 colours.
#pragma once
#include <cstdint>

#include "bmpio/export.h"
#include "bmpio/threads.h"

namespace swatchgrid {

// Overwrites all 256 entries of palette (4 bytes each: blue, green, red, 0)
// with the two-level mean split of the picture's colours. On several threads
// each pass is cut into parts of a fixed number of pixels whose sums are
// added in the order of the parts: the same palette for every thread count.
BMPIO_API void build_quantised_palette(const std::uint8_t* rgb, std::uint32_t height,
                                       std::uint32_t width, std::uint8_t* palette,
                                       const bmpio::Threads& threads = {});

// octant_centres: 8 colours, cell_centres: 64 colours, 3 bytes each
// (channels 0, 1, 2); writes the four variants of every cell into palette.
BMPIO_API void write_cell_variants(const std::uint8_t* octant_centres,
                                   const std::uint8_t* cell_centres, std::uint8_t* palette);

// Pixels per register in the loops build_quantised_palette runs on this build
// and processor: 8 (AVX2) or 4 (SSE4.1), chosen at run time, or 1 (plain
// loops). Every set of loops gives the same palette; the tests check each.
BMPIO_API int quantise_lane_count();

}  // namespace swatchgrid

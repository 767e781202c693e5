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

}  // namespace swatchgrid

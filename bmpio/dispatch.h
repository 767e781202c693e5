// Load dispatch: decide grey or colour and load accordingly.
#pragma once
#include <cstddef>
#include <cstdint>

#include "bmpio/export.h"

namespace bmpio {

// Opens path once and loads it as grey into grey (width x height bytes) or
// as colour into rgb (3 x width x height bytes, separate storage). Paletted
// files are judged by their colour table, the others by their decoded pixels
// (an all-grey one fills both images). Returns 1 (grey), 3 (colour) or 0
// (loading failed: as load_rgb_image, or another bit count than the file's).
BMPIO_API int load_image(std::uint8_t* grey, std::uint8_t* rgb, const char* path,
                         std::int32_t height, std::int32_t width, std::uint32_t bit_count);

// True when every entry of the table for bit count 1, 2, 4 or 8 has
// blue = green = red; the fourth byte is ignored.
BMPIO_API bool is_grey_colour_table(const std::uint8_t* table, std::uint32_t bit_count);

// True when every pixel has blue = green = red.
BMPIO_API bool is_grey_rgb_image(const std::uint8_t* rgb, std::uint32_t height, std::uint32_t width);

// destination[i] = source[3 i + channel mod 3] for i below count.
BMPIO_API void extract_channel(const std::uint8_t* source, std::uint8_t* destination,
                     std::uint32_t channel, std::size_t count);

}  // namespace bmpio

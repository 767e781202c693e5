// Load dispatch: decide grey or colour and load accordingly.
#pragma once
#include <cstddef>
#include <cstdint>

namespace bmpio {

// Loads path as grey into grey (width x height bytes) or as colour into rgb
// (3 x width x height bytes, separate storage). Paletted files are judged by
// their colour table, the others by their decoded pixels (an all-grey one
// fills both images). Returns 1 (grey), 3 (colour) or 0 (loading failed).
int load_image(std::uint8_t* grey, std::uint8_t* rgb, const char* path,
               std::int32_t height, std::int32_t width, std::uint32_t bit_count);

// Reads the colour table of a paletted file of the given bit count into table
// (4 bytes per entry). Returns 1, or 0 for no table, another bit count, or a
// file that cannot be opened or is refused.
int read_colour_table(std::uint8_t* table, const char* path, std::uint32_t bit_count);

// True when every entry of the table for bit count 1, 2, 4 or 8 has
// blue = green = red; the fourth byte is ignored.
bool is_grey_colour_table(const std::uint8_t* table, std::uint32_t bit_count);

// True when every pixel has blue = green = red.
bool is_grey_rgb_image(const std::uint8_t* rgb, std::uint32_t height, std::uint32_t width);

// destination[i] = source[3 i + channel mod 3] for i below count.
void extract_channel(const std::uint8_t* source, std::uint8_t* destination,
                     std::uint32_t channel, std::size_t count);

}  // namespace bmpio

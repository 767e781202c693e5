// Grey loading: every accepted layout into a GreyImage (one byte per pixel,
// rows back to back in file order, never flipped).
#pragma once
#include <cstdint>
#include <cstdio>

namespace bmpio {

// Fixed-point luminance weights: entry i is i x 0.299, 0.587 and 0.114 times
// 256, rounded to the nearest integer.
extern const std::uint16_t red_weight[256];
extern const std::uint16_t green_weight[256];
extern const std::uint16_t blue_weight[256];

// The grey level of a colour: three lookups, two additions, a truncating shift.
inline std::uint8_t luma(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
  return static_cast<std::uint8_t>(
      (red_weight[red] + green_weight[green] + blue_weight[blue]) >> 8);
}

// Loads path into grey (at least width x height bytes). Every byte is written:
// bytes missing from a truncated file read as 0, and the run-length branches
// clear the image before decoding.
// Returns 1 on success; 0, leaving grey untouched, when grey is null, the file
// cannot be opened, its header is refused, or its size is not the one given.
int load_grey_image(std::uint8_t* grey, const char* path, std::int32_t height,
                    std::int32_t width);

// Convert the colour table in the ColourLookup in place: the first byte of
// each entry becomes its grey level, copied so that masked pixel bytes index
// it directly.
void make_grey_lookup_1bit();
void make_grey_lookup_2bit();
void make_grey_lookup_4bit();
void make_grey_lookup_8bit();

void decode_grey_1bit(std::FILE* file, std::uint8_t* grey, std::uint32_t height, std::uint32_t width);
void decode_grey_2bit(std::FILE* file, std::uint8_t* grey, std::uint32_t height, std::uint32_t width);
void decode_grey_4bit(std::FILE* file, std::uint8_t* grey, std::uint32_t height, std::uint32_t width);
void decode_grey_8bit(std::FILE* file, std::uint8_t* grey, std::uint32_t height, std::uint32_t width);
void decode_grey_8bit_ramp(std::FILE* file, std::uint8_t* grey, std::uint32_t height, std::uint32_t width);
void decode_grey_16bit(std::FILE* file, std::uint8_t* grey, std::uint32_t height, std::uint32_t width,
                       std::uint8_t* buffer16);
void decode_grey_24bit(std::FILE* file, std::uint8_t* grey, std::uint32_t height, std::uint32_t width,
                       std::uint8_t* buffer16);
void decode_grey_32bit(std::FILE* file, std::uint8_t* grey, std::uint32_t height, std::uint32_t width,
                       std::uint8_t* buffer16);

}  // namespace bmpio

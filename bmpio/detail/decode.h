// Uncompressed pixel data into an RgbImage (3 bytes a pixel) or a GreyImage
// (1 byte a pixel).
#pragma once
#include <cstdint>
#include <cstdio>

namespace bmpio {

// Each decoder reads from the current position of file, which stands at the
// first pixel-data byte, and writes all height rows of width pixels. A row
// takes its stride in the file: its bits rounded up to whole 32-bit words.
// Bytes the file does not hold read as 0, so every pixel past the file's end
// is what zero bytes decode to (entry 0 of the lookup for paletted layouts,
// black for the others); those are filled without further reads.
// The paletted decoders read the ColourLookup as prepared by the matching
// expand_lookup_* or make_grey_lookup_*. buffer16 is unused and kept for the
// callers that pass one.
void decode_rgb_1bit(std::FILE* file, std::uint8_t* rgb, std::uint32_t height, std::uint32_t width);
void decode_rgb_2bit(std::FILE* file, std::uint8_t* rgb, std::uint32_t height, std::uint32_t width);
void decode_rgb_4bit(std::FILE* file, std::uint8_t* rgb, std::uint32_t height, std::uint32_t width);
void decode_rgb_8bit(std::FILE* file, std::uint8_t* rgb, std::uint32_t height, std::uint32_t width);
void decode_rgb_16bit(std::FILE* file, std::uint8_t* rgb, std::uint32_t height, std::uint32_t width);
void decode_rgb_24bit(std::FILE* file, std::uint8_t* rgb, std::uint32_t height, std::uint32_t width);
void decode_rgb_32bit(std::FILE* file, std::uint8_t* rgb, std::uint32_t height, std::uint32_t width,
                      std::uint8_t* buffer16);

void decode_grey_1bit(std::FILE* file, std::uint8_t* grey, std::uint32_t height, std::uint32_t width);
void decode_grey_2bit(std::FILE* file, std::uint8_t* grey, std::uint32_t height, std::uint32_t width);
void decode_grey_4bit(std::FILE* file, std::uint8_t* grey, std::uint32_t height, std::uint32_t width);
void decode_grey_8bit(std::FILE* file, std::uint8_t* grey, std::uint32_t height, std::uint32_t width);
// An 8-bit file whose table is the GreyRamp: pixel bytes are grey levels.
void decode_grey_8bit_ramp(std::FILE* file, std::uint8_t* grey, std::uint32_t height, std::uint32_t width);
void decode_grey_16bit(std::FILE* file, std::uint8_t* grey, std::uint32_t height, std::uint32_t width,
                       std::uint8_t* buffer16);
void decode_grey_24bit(std::FILE* file, std::uint8_t* grey, std::uint32_t height, std::uint32_t width,
                       std::uint8_t* buffer16);
void decode_grey_32bit(std::FILE* file, std::uint8_t* grey, std::uint32_t height, std::uint32_t width,
                       std::uint8_t* buffer16);

}  // namespace bmpio

// Colour loading: every accepted layout into an RgbImage (blue, green, red
// bytes per pixel, rows back to back in file order, never flipped).
#pragma once
#include <cstdint>
#include <cstdio>

namespace bmpio {

// Loads path into rgb, which holds at least 3 x width x height bytes. height
// and width are the caller's own probe of the same file. Every byte of the
// image is written: bytes missing from a truncated file read as 0, and the
// run-length branches clear the image before decoding, so pixels that a
// stream passes over are 0.
// Returns 1 on success; 0, leaving rgb untouched, when rgb is null, the file
// cannot be opened, its header is refused, or its size is not the one given.
int load_rgb_image(std::uint8_t* rgb, const char* path, std::int32_t height,
                   std::int32_t width);

// Copy colour-table entries within the ColourLookup so that a pixel byte
// masked down to one pixel's bits indexes that pixel's colour directly.
void expand_lookup_1bit();
void expand_lookup_2bit();
void expand_lookup_4bit();

// Uncompressed decoders: file stands at the first pixel-data byte; each writes
// height rows of 3 x width bytes and consumes stride x height bytes.
void decode_rgb_1bit(std::FILE* file, std::uint8_t* rgb, std::uint32_t height, std::uint32_t width);
void decode_rgb_2bit(std::FILE* file, std::uint8_t* rgb, std::uint32_t height, std::uint32_t width);
void decode_rgb_4bit(std::FILE* file, std::uint8_t* rgb, std::uint32_t height, std::uint32_t width);
void decode_rgb_8bit(std::FILE* file, std::uint8_t* rgb, std::uint32_t height, std::uint32_t width);
void decode_rgb_16bit(std::FILE* file, std::uint8_t* rgb, std::uint32_t height, std::uint32_t width);
void decode_rgb_24bit(std::FILE* file, std::uint8_t* rgb, std::uint32_t height, std::uint32_t width);
void decode_rgb_32bit(std::FILE* file, std::uint8_t* rgb, std::uint32_t height, std::uint32_t width,
                      std::uint8_t* buffer16);

}  // namespace bmpio

// Run-length encoded pixel data (RLE8, RLE4) into an RgbImage or GreyImage.
#pragma once
#include <cstdint>
#include <cstdio>

namespace bmpio {

// Each decoder reads the stream from the current position of file and writes
// into image (at least width x height pixels of 3 or 1 bytes). Decoding ends
// at an end-of-bitmap item, or once the write position reaches the image's
// end; nothing is ever written outside the image, whatever the stream says.
void decode_rle8_rgb(std::FILE* file, std::uint8_t* rgb, std::uint32_t height, std::uint32_t width);
void decode_rle4_rgb(std::FILE* file, std::uint8_t* rgb, std::uint32_t height, std::uint32_t width);
void decode_rle8_grey_ramp(std::FILE* file, std::uint8_t* grey, std::uint32_t height, std::uint32_t width);
void decode_rle8_grey(std::FILE* file, std::uint8_t* grey, std::uint32_t height, std::uint32_t width);
void decode_rle4_grey(std::FILE* file, std::uint8_t* grey, std::uint32_t height, std::uint32_t width);

}  // namespace bmpio

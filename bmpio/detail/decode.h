// The decoders of pixel data, uncompressed and run-length, into an RgbImage
// (3 bytes a pixel: blue, green, red) or a GreyImage (1 byte a pixel).
#pragma once
#include <cstdint>

#include "bmpio/detail/lookup.h"
#include "bmpio/probe.h"
#include "bmpio/source.h"

namespace bmpio::detail {

// Each uncompressed decoder reads from source, which stands at the first
// pixel-data byte, and writes all height rows of width pixels. A row takes
// its stride in the file (row_stride). Bytes the source does not hold read as
// 0, so every pixel past its end is what zero bytes decode to (entry 0 of the
// lookup for paletted layouts, black for the others); those are filled
// without further reads. The paletted decoders read work.lookup as prepared
// by the matching expand_lookup_* or make_grey_lookup_*.
void decode_rgb_1bit(Source& source, LoadWork& work, std::uint8_t* rgb, std::uint32_t height, std::uint32_t width);
void decode_rgb_2bit(Source& source, LoadWork& work, std::uint8_t* rgb, std::uint32_t height, std::uint32_t width);
void decode_rgb_4bit(Source& source, LoadWork& work, std::uint8_t* rgb, std::uint32_t height, std::uint32_t width);
void decode_rgb_8bit(Source& source, LoadWork& work, std::uint8_t* rgb, std::uint32_t height, std::uint32_t width);
void decode_rgb_16bit(Source& source, LoadWork& work, std::uint8_t* rgb, std::uint32_t height, std::uint32_t width);
void decode_rgb_24bit(Source& source, LoadWork& work, std::uint8_t* rgb, std::uint32_t height, std::uint32_t width);
void decode_rgb_32bit(Source& source, LoadWork& work, std::uint8_t* rgb, std::uint32_t height, std::uint32_t width);

void decode_grey_1bit(Source& source, LoadWork& work, std::uint8_t* grey, std::uint32_t height, std::uint32_t width);
void decode_grey_2bit(Source& source, LoadWork& work, std::uint8_t* grey, std::uint32_t height, std::uint32_t width);
void decode_grey_4bit(Source& source, LoadWork& work, std::uint8_t* grey, std::uint32_t height, std::uint32_t width);
void decode_grey_8bit(Source& source, LoadWork& work, std::uint8_t* grey, std::uint32_t height, std::uint32_t width);
// An 8-bit file whose table is the GreyRamp: pixel bytes are grey levels.
void decode_grey_8bit_ramp(Source& source, LoadWork& work, std::uint8_t* grey, std::uint32_t height, std::uint32_t width);
void decode_grey_16bit(Source& source, LoadWork& work, std::uint8_t* grey, std::uint32_t height, std::uint32_t width);
void decode_grey_24bit(Source& source, LoadWork& work, std::uint8_t* grey, std::uint32_t height, std::uint32_t width);
void decode_grey_32bit(Source& source, LoadWork& work, std::uint8_t* grey, std::uint32_t height, std::uint32_t width);

// The run-length decoders (RLE8, RLE4) read the stream from source into an
// image the caller has cleared (pixels the stream passes over stay 0), and
// return how the stream ended (bmpio/probe.h).
RleOutcome decode_rle8_rgb(Source& source, LoadWork& work, std::uint8_t* rgb, std::uint32_t height, std::uint32_t width);
RleOutcome decode_rle4_rgb(Source& source, LoadWork& work, std::uint8_t* rgb, std::uint32_t height, std::uint32_t width);
RleOutcome decode_rle8_grey_ramp(Source& source, LoadWork& work, std::uint8_t* grey, std::uint32_t height, std::uint32_t width);
RleOutcome decode_rle8_grey(Source& source, LoadWork& work, std::uint8_t* grey, std::uint32_t height, std::uint32_t width);
RleOutcome decode_rle4_grey(Source& source, LoadWork& work, std::uint8_t* grey, std::uint32_t height, std::uint32_t width);

}  // namespace bmpio::detail

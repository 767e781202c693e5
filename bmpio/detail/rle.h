// Run-length encoded pixel data (RLE8, RLE4) into an RgbImage or GreyImage.
#pragma once
#include <cstdint>
#include <cstdio>

namespace bmpio {

// How a run-length stream ended, as the decoding loop met it.
enum class RleOutcome : std::uint8_t {
  kEndOfBitmap,  // an end-of-bitmap item, at or before the image's end
  kFilled,       // the last item ended exactly at the image's end
  kOverrun,      // the last item reached past the image's end and was cut
  kStreamEnded,  // the file ended first; the pixels not reached stay as they were
};

// Each decoder reads the stream from the current position of file and writes
// into image (at least width x height pixels of 3 or 1 bytes). Decoding ends
// at an end-of-bitmap item, or once the write position reaches the image's
// end; nothing is ever written outside the image, whatever the stream says.
// Returns how the stream ended.
RleOutcome decode_rle8_rgb(std::FILE* file, std::uint8_t* rgb, std::uint32_t height, std::uint32_t width);
RleOutcome decode_rle4_rgb(std::FILE* file, std::uint8_t* rgb, std::uint32_t height, std::uint32_t width);
RleOutcome decode_rle8_grey_ramp(std::FILE* file, std::uint8_t* grey, std::uint32_t height, std::uint32_t width);
RleOutcome decode_rle8_grey(std::FILE* file, std::uint8_t* grey, std::uint32_t height, std::uint32_t width);
RleOutcome decode_rle4_grey(std::FILE* file, std::uint8_t* grey, std::uint32_t height, std::uint32_t width);

// Walks the stream of an RLE8 (compression 1) or RLE4 (compression 2) image
// with the decoders' own loop, reading the same bytes and writing nothing.
// Returns how the decoders would find it ending.
RleOutcome scan_rle_stream(std::FILE* file, std::uint32_t compression, std::uint32_t height,
                           std::uint32_t width);

}  // namespace bmpio

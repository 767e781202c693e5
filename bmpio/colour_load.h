// Colour loading from a path into the caller's RgbImage (blue, green, red
// bytes per pixel, rows back to back in file order, never flipped).
#pragma once
#include <cstdint>

#include "bmpio/export.h"

namespace bmpio {

// Opens path once and loads it into rgb, which holds at least 3 x width x
// height bytes. height and width are the caller's own probe of the same file.
// Every byte of the image is written: bytes missing from a truncated file
// read as 0, and for the run-length layouts pixels that the stream passes
// over are 0.
// Returns 1 on success; 0, leaving rgb untouched, when rgb is null, the file
// cannot be opened, its header is refused, its size is not the one given, or
// the load's working memory (13 KiB) cannot be had.
BMPIO_API int load_rgb_image(std::uint8_t* rgb, const char* path, std::int32_t height,
                             std::int32_t width);

}  // namespace bmpio

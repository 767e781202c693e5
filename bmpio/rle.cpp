#include "bmpio/rle.h"

namespace bmpio {

// Placeholders until the stream decoder lands.
void decode_rle8_rgb(std::FILE*, std::uint8_t*, std::uint32_t, std::uint32_t) {}
void decode_rle4_rgb(std::FILE*, std::uint8_t*, std::uint32_t, std::uint32_t) {}
void decode_rle8_grey_ramp(std::FILE*, std::uint8_t*, std::uint32_t, std::uint32_t) {}
void decode_rle8_grey(std::FILE*, std::uint8_t*, std::uint32_t, std::uint32_t) {}
void decode_rle4_grey(std::FILE*, std::uint8_t*, std::uint32_t, std::uint32_t) {}

}  // namespace bmpio

// How much pixel storage a swatchgrid run asks for.
#pragma once
#include <cstdint>

namespace swatchgrid {

// The bytes of the RgbImage a run on a picture of this size requests:
// 3 x width x height, formed exactly. Returns 0 when the run stops with its
// size status instead of asking: a width or height of 0 or less, or a buffer
// of 2^32 bytes or more, which is refused like a failed allocation.
std::uint64_t pixel_buffer_bytes(std::int32_t height, std::int32_t width);

}  // namespace swatchgrid

/*
 * Sizes a picture's pixel buffer, folding bad sides and unrequestable totals into 0.
 */
#include "swatchgrid/sizing.h"

#include "bmpio/memory.h"

namespace swatchgrid {

std::uint64_t pixel_buffer_bytes(std::int32_t height, std::int32_t width) {
  if (width <= 0 || height <= 0) return 0;
  // Sides below 2^31 keep this under 3 x 2^62, so 64 bits cannot wrap.
  const std::uint64_t bytes = static_cast<std::uint64_t>(width) *
                              static_cast<std::uint64_t>(height) * 3;
  return bmpio::requestable(bytes) ? bytes : 0;
}

}  // namespace swatchgrid

/*
 * Works out the power-of-two canvas and buffer byte counts for a picture, allocating nothing
 * itself. Signed header sides and the byte total both pass through the same checks, so they share
 * one set of limits.
 */
#include "specplot/sizing.h"

#include "bmpio/memory.h"
#include "specplot/spectrum.h"

namespace specplot {

bmpio::ImageStatus spectrum_sizes(std::uint32_t h, std::uint32_t w, SpectrumSizes* sizes) {
  *sizes = SpectrumSizes{};
  if (h == 0 || w == 0) return bmpio::ImageStatus::zero_side;
  if (h > kMaxSpectrumSide || w > kMaxSpectrumSide) {
    return bmpio::ImageStatus::side_too_long;
  }
  // Needs the checks above: ceil_log2 wraps to 0 for a side of 0 or above 2^31.
  sizes->log2_height = ceil_log2(h);
  sizes->log2_width = ceil_log2(w);
  sizes->padded_height = std::uint32_t{1} << sizes->log2_height;
  sizes->padded_width = std::uint32_t{1} << sizes->log2_width;
  // Widened before the shift so the product cannot wrap at 32 bits. Sides 600 x 1000 pad to 1024 x
  // 1024: 4 MiB of canvas, 8 MiB per sample array.
  const std::uint64_t area = std::uint64_t{sizes->padded_height} << sizes->log2_width;
  sizes->image_bytes = 4 * std::uint64_t{w} * h;
  sizes->canvas_bytes = 4 * area;
  sizes->samples_bytes = 8 * area;
  const bool requestable = bmpio::requestable(sizes->image_bytes) &&
                           bmpio::requestable(sizes->canvas_bytes) &&
                           bmpio::requestable(sizes->samples_bytes);
  return requestable ? bmpio::ImageStatus::ok : bmpio::ImageStatus::too_large;
}

bmpio::ImageStatus spectrum_sizes_of(const bmpio::BmpHeaderInfo& info, SpectrumSizes* sizes) {
  // Tested before the casts, which would turn -1 into 4294967295.
  if (info.height < 0 || info.width < 0) {
    *sizes = SpectrumSizes{};
    return bmpio::ImageStatus::top_down;
  }
  return spectrum_sizes(static_cast<std::uint32_t>(info.height),
                        static_cast<std::uint32_t>(info.width), sizes);
}

std::uint64_t specplot_bytes(std::uint32_t height, std::uint32_t width) {
  SpectrumSizes sizes;
  if (spectrum_sizes(height, width, &sizes) != bmpio::ImageStatus::ok) return 0;
  return sizes.image_bytes + sizes.canvas_bytes + 2 * sizes.samples_bytes;
}

}  // namespace specplot

#include "specplot/sizing.h"

#include "bmpio/memory.h"
#include "specplot/spectrum.h"

namespace specplot {
namespace {

// The longest side a plan exists for.
constexpr std::uint32_t kMaxSide = 1u << 20;

}  // namespace

int spectrum_sizes(std::uint32_t h, std::uint32_t w, SpectrumSizes* sizes) {
  *sizes = SpectrumSizes{};
  if (h > kMaxSide || w > kMaxSide) return 0;
  sizes->log2_height = ceil_log2(h);
  sizes->log2_width = ceil_log2(w);
  sizes->padded_height = std::uint32_t{1} << sizes->log2_height;
  sizes->padded_width = std::uint32_t{1} << sizes->log2_width;
  const std::uint64_t area = std::uint64_t{sizes->padded_height} << sizes->log2_width;
  sizes->image_bytes = 4 * std::uint64_t{w} * h;
  sizes->canvas_bytes = 4 * area;
  sizes->samples_bytes = 8 * area;
  return bmpio::requestable(sizes->image_bytes) && bmpio::requestable(sizes->canvas_bytes) &&
         bmpio::requestable(sizes->samples_bytes);
}

}  // namespace specplot

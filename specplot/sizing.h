// The canvas and the memory requests of a specplot run, from the picture's size.
#pragma once
#include <cstdint>

#include "bmpio/export.h"
#include "bmpio/image.h"
#include "specplot/fft_plan.h"

namespace specplot {

// The longest side a spectrum is computed for: the largest FFT plan, since a
// side pads to the next power of two and each padded side is one plan's length.
inline constexpr std::uint32_t kMaxSpectrumSide = kMaxPlanLength;

struct SpectrumSizes {
  std::uint32_t log2_height = 0;    // the plans' lengths, as powers of two
  std::uint32_t log2_width = 0;
  std::uint32_t padded_height = 0;  // the canvas, PH x PW
  std::uint32_t padded_width = 0;
  std::uint64_t image_bytes = 0;    // the loaded picture: 4 x width x height
  std::uint64_t canvas_bytes = 0;   // byte canvas and padded colour canvas: 4 x PH x PW
  std::uint64_t samples_bytes = 0;  // each of the two CFloat arrays: 8 x PH x PW
};

// Sizes for a picture of height x width. Returns ok and fills sizes when the
// run can make its requests; otherwise, with sizes partly filled, the reason
// it stops with its size status first, checked in this order: zero_side (a
// side of 0), side_too_long (a side above kMaxSpectrumSide), too_large (a
// request of 2^32 bytes or more).
BMPIO_API bmpio::ImageStatus spectrum_sizes(std::uint32_t height, std::uint32_t width,
                                            SpectrumSizes* sizes);

// The same for a probed header, whose sides are signed: a negative one (rows
// stored top down) is top_down before anything else is checked.
BMPIO_API bmpio::ImageStatus spectrum_sizes_of(const bmpio::BmpHeaderInfo& info,
                                               SpectrumSizes* sizes);

// The bytes of the buffers a run requests for a height x width picture: the
// loaded picture, the canvases and the two sample arrays (the plans not
// counted). 0 when spectrum_sizes stops the run before its requests.
BMPIO_API std::uint64_t specplot_bytes(std::uint32_t height, std::uint32_t width);

}  // namespace specplot

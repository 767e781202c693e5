// The canvas and the memory requests of a specplot run, from the picture's size.
#pragma once
#include <cstdint>

namespace specplot {

struct SpectrumSizes {
  std::uint32_t log2_height = 0;    // the plans' lengths, as powers of two
  std::uint32_t log2_width = 0;
  std::uint32_t padded_height = 0;  // the canvas, PH x PW
  std::uint32_t padded_width = 0;
  std::uint64_t image_bytes = 0;    // the loaded picture: 4 x width x height
  std::uint64_t canvas_bytes = 0;   // byte canvas and padded colour canvas: 4 x PH x PW
  std::uint64_t samples_bytes = 0;  // each of the two CFloat arrays: 8 x PH x PW
};

// Sizes for a picture of height x width, the probe's signed sides read as
// unsigned, so that a negative (top-down) height counts as a huge one.
// Returns 1 and fills sizes when the run can make its requests; 0, with sizes
// partly filled, when it stops with its size status first: a side of 0 or
// above 2^20, or a request of 0 bytes or of 2^32 bytes or more.
int spectrum_sizes(std::uint32_t height, std::uint32_t width, SpectrumSizes* sizes);

}  // namespace specplot

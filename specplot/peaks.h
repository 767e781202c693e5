// The brightest points of a display spectrum, in the order spectrum-peaks
// and the web page list them.
#pragma once
#include <cstdint>
#include <vector>

#include "bmpio/export.h"
#include "bmpio/image.h"

namespace specplot {

// A pixel of a display spectrum: dx = column - PW/2, dy = row - PH/2 with row
// 0 the bottom row (the rows as stored), value the pixel's byte (the largest
// of its three in a colour spectrum).
struct SpectrumPeak {
  std::int64_t dx;
  std::int64_t dy;
  unsigned value;
};

// The n brightest pixels of display (a grey or BGR image, rows as stored),
// the centre excluded: brightest first, ties by dy descending, then dx
// ascending. Fewer when the image has fewer pixels.
BMPIO_API std::vector<SpectrumPeak> brightest_points(const bmpio::Image& display,
                                                     std::uint64_t n);

}  // namespace specplot

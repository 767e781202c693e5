#include "specplot/peaks.h"

#include <algorithm>

namespace specplot {
namespace {

unsigned value_at(const bmpio::Image& image, std::size_t pixel) {
  if (image.format == bmpio::PixelFormat::grey) return image.pixels[pixel];
  const std::uint8_t* p = image.pixels + 3 * pixel;
  return std::max({p[0], p[1], p[2]});
}

}  // namespace

// Walking rows from the top down and columns from the left gives the order
// of ties, so a stable sort by value alone finishes it; a count of each value
// first keeps only the pixels returned.
std::vector<SpectrumPeak> brightest_points(const bmpio::Image& image, std::uint64_t n) {
  const std::uint32_t cx = image.width / 2;
  const std::uint32_t cy = image.height / 2;
  auto is_centre = [&](std::uint32_t row, std::uint32_t column) {
    return row == cy && column == cx;
  };
  std::uint64_t count[256] = {};
  for (std::uint32_t row = 0; row < image.height; ++row) {
    for (std::uint32_t column = 0; column < image.width; ++column) {
      if (!is_centre(row, column)) ++count[value_at(image, std::size_t{row} * image.width + column)];
    }
  }
  // Every value above least is returned; of least itself, the first `quota`.
  unsigned least = 255;
  std::uint64_t above = 0;
  while (least > 0 && above + count[least] < n) above += count[least--];
  std::uint64_t quota = std::min<std::uint64_t>(n - std::min(n, above), count[least]);

  std::vector<SpectrumPeak> peaks;
  for (std::uint32_t row = image.height; row-- > 0;) {
    for (std::uint32_t column = 0; column < image.width; ++column) {
      if (is_centre(row, column)) continue;
      const unsigned v = value_at(image, std::size_t{row} * image.width + column);
      if (v < least || (v == least && quota == 0)) continue;
      if (v == least) --quota;
      peaks.push_back({std::int64_t{column} - cx, std::int64_t{row} - cy, v});
    }
  }
  std::stable_sort(peaks.begin(), peaks.end(),
                   [](const SpectrumPeak& a, const SpectrumPeak& b) { return a.value > b.value; });
  return peaks;
}

}  // namespace specplot

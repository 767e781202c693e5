// spectrum-peaks IMAGE.bmp [N]
//
// Prints the N (default 10) brightest pixels of the spectrum specplot would
// write for IMAGE.bmp, the centre excluded, one "dx dy value" line each:
// dx = column - PW/2, dy = row - PH/2 with row 0 the bottom row, value the
// pixel's byte (the largest of its three for a colour spectrum). Brightest
// first; ties by dy descending, then dx ascending. On a file specplot refuses
// it prints one line on stderr and exits with specplot's status (1, 2 or 3).
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bmpio/image.h"
#include "bmpio/naming.h"
#include "specplot/pipeline.h"

namespace {

struct Peak {
  std::int64_t dx;
  std::int64_t dy;
  unsigned value;
};

unsigned value_at(const bmpio::Image& image, std::size_t pixel) {
  if (image.format == bmpio::PixelFormat::grey) return image.pixels[pixel];
  const std::uint8_t* p = image.pixels + 3 * pixel;
  return std::max({p[0], p[1], p[2]});
}

// The n brightest pixels but the centre. Walking rows from the top down and
// columns from the left gives the order of ties, so a stable sort by value
// alone finishes it; a count of each value first keeps only what is printed.
std::vector<Peak> brightest(const bmpio::Image& image, std::uint64_t n) {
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
  // Every value above least is printed; of least itself, the first `quota`.
  unsigned least = 255;
  std::uint64_t above = 0;
  while (least > 0 && above + count[least] < n) above += count[least--];
  std::uint64_t quota = std::min<std::uint64_t>(n - std::min(n, above), count[least]);

  std::vector<Peak> peaks;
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
                   [](const Peak& a, const Peak& b) { return a.value > b.value; });
  return peaks;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t n = 10;
  if (argc == 3) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long parsed = std::strtoull(argv[2], &end, 10);
    if (argv[2][0] < '0' || argv[2][0] > '9' || *end != '\0' || errno != 0) {
      std::fprintf(stderr, "spectrum-peaks: N must be a whole number, not \"%s\"\n", argv[2]);
      return 1;
    }
    n = parsed;
  }
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: spectrum-peaks IMAGE.bmp [N]\n");
    return 1;
  }
  // specplot refuses a path whose spectrum name would not fit.
  char output[bmpio::kOutputNameSize];
  if (!bmpio::make_output_name(argv[1], bmpio::kFrequencySuffix, output)) {
    std::fprintf(stderr, "spectrum-peaks: %s: the path is too long\n", argv[1]);
    return 1;
  }
  const bmpio::ImageResult result = specplot::spectrum_of_file(argv[1]);
  if (!result) {
    std::fprintf(stderr, "spectrum-peaks: %s: %s\n", argv[1], bmpio::describe(result.status));
    return bmpio::failure_status(result.status);
  }
  for (const Peak& p : brightest(result.image, n)) {
    std::printf("%lld %lld %u\n", static_cast<long long>(p.dx), static_cast<long long>(p.dy),
                p.value);
  }
  return 0;
}

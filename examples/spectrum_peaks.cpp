// spectrum-peaks IMAGE.bmp [N]
//
// Prints the N (default 10) brightest pixels of the spectrum specplot would
// write for IMAGE.bmp, the centre excluded, one "dx dy value" line each:
// dx = column - PW/2, dy = row - PH/2 with row 0 the bottom row, value the
// pixel's byte (the largest of its three for a colour spectrum). Brightest
// first; ties by dy descending, then dx ascending. On a file specplot refuses
// it prints one line on stderr and exits with specplot's status (1, 2 or 3).
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <specplot/specplot.h>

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
    std::fprintf(stderr, "spectrum-peaks: %s: %s\n", argv[1], bmpio::kNameTooLongSentence);
    return 1;
  }
  const bmpio::ImageResult result = specplot::spectrum_of_file(argv[1]);
  if (!result) {
    std::fprintf(stderr, "spectrum-peaks: %s: %s\n", argv[1], bmpio::describe(result).c_str());
    return specplot::exit_status(result);
  }
  for (const specplot::SpectrumPeak& p : specplot::brightest_points(result.image, n)) {
    std::printf("%lld %lld %u\n", static_cast<long long>(p.dx), static_cast<long long>(p.dy),
                p.value);
  }
  return 0;
}

/*
 * Builds the benchmarks' synthetic pictures, keeps their files in one scratch folder and stops the
 * process when a check fails. File paths are formed under the single folder object held by
 * scratch(), and a failed check ends in fail(), which deletes that folder. The picture generators
 * return one value per pixel, row by row, at index y * width + x. Those given a seed draw from an
 * Rng local to the call.
 */
#include "bench/bench_support.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "bmpio/probe.h"

namespace bench {
namespace {

std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return (r & 255) << 16 | (g & 255) << 8 | (b & 255);
}

bmptest::TempDir& scratch() {
  static bmptest::TempDir dir;
  return dir;
}

// Products are rounded per entry, and the three entries for 255 are 19519, 38319 and 7442, which
// add up to 65280, exactly 255 * 256. White therefore keeps level 255 after the shift in
// reference_luma.
struct WeightTables {
  std::uint16_t red[256], green[256], blue[256];
  WeightTables() {
    for (int i = 0; i < 256; ++i) {
      red[i] = static_cast<std::uint16_t>(std::lround(i * 0.299 * 256));
      green[i] = static_cast<std::uint16_t>(std::lround(i * 0.587 * 256));
      blue[i] = static_cast<std::uint16_t>(std::lround(i * 0.114 * 256));
    }
  }
};

}  // namespace

const std::filesystem::path& scratch_dir() { return scratch().path(); }

std::string scratch_path(const std::string& name) { return (scratch_dir() / name).string(); }

std::string write_scratch(const std::string& name, const Bytes& bytes) {
  const std::string path = scratch_path(name);
  check(bmptest::write_file(path, bytes), "cannot write " + path);
  return path;
}

void fail(const std::string& what) {
  std::fprintf(stderr, "benchmark verification failed: %s\n", what.c_str());
  std::fflush(stderr);
  std::error_code ec;
  // abort() runs no static destructors, so the folder has to be removed here. The error_code
  // overload keeps a failed removal from throwing before the abort.
  std::filesystem::remove_all(scratch_dir(), ec);
  std::abort();
}

void check_probed(const std::string& path, std::int32_t height, std::int32_t width,
                  std::uint32_t bit_count) {
  std::int32_t h = 0;
  std::int32_t w = 0;
  std::uint32_t bits = 0;
  check(bmpio::probe_bmp_file(path.c_str(), &h, &w, &bits) == 1,
        path + ": missing, or refused by the probe");
  check(h == height && w == width && bits == bit_count,
        path + ": probed " + std::to_string(w) + "x" + std::to_string(h) + " at " +
            std::to_string(bits) + " bits, want " + std::to_string(width) + "x" +
            std::to_string(height) + " at " + std::to_string(bit_count));
}

Values index_noise(std::uint32_t width, std::uint32_t height, unsigned bits, std::uint32_t seed) {
  Rng rng{seed};
  const std::uint32_t n = 1u << bits;
  Values v(std::size_t{width} * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint32_t value = ((x * x + y * y) / (width + 1) + x / 3) % n;
      if (rng.below(8) == 0) value = rng.below(n);
      v[std::size_t{y} * width + x] = value;
    }
  }
  return v;
}

Values index_runs(std::uint32_t width, std::uint32_t height, unsigned bits, std::uint32_t seed) {
  Rng rng{seed};
  const std::uint32_t n = 1u << bits;
  Values v(std::size_t{width} * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint32_t* row = v.data() + std::size_t{y} * width;
    std::uint32_t x = 0;
    while (x < width) {
      const std::uint32_t length = 1 + rng.below(40);
      const bool noise = rng.below(4) == 0;
      const std::uint32_t value = rng.below(n);
      // The width test cuts the last run at the row's end, so each row starts a new run.
      for (std::uint32_t i = 0; i < length && x < width; ++i, ++x) {
        row[x] = noise ? rng.below(n) : value;
      }
    }
  }
  return v;
}

Values colour_scene(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  Rng rng{seed};
  Values v(std::size_t{width} * height);
  const double cx = width * 0.62, cy = height * 0.58;
  const double radius = (width < height ? width : height) * 0.22;
  // The divisors are at least 1, so a picture one pixel high or wide does not divide by zero.
  const std::uint32_t hs = height > 1 ? height - 1 : 1, ws = width > 1 ? width - 1 : 1;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint32_t r = 40 + 180 * y / hs;
      std::uint32_t g = 90 + 100 * x / ws;
      std::uint32_t b = 200 - 120 * y / hs;
      const double dx = x - cx, dy = y - cy;
      // Later tests overwrite earlier ones: stripes cover the disc, and the diagonal bands cover
      // both.
      if (dx * dx + dy * dy < radius * radius) r = 250, g = 200, b = 40;
      if (y < height / 4 && (x / 6) % 2 == 0) r = 30, g = 60 + (x % 50), b = 30;
      if (x + 2 * y > width + height && (x + y) % 11 < 3) r = 240, g = 240, b = 240;
      // No channel exceeds 250 before the noise adds at most 4, so the mask in rgb() never wraps a
      // bright value to a dark one.
      v[std::size_t{y} * width + x] = rgb(r + rng.below(5), g + rng.below(5), b + rng.below(5));
    }
  }
  return v;
}

Values grey_scene(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  Values v = colour_scene(width, height, seed);
  for (auto& c : v) {
    const std::uint32_t grey = ((c >> 16 & 255) + (c >> 8 & 255) + (c & 255)) / 3;
    c = rgb(grey, grey, grey);
  }
  return v;
}

Values few_colours(std::uint32_t width, std::uint32_t height, std::uint32_t n) {
  Values v(std::size_t{width} * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t i = (x / 8 + (y / 8) * 7) % n;
      // Each four-bit digit of i becomes one channel, and 17 spreads 0 to 15 over 0 to 255. Index
      // 199 is 0xC7, giving red 119, green 204 and blue 0. Twelve bits are used, so indices stay
      // distinct only up to 4096 colours.
      v[std::size_t{y} * width + x] = rgb((i & 15) * 17, (i >> 4 & 15) * 17, (i >> 8 & 15) * 17);
    }
  }
  return v;
}

std::uint8_t reference_luma(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
  static const WeightTables w;
  return static_cast<std::uint8_t>((w.red[red] + w.green[green] + w.blue[blue]) >> 8);
}

}  // namespace bench

// The grey loader on arbitrary files, checked against the colour loader: a
// grey pixel is the luma of the colour pixel, or its blue byte where the
// colour table is the grey ramp and the grey loader copies pixel values.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "bmpio/colour_load.h"
#include "bmpio/grey_load.h"
#include "bmpio/tables.h"
#include "fuzz/fuzz_common.h"

namespace {

// The luminance of a colour, from weight tables built here rather than the
// library's: i x 0.299, 0.587, 0.114 x 256 rounded to the nearest integer,
// summed and truncated by 8 bits.
struct Weights {
  std::uint16_t red[256], green[256], blue[256];
  Weights() {
    for (std::uint32_t i = 0; i < 256; ++i) {
      red[i] = static_cast<std::uint16_t>((i * 299 * 256 + 500) / 1000);
      green[i] = static_cast<std::uint16_t>((i * 587 * 256 + 500) / 1000);
      blue[i] = static_cast<std::uint16_t>((i * 114 * 256 + 500) / 1000);
    }
  }
};
std::uint8_t reference_luma(const std::uint8_t* bgr) {
  static const Weights w;
  return static_cast<std::uint8_t>((w.red[bgr[2]] + w.green[bgr[1]] + w.blue[bgr[0]]) >> 8);
}

std::int32_t other_than(std::int32_t v) { return v == INT32_MAX ? v - 1 : v + 1; }

// Whether the 8-bit table the loader reads (missing bytes read as 0) is the
// grey ramp.
bool has_ramp_table(const std::uint8_t* data, std::size_t size) {
  std::uint8_t table[1024] = {};
  if (size > 54) std::memcpy(table, data + 54, size - 54 < 1024 ? size - 54 : 1024);
  return std::memcmp(table, bmpio::GreyRamp, sizeof table) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = bmpfuzz::write_input(data, size);
  const bmpfuzz::ProbeResult p = bmpfuzz::probe_path(path);
  FUZZ_CHECK(bmpio::load_grey_image(nullptr, path.c_str(), p.height, p.width) == 0);

  std::uint8_t small[16];
  if (!p.accepted || p.width < 0 || p.height < 0) {
    bmpfuzz::fill_pattern(small, sizeof small, 1);
    FUZZ_CHECK(bmpio::load_grey_image(small, path.c_str(), p.height, p.width) == 0);
    FUZZ_CHECK(bmpio::load_grey_image(small, path.c_str(), 1, 1) == 0);
    FUZZ_CHECK(bmpfuzz::has_pattern(small, sizeof small, 1));
    return 0;
  }
  const std::uint64_t pixels = static_cast<std::uint64_t>(p.width) *
                               static_cast<std::uint64_t>(p.height);
  if (pixels > bmpfuzz::kLoaderPixelLimit) return 0;
  const std::size_t n = static_cast<std::size_t>(pixels);

  std::unique_ptr<std::uint8_t[]> grey(new (std::nothrow) std::uint8_t[n ? n : 1]);
  std::unique_ptr<std::uint8_t[]> again(new (std::nothrow) std::uint8_t[n ? n : 1]);
  std::unique_ptr<std::uint8_t[]> rgb(new (std::nothrow) std::uint8_t[n ? 3 * n : 1]);
  FUZZ_CHECK(grey && again && rgb);

  bmpfuzz::fill_pattern(grey.get(), n, 1);
  FUZZ_CHECK(bmpio::load_grey_image(grey.get(), path.c_str(), other_than(p.height), p.width) == 0);
  FUZZ_CHECK(bmpio::load_grey_image(grey.get(), path.c_str(), p.height, other_than(p.width)) == 0);
  FUZZ_CHECK(bmpfuzz::has_pattern(grey.get(), n, 1));

  FUZZ_CHECK(bmpio::load_grey_image(grey.get(), path.c_str(), p.height, p.width) == 1);

  // Every byte written, nothing taken from earlier state.
  bmpfuzz::fill_pattern(again.get(), n, 2);
  FUZZ_CHECK(bmpio::load_grey_image(again.get(), path.c_str(), p.height, p.width) == 1);
  FUZZ_CHECK(std::memcmp(grey.get(), again.get(), n) == 0);

  // The two loaders agree pixel for pixel.
  FUZZ_CHECK(bmpio::load_rgb_image(rgb.get(), path.c_str(), p.height, p.width) == 1);
  const bool copies = p.bit_count == 8 && has_ramp_table(data, size);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* c = rgb.get() + 3 * i;
    const std::uint8_t want = copies ? c[0] : reference_luma(c);
    if (grey[i] != want) {
      std::fprintf(stderr, "pixel %zu: grey %u, colour (%u, %u, %u)\n", i, grey[i], c[0],
                   c[1], c[2]);
      FUZZ_CHECK(grey[i] == want);
    }
  }
  return 0;
}

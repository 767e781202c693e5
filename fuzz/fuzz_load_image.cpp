// The load dispatcher on arbitrary files: the grey-or-colour decision and
// the image it fills must be those of the loaders it chooses between.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "bmpio/colour_load.h"
#include "bmpio/dispatch.h"
#include "bmpio/grey_load.h"
#include "bmpio/image.h"
#include "fuzz/fuzz_common.h"

namespace {

// Whether the colour table the dispatcher reads (missing bytes read as 0)
// holds only greys; the fourth byte of an entry does not count.
bool has_grey_table(const std::uint8_t* data, std::size_t size, std::uint32_t bit_count) {
  const std::size_t entries = std::size_t{1} << bit_count;
  for (std::size_t i = 0; i < entries; ++i) {
    std::uint8_t e[3] = {};
    for (std::size_t k = 0; k < 3; ++k) {
      const std::size_t at = 54 + 4 * i + k;
      if (at < size) e[k] = data[at];
    }
    if (e[0] != e[1] || e[1] != e[2]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = bmpfuzz::write_input(data, size);
  const bmpfuzz::ProbeResult p = bmpfuzz::probe_path(path);

  std::uint8_t small_grey[16];
  std::uint8_t small_rgb[48];
  if (!p.accepted || p.width < 0 || p.height < 0) {
    bmpfuzz::fill_pattern(small_grey, sizeof small_grey, 1);
    bmpfuzz::fill_pattern(small_rgb, sizeof small_rgb, 2);
    FUZZ_CHECK(bmpio::load_image(small_grey, small_rgb, path.c_str(), p.height, p.width,
                                 p.bit_count) == 0);
    FUZZ_CHECK(bmpfuzz::has_pattern(small_grey, sizeof small_grey, 1));
    FUZZ_CHECK(bmpfuzz::has_pattern(small_rgb, sizeof small_rgb, 2));
    return 0;
  }
  const std::uint64_t pixels = static_cast<std::uint64_t>(p.width) *
                               static_cast<std::uint64_t>(p.height);
  if (pixels > bmpfuzz::kLoaderPixelLimit) return 0;
  const std::size_t n = static_cast<std::size_t>(pixels);

  std::unique_ptr<std::uint8_t[]> grey(new (std::nothrow) std::uint8_t[n ? n : 1]);
  std::unique_ptr<std::uint8_t[]> rgb(new (std::nothrow) std::uint8_t[n ? 3 * n : 1]);
  std::unique_ptr<std::uint8_t[]> want(new (std::nothrow) std::uint8_t[n ? 3 * n : 1]);
  FUZZ_CHECK(grey && rgb && want);
  bmpfuzz::fill_pattern(grey.get(), n, 1);
  bmpfuzz::fill_pattern(rgb.get(), 3 * n, 2);

  const int channels =
      bmpio::load_image(grey.get(), rgb.get(), path.c_str(), p.height, p.width, p.bit_count);

  // The same bytes judged from memory: the same choice and the same pixels.
  if (n != 0) {
    const bmpio::ImageResult r = bmpio::read_image({data, size}, bmpio::LoadAs::as_judged);
    FUZZ_CHECK(r.status == bmpio::ImageStatus::ok);
    FUZZ_CHECK(static_cast<int>(r.image.channels()) == channels);
    FUZZ_CHECK(r.image.byte_count() == n * r.image.channels());
    FUZZ_CHECK(std::memcmp(r.image.pixels, channels == 1 ? grey.get() : rgb.get(),
                           r.image.byte_count()) == 0);
  }

  if (p.bit_count <= 8) {
    // Paletted: decided by the table alone, decoded once, into one image.
    if (has_grey_table(data, size, p.bit_count)) {
      FUZZ_CHECK(channels == 1);
      FUZZ_CHECK(bmpio::load_grey_image(want.get(), path.c_str(), p.height, p.width) == 1);
      FUZZ_CHECK(std::memcmp(grey.get(), want.get(), n) == 0);
      FUZZ_CHECK(bmpfuzz::has_pattern(rgb.get(), 3 * n, 2));
    } else {
      FUZZ_CHECK(channels == 3);
      FUZZ_CHECK(bmpio::load_rgb_image(want.get(), path.c_str(), p.height, p.width) == 1);
      FUZZ_CHECK(std::memcmp(rgb.get(), want.get(), 3 * n) == 0);
      FUZZ_CHECK(bmpfuzz::has_pattern(grey.get(), n, 1));
    }
    return 0;
  }

  // No table: decoded as colour, then judged by its pixels.
  FUZZ_CHECK(bmpio::load_rgb_image(want.get(), path.c_str(), p.height, p.width) == 1);
  FUZZ_CHECK(std::memcmp(rgb.get(), want.get(), 3 * n) == 0);
  bool all_grey = true;
  for (std::size_t i = 0; i < n && all_grey; ++i) {
    const std::uint8_t* c = want.get() + 3 * i;
    all_grey = c[0] == c[1] && c[1] == c[2];
  }
  if (all_grey) {
    FUZZ_CHECK(channels == 1);
    for (std::size_t i = 0; i < n; ++i) FUZZ_CHECK(grey[i] == want[3 * i]);
  } else {
    FUZZ_CHECK(channels == 3);
    FUZZ_CHECK(bmpfuzz::has_pattern(grey.get(), n, 1));
  }
  return 0;
}

// The colour loader on arbitrary files, loaded by path with the probe's size.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "bmpio/colour_load.h"
#include "bmpio/image.h"
#include "fuzz/fuzz_common.h"

namespace {

std::int32_t other_than(std::int32_t v) { return v == INT32_MAX ? v - 1 : v + 1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = bmpfuzz::write_input(data, size);
  const bmpfuzz::ProbeResult p = bmpfuzz::probe_path(path);
  FUZZ_CHECK(bmpio::load_rgb_image(nullptr, path.c_str(), p.height, p.width) == 0);

  std::uint8_t small[48];
  if (!p.accepted || p.width < 0 || p.height < 0) {
    // Refused headers and sizes no storage can hold: 0, storage untouched.
    bmpfuzz::fill_pattern(small, sizeof small, 1);
    FUZZ_CHECK(bmpio::load_rgb_image(small, path.c_str(), p.height, p.width) == 0);
    FUZZ_CHECK(bmpio::load_rgb_image(small, path.c_str(), 1, 1) == 0);
    FUZZ_CHECK(bmpfuzz::has_pattern(small, sizeof small, 1));
    return 0;
  }
  const std::uint64_t pixels = static_cast<std::uint64_t>(p.width) *
                               static_cast<std::uint64_t>(p.height);
  if (pixels > bmpfuzz::kLoaderPixelLimit) return 0;
  const std::size_t bytes = static_cast<std::size_t>(pixels) * 3;

  // Exactly the storage the caller sizes, so a write beyond it is caught.
  std::unique_ptr<std::uint8_t[]> rgb(new (std::nothrow) std::uint8_t[bytes ? bytes : 1]);
  std::unique_ptr<std::uint8_t[]> again(new (std::nothrow) std::uint8_t[bytes ? bytes : 1]);
  FUZZ_CHECK(rgb && again);

  // A size other than the file's is refused before anything is written.
  bmpfuzz::fill_pattern(rgb.get(), bytes, 1);
  FUZZ_CHECK(bmpio::load_rgb_image(rgb.get(), path.c_str(), other_than(p.height), p.width) == 0);
  FUZZ_CHECK(bmpio::load_rgb_image(rgb.get(), path.c_str(), p.height, other_than(p.width)) == 0);
  FUZZ_CHECK(bmpfuzz::has_pattern(rgb.get(), bytes, 1));

  FUZZ_CHECK(bmpio::load_rgb_image(rgb.get(), path.c_str(), p.height, p.width) == 1);

  // Loading again into differently filled storage gives the same bytes:
  // every byte is written and nothing depends on state left from before.
  bmpfuzz::fill_pattern(again.get(), bytes, 2);
  FUZZ_CHECK(bmpio::load_rgb_image(again.get(), path.c_str(), p.height, p.width) == 1);
  FUZZ_CHECK(std::memcmp(rgb.get(), again.get(), bytes) == 0);

  // The same bytes loaded from memory give the same image.
  const bmpio::ImageResult r = bmpio::read_image({data, size}, bmpio::LoadAs::colour);
  if (bytes == 0) {
    FUZZ_CHECK(r.status == bmpio::ImageStatus::zero_side);
  } else {
    FUZZ_CHECK(r.status == bmpio::ImageStatus::ok);
    FUZZ_CHECK(r.image.format == bmpio::PixelFormat::bgr);
    FUZZ_CHECK(r.image.byte_count() == bytes);
    FUZZ_CHECK(std::memcmp(r.image.pixels, rgb.get(), bytes) == 0);
  }
  return 0;
}

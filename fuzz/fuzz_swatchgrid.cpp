// The whole swatchgrid program, in-process, on an arbitrary input file.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bmpio/colour_load.h"
#include "fuzz/fuzz_common.h"
#include "swatchgrid/entry.h"

namespace {

// The number of distinct colours of the image the colour loader produces,
// counted up to 257.
std::size_t count_colours(const std::string& path, std::int32_t height, std::int32_t width) {
  const std::size_t n = static_cast<std::size_t>(height) * static_cast<std::size_t>(width);
  std::unique_ptr<std::uint8_t[]> rgb(new (std::nothrow) std::uint8_t[3 * n]);
  FUZZ_CHECK(rgb != nullptr);
  FUZZ_CHECK(bmpio::load_rgb_image(rgb.get(), path.c_str(), height, width) == 1);
  std::vector<std::uint32_t> colours(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* c = rgb.get() + 3 * i;
    colours[i] = c[0] | (c[1] << 8) | (static_cast<std::uint32_t>(c[2]) << 16);
  }
  std::sort(colours.begin(), colours.end());
  return static_cast<std::size_t>(std::unique(colours.begin(), colours.end()) - colours.begin());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = bmpfuzz::write_input(data, size, "in.bmp");
  const std::string output = bmpfuzz::work_dir() + "/in Palette.bmp";
  bmpfuzz::remove_file(output);
  const bmpfuzz::ProbeResult p = bmpfuzz::probe_path(input);

  // The pixel buffer the program will ask for; large images are skipped so
  // that a run stays short (sizes no buffer can hold still run: they fail
  // before any work).
  const bool positive = p.width > 0 && p.height > 0;
  const std::uint64_t pixels = positive ? static_cast<std::uint64_t>(p.width) *
                                              static_cast<std::uint64_t>(p.height)
                                        : 0;
  const bool too_large = pixels * 3 > UINT32_MAX;
  if (p.accepted && positive && !too_large && pixels > bmpfuzz::kProgramPixelLimit) return 0;

  std::vector<std::string> args = {"swatchgrid", input};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int status = swatchgrid::run_swatchgrid(2, argv.data());

  if (!p.accepted) {
    FUZZ_CHECK(status == swatchgrid::kStatusInput);
  } else if (!positive || too_large) {
    FUZZ_CHECK(status == swatchgrid::kStatusSize);
  } else {
    FUZZ_CHECK(status == swatchgrid::kStatusCharted);
  }
  if (status != swatchgrid::kStatusCharted) {
    FUZZ_CHECK(!bmpfuzz::file_exists(output));
    return 0;
  }

  // The chart is a canonical 256 x 256 file of the depth its palette needs.
  const bmpfuzz::ProbeResult chart = bmpfuzz::probe_path(output);
  const std::size_t colours = count_colours(input, p.height, p.width);
  const std::uint32_t depth = colours <= 2 ? 1 : colours <= 16 ? 4 : 8;
  FUZZ_CHECK(chart.bit_count == depth);
  bmpfuzz::check_written_bmp(output, 256, 256, depth);
  bmpfuzz::remove_file(output);
  return 0;
}

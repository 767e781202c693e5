// The whole specplot program, in-process, on an arbitrary input file.
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bmpio/dispatch.h"
#include "fuzz/fuzz_common.h"
#include "specplot/entry.h"
#include "specplot/sizing.h"

namespace {

constexpr std::uint32_t kMaxSide = specplot::kMaxSpectrumSide;

std::uint64_t next_power_of_two(std::uint64_t v) {
  std::uint64_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

// Grey (1) or colour (3), as the load dispatcher decides for this file.
int channels_of(const std::string& path, const bmpfuzz::ProbeResult& p) {
  const std::size_t n = static_cast<std::size_t>(p.height) * static_cast<std::size_t>(p.width);
  std::unique_ptr<std::uint8_t[]> grey(new (std::nothrow) std::uint8_t[n]);
  std::unique_ptr<std::uint8_t[]> rgb(new (std::nothrow) std::uint8_t[3 * n]);
  FUZZ_CHECK(grey && rgb);
  return bmpio::load_image(grey.get(), rgb.get(), path.c_str(), p.height, p.width, p.bit_count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = bmpfuzz::write_input(data, size, "in.bmp");
  const std::string output = bmpfuzz::work_dir() + "/in Frequency.bmp";
  bmpfuzz::remove_file(output);
  const bmpfuzz::ProbeResult p = bmpfuzz::probe_path(input);

  // Sides are taken as unsigned, so a negative height counts as a huge one.
  const std::uint32_t h = static_cast<std::uint32_t>(p.height);
  const std::uint32_t w = static_cast<std::uint32_t>(p.width);
  const bool sized = h >= 1 && h <= kMaxSide && w >= 1 && w <= kMaxSide;
  const std::uint64_t area = sized ? next_power_of_two(h) * next_power_of_two(w) : 0;
  // Large canvases are skipped so that a run stays short; sides that get no
  // plan still run, since they fail before any work.
  if (p.accepted && sized && area > bmpfuzz::kProgramPixelLimit) return 0;

  std::vector<std::string> args = {"specplot", input};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int status = specplot::run_specplot(2, argv.data());

  if (!p.accepted) {
    FUZZ_CHECK(status == specplot::kStatusInput);
  } else if (!sized) {
    FUZZ_CHECK(status == specplot::kStatusSize);
  } else {
    FUZZ_CHECK(status == specplot::kStatusDone);
  }
  if (status != specplot::kStatusDone) {
    FUZZ_CHECK(!bmpfuzz::file_exists(output));
    return 0;
  }

  // The spectrum has the canvas size: 8-bit for a grey picture, 24-bit for
  // a colour one.
  const int channels = channels_of(input, p);
  FUZZ_CHECK(channels == 1 || channels == 3);
  bmpfuzz::check_written_bmp(output, static_cast<std::int32_t>(next_power_of_two(w)),
                             static_cast<std::int32_t>(next_power_of_two(h)),
                             channels == 1 ? 8 : 24);
  bmpfuzz::remove_file(output);
  return 0;
}

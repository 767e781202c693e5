// Shared pieces of the benchmarks: the scratch folder for generated files,
// the loud failure of a verification, generated pictures and an independent
// luminance for checking grey loads.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "samples.h"

namespace bench {

using bmptest::Bytes;
using Values = std::vector<std::uint32_t>;

// A folder for the generated inputs and the programs' outputs, created on
// first use and removed with its contents at exit (and by fail()).
const std::filesystem::path& scratch_dir();
// scratch_dir() / name, as a string for the library's C paths.
std::string scratch_path(const std::string& name);
// Writes bytes to scratch_path(name), failing loudly if it cannot.
std::string write_scratch(const std::string& name, const Bytes& bytes);

// A verification failed: prints what, removes the scratch folder and aborts.
[[noreturn]] void fail(const std::string& what);
inline void check(bool ok, const std::string& what) {
  if (!ok) fail(what);
}
// The file at path exists and our probe accepts it with this size and depth.
void check_probed(const std::string& path, std::int32_t height, std::int32_t width,
                  std::uint32_t bit_count);

using bmptest::Rng;

// Palette indices below 2^bits: rings and bands with one pixel in eight
// random, so packed bytes vary in every field.
Values index_noise(std::uint32_t width, std::uint32_t height, unsigned bits, std::uint32_t seed);
// Palette indices in runs of 1 to 40 equal pixels, with stretches of noise:
// both encoded and absolute runs when run-length encoded.
Values index_runs(std::uint32_t width, std::uint32_t height, unsigned bits, std::uint32_t seed);
// 0xRRGGBB colours: gradients, a disc, stripes and noise; hundreds of
// thousands of distinct colours on a large picture.
Values colour_scene(std::uint32_t width, std::uint32_t height, std::uint32_t seed);
// The same scene with every colour made grey (r = g = b).
Values grey_scene(std::uint32_t width, std::uint32_t height, std::uint32_t seed);
// 0xRRGGBB colours from a fixed set of exactly n (n <= 4096), in blocks.
Values few_colours(std::uint32_t width, std::uint32_t height, std::uint32_t n);

using bmptest::colourful_table;

// The grey level of a colour, from weight tables computed here in double
// precision (i x 0.299, 0.587, 0.114 times 256, rounded), not the library's.
std::uint8_t reference_luma(std::uint8_t blue, std::uint8_t green, std::uint8_t red);

}  // namespace bench

// The folder that the batch-recipe test runs the documented recipes over, and
// the check of what the recipes left in it.
//
//   batch_fixture make DIR    writes the inputs below DIR (a fresh folder)
//   batch_fixture check DIR   exits 0 when DIR holds exactly the inputs and one
//                             palette chart and one spectrum per good input,
//                             each accepted by the header probe with the
//                             expected size and depth; else lists what differs
//
// More inputs than the recipes run at once, so a recipe that stops at the
// first exit status 255 leaves outputs missing; names with blanks, a second
// '.' and a subfolder; and one file that is no BMP, which both programs refuse
// without stopping the rest.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "bmpio/probe.h"

namespace {

namespace fs = std::filesystem;
using bmptest::Bytes;

struct Input {
  const char* name;  // relative to the folder, without ".bmp"
  Bytes bytes;
  std::uint32_t canvas_width;   // of the spectrum: the sides' next powers of two
  std::uint32_t canvas_height;
  std::uint32_t spectrum_bits;  // 8 for a grey picture, 24 for a colour one
};

// width x height values from a small formula, so every file differs.
std::vector<std::uint32_t> values(std::uint32_t width, std::uint32_t height,
                                  std::uint32_t modulus, std::uint32_t seed) {
  std::vector<std::uint32_t> v(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < v.size(); ++i) {
    v[i] = static_cast<std::uint32_t>((i * 7 + seed + i / width * 3) % modulus);
  }
  return v;
}

// 24-bit pixels 0xRRGGBB of a smooth colour ramp: many distinct colours.
std::vector<std::uint32_t> ramp(std::uint32_t width, std::uint32_t height,
                                std::uint32_t seed) {
  std::vector<std::uint32_t> v;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      v.push_back(((x * 6 + seed) & 0xFF) << 16 | ((y * 8) & 0xFF) << 8 |
                  ((x * y + seed) & 0xFF));
    }
  }
  return v;
}

std::vector<Input> inputs() {
  const Bytes four_colours = bmptest::colour_table(
      {{{0, 0, 0, 0}}, {{0, 0, 200, 0}}, {{0, 180, 0, 0}}, {{220, 0, 0, 0}}});
  Bytes sixteen_colours = four_colours;
  sixteen_colours.resize(64, 90);
  // RLE8: each row an encoded run of 4, then end of line; end of bitmap.
  const Bytes rle8 = {4, 10, 0, 0, 4, 200, 0, 0, 0, 1};
  // RLE4: an encoded run of alternating nibbles per row.
  const Bytes rle4 = {4, 0x12, 0, 0, 4, 0x23, 0, 0, 0, 1};

  std::vector<Input> list;
  list.push_back({"two colours", bmptest::make_bmp(1, 8, 8, values(8, 8, 2, 0)), 8, 8, 8});
  list.push_back({"two bits", bmptest::make_bmp(2, 17, 1, values(17, 1, 4, 1)), 32, 1, 8});
  list.push_back({"set 2/four", bmptest::make_bmp(4, 5, 3, values(5, 3, 4, 2), sixteen_colours), 8, 4, 24});
  list.push_back({"scan.old", bmptest::make_bmp(8, 20, 10, values(20, 10, 200, 3)), 32, 16, 8});
  list.push_back({"rle8", bmptest::make_rle_bmp(8, 4, 2, rle8), 4, 2, 8});
  list.push_back({"rle4", bmptest::make_rle_bmp(4, 4, 2, rle4, sixteen_colours), 4, 2, 24});
  list.push_back({"grey16", bmptest::make_bmp(16, 3, 3, {0x0000, 0x4210, 0x7FFF, 0x0000, 0x4210,
                                                        0x7FFF, 0x0000, 0x4210, 0x7FFF}), 4, 4, 8});
  list.push_back({"colour32", bmptest::make_bmp(32, 7, 5, ramp(7, 5, 9)), 8, 8, 24});
  list.push_back({"photo 1", bmptest::make_bmp(24, 40, 30, ramp(40, 30, 0)), 64, 32, 24});
  list.push_back({"photo 2", bmptest::make_bmp(24, 33, 17, ramp(33, 17, 40)), 64, 32, 24});
  list.push_back({"photo 3", bmptest::make_bmp(24, 16, 16, ramp(16, 16, 80)), 16, 16, 24});
  list.push_back({"set 2/photo 4", bmptest::make_bmp(24, 9, 12, ramp(9, 12, 120)), 16, 16, 24});
  list.push_back({"set 2/photo 5", bmptest::make_bmp(24, 1, 1, ramp(1, 1, 160)), 1, 1, 24});
  return list;
}

constexpr const char* kNotABmp = "notes.bmp";

int make(const fs::path& dir) {
  fs::create_directories(dir / "set 2");
  for (const Input& input : inputs()) {
    if (!bmptest::write_file(dir / (std::string(input.name) + ".bmp"), input.bytes)) {
      std::fprintf(stderr, "cannot write %s.bmp\n", input.name);
      return 1;
    }
  }
  const std::string text = "not an image\n";
  return bmptest::write_file(dir / kNotABmp, Bytes(text.begin(), text.end())) ? 0 : 1;
}

// Probes path and compares with the expected size and depth (any of bits).
bool probe_matches(const fs::path& path, std::uint32_t width, std::uint32_t height,
                   std::initializer_list<std::uint32_t> bits) {
  std::int32_t h = 0;
  std::int32_t w = 0;
  std::uint32_t b = 0;
  if (!bmpio::probe_bmp_file(path.c_str(), &h, &w, &b)) {
    std::fprintf(stderr, "refused by the probe: %s\n", path.c_str());
    return false;
  }
  bool depth_ok = false;
  std::string wanted_bits;
  for (std::uint32_t want : bits) {
    depth_ok = depth_ok || b == want;
    wanted_bits += (wanted_bits.empty() ? "" : " or ") + std::to_string(want);
  }
  if (w != static_cast<std::int32_t>(width) || h != static_cast<std::int32_t>(height) || !depth_ok) {
    std::fprintf(stderr, "%s: have %d x %d at %u bits, want %u x %u at %s bits\n", path.c_str(),
                 w, h, b, width, height, wanted_bits.c_str());
    return false;
  }
  return true;
}

int check(const fs::path& dir) {
  std::set<std::string> want = {kNotABmp};
  for (const Input& input : inputs()) {
    want.insert(std::string(input.name) + ".bmp");
    want.insert(std::string(input.name) + " Palette.bmp");
    want.insert(std::string(input.name) + " Frequency.bmp");
  }
  std::set<std::string> have;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) have.insert(entry.path().lexically_relative(dir).string());
  }

  bool ok = true;
  for (const std::string& name : want) {
    if (!have.count(name)) {
      std::fprintf(stderr, "missing: %s\n", name.c_str());
      ok = false;
    }
  }
  for (const std::string& name : have) {
    if (!want.count(name)) {
      std::fprintf(stderr, "unexpected: %s\n", name.c_str());
      ok = false;
    }
  }
  if (!ok) return 1;

  for (const Input& input : inputs()) {
    const std::string base = std::string(input.name);
    ok = probe_matches(dir / (base + " Palette.bmp"), 256, 256, {1, 4, 8}) && ok;
    ok = probe_matches(dir / (base + " Frequency.bmp"), input.canvas_width,
                       input.canvas_height, {input.spectrum_bits}) && ok;
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: batch_fixture make|check DIR\n");
    return 2;
  }
  const std::string mode = argv[1];
  if (mode == "make") return make(argv[2]);
  if (mode == "check") return check(argv[2]);
  std::fprintf(stderr, "unknown mode %s\n", argv[1]);
  return 2;
}

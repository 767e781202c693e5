// Writes the project's generated sample images.
//   samplegen DIR            every sample of the set into DIR
//   samplegen --bundled FILE the bundled picture into FILE
//   samplegen --wide DIR     a file of each layout class of the wider family
//                            the repair reads into DIR
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "samples.h"
#include "wide_bmp.h"

namespace {

using bmptest::WideBmp;
using bmptest::wide_layout;

struct WideClass {
  const char* name;
  WideBmp layout;
  std::uint32_t entries;  // the pixels' indices stay below it (paletted)
};

WideBmp short_table(WideBmp s, std::uint32_t entries) {
  s.table_entries = static_cast<std::int32_t>(entries);
  s.colours_used = entries;
  return s;
}

WideBmp top_down(WideBmp s) {
  s.top_down = true;
  return s;
}

// One file of each class the conversion advice tells apart.
std::vector<bmptest::Sample> wide_samples() {
  const WideClass classes[] = {
      {"v5-32-alpha", wide_layout(124, 32, 3, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), 0},
      {"v4-24", wide_layout(108, 24, 0), 0},
      {"os2v1-8", wide_layout(12, 8, 0), 256},
      {"os2v2-64-8", short_table(wide_layout(64, 8, 0), 252), 252},
      {"os2v2-16-24", wide_layout(16, 24, 0), 0},
      {"bf16-4444", wide_layout(124, 16, 3, 0x0F00, 0x00F0, 0x000F, 0xF000), 0},
      {"bf16-231", wide_layout(40, 16, 3, 0x30, 0x0E, 0x01), 0},
      {"bf16-565", wide_layout(40, 16, 3, 0xF800, 0x07E0, 0x001F), 0},
      {"bf32-101010", wide_layout(56, 32, 3, 0x3FF00000, 0x000FFC00, 0x000003FF), 0},
      {"bf32-alpha6", wide_layout(40, 32, 6, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), 0},
      {"rle4-short", short_table(wide_layout(40, 4, 2), 12), 12},
      {"rle8-top-down", top_down(wide_layout(40, 8, 1)), 256},
      {"short-8", short_table(wide_layout(40, 8, 0), 40), 40},
  };
  constexpr std::uint32_t kWidth = 29;
  constexpr std::uint32_t kHeight = 17;
  std::vector<bmptest::Sample> out;
  std::uint32_t seed = 1;
  for (const WideClass& c : classes) {
    bmptest::Rng rng{seed++ * 2654435761u};
    std::vector<std::uint32_t> values(std::size_t{kWidth} * kHeight);
    for (std::size_t i = 0; i < values.size(); ++i) {
      const std::uint32_t r = rng.next();
      if (c.entries != 0) {
        // Runs of one index, as a run-length stream holds them.
        values[i] = (i / 3 * 7 + r % 2) % c.entries;
      } else if (c.layout.bit_count == 16) {
        values[i] = r & 0xFFFF;
      } else if (c.layout.bit_count == 24) {
        values[i] = r & 0xFFFFFF;
      } else {
        values[i] = r;
      }
    }
    const bmptest::Bytes table =
        c.entries != 0 ? bmptest::colourful_table(1u << c.layout.bit_count, seed) : bmptest::Bytes{};
    out.push_back({std::string(c.name) + ".bmp",
                   bmptest::make_wide_bmp(c.layout, kWidth, kHeight, values, table)});
  }
  return out;
}

int write_all(const std::filesystem::path& dir, const std::vector<bmptest::Sample>& samples) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  for (const auto& sample : samples) {
    if (!bmptest::write_file(dir / sample.name, sample.bytes)) {
      std::fprintf(stderr, "samplegen: cannot write %s\n", (dir / sample.name).c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--bundled") == 0) {
    return bmptest::write_file(argv[2], bmptest::bundled_sample()) ? 0 : 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "--wide") == 0) return write_all(argv[2], wide_samples());
  if (argc != 2) {
    std::fprintf(stderr, "usage: samplegen DIR | samplegen --bundled FILE | samplegen --wide DIR\n");
    return 2;
  }
  return write_all(argv[1], bmptest::sample_set());
}

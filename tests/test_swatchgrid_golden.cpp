// Whole-file checks of swatchgrid's output on the generated samples.
//
// The manifest tests/golden/swatchgrid.txt holds one line per sample: the
// status, CRC-32 and size of "NAME Palette.bmp" and its colour-table entries
// 0 and 1. A chart's pixels depend only on its depth, so when a line's
// checksum changes, its entries show whether the palette did.
// After a deliberate change of output, regenerate it with
//   BMPIO_UPDATE_GOLDEN=1 build/bin/test_swatchgrid_golden
// and review the diff.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "bmp_builder.h"
#include "bmpio/image.h"
#include "bmpio/probe.h"
#include "golden.h"
#include "samples.h"
#include "swatchgrid/entry.h"
#include "swatchgrid/palette.h"

namespace {

const std::filesystem::path kManifest =
    std::filesystem::path(BMPIO_SOURCE_DIR) / "tests" / "golden" / "swatchgrid.txt";

TEST(SwatchgridGolden, EverySampleMatchesTheManifest) {
  const auto have = bmptest::run_golden(swatchgrid::run_swatchgrid, " Palette.bmp",
                                        bmptest::kFirstPaletteEntries);
  const std::string report =
      bmptest::check_golden(kManifest, bmptest::kFirstPaletteEntries, have);
  EXPECT_TRUE(report.empty()) << report;
}

// The same charts made in memory from the same bytes: palette_of_bytes and
// encode_chart give the manifest's bytes and the program's statuses.
TEST(SwatchgridGolden, ChartsEncodedInMemoryMatchTheManifest) {
  const auto have = bmptest::encode_golden(
      swatchgrid::kStatusCharted, bmptest::kFirstPaletteEntries,
      [](const bmptest::Bytes& b) { return swatchgrid::palette_of_bytes(b); },
      [](const swatchgrid::PaletteResult& r) { return swatchgrid::chart_file_size(r.palette); },
      [](const swatchgrid::PaletteResult& r, std::span<std::uint8_t> out) {
        return swatchgrid::encode_chart(r.palette, out);
      });
  const std::string report =
      bmptest::compare_golden(kManifest, bmptest::kFirstPaletteEntries, have);
  EXPECT_TRUE(report.empty()) << report;
}

// Every chart written is a 256 x 256 file of 1, 4 or 8 bits that our own
// probe accepts, with the size its depth gives.
TEST(SwatchgridGolden, EveryChartPassesTheProbe) {
  bmptest::TempDir dir;
  dir.enter();
  int charted = 0;
  for (const auto& sample : bmptest::sample_set()) {
    SCOPED_TRACE(sample.name);
    ASSERT_TRUE(bmptest::write_file(sample.name, sample.bytes));
    const int status = bmptest::run_program(swatchgrid::run_swatchgrid, {sample.name}, "swatchgrid");
    const std::string out = sample.name.substr(0, sample.name.rfind('.')) + " Palette.bmp";
    if (status != swatchgrid::kStatusCharted) {
      EXPECT_FALSE(std::filesystem::exists(out));
      continue;
    }
    ++charted;
    std::int32_t width = 0, height = 0;
    std::uint32_t bits = 0;
    ASSERT_EQ(bmpio::probe_bmp_file(out.c_str(), &height, &width, &bits), 1);
    EXPECT_EQ(width, 256);
    EXPECT_EQ(height, 256);
    const std::uintmax_t size = std::filesystem::file_size(out);
    switch (bits) {
      case 1: EXPECT_EQ(size, 8254u); break;
      case 4: EXPECT_EQ(size, 32886u); break;
      case 8: EXPECT_EQ(size, 66614u); break;
      default: ADD_FAILURE() << "bit count " << bits;
    }
    std::filesystem::remove(out);
  }
  EXPECT_GT(charted, 0);
}

}  // namespace

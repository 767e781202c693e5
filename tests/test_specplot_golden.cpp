// Whole-file checksums of specplot's output for every generated sample,
// against tests/golden/specplot.txt, with the first pixel-data bytes of each
// as its sentinel. After a deliberate change of output,
// regenerate the manifest with
//   BMPIO_UPDATE_GOLDEN=1 build/bin/test_specplot_golden
// and review the diff line by line.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "bmpio/image.h"
#include "golden.h"
#include "samples.h"
#include "specplot/entry.h"
#include "specplot/pipeline.h"

namespace {

TEST(SpecplotGolden, EverySampleMatchesTheManifest) {
  const auto have =
      bmptest::run_golden(specplot::run_specplot, " Frequency.bmp", bmptest::kFirstPixelBytes);
  ASSERT_FALSE(have.empty());
  EXPECT_EQ(bmptest::check_golden(BMPIO_SOURCE_DIR "/tests/golden/specplot.txt",
                                  bmptest::kFirstPixelBytes, have),
            "");
}

// The same spectra made in memory from the same bytes: spectrum_of_bytes and
// encode_spectrum give the manifest's bytes and the program's statuses.
TEST(SpecplotGolden, SpectraEncodedInMemoryMatchTheManifest) {
  const auto have = bmptest::encode_golden(
      specplot::kStatusDone, bmptest::kFirstPixelBytes,
      [](const bmptest::Bytes& b) { return specplot::spectrum_of_bytes(b); },
      [](const bmpio::ImageResult& r) { return specplot::spectrum_file_size(r.image); },
      [](const bmpio::ImageResult& r, std::span<std::uint8_t> out) {
        return specplot::encode_spectrum(r.image, out);
      });
  EXPECT_EQ(bmptest::compare_golden(BMPIO_SOURCE_DIR "/tests/golden/specplot.txt",
                                    bmptest::kFirstPixelBytes, have),
            "");
}

}  // namespace

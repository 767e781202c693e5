// Whole-file checksums of specplot's output for every generated sample,
// against tests/golden/specplot.txt, with the first pixel-data bytes of each
// as its sentinel. After a deliberate change of output,
// regenerate the manifest with
//   BMPIO_UPDATE_GOLDEN=1 build/bin/test_specplot_golden
// and review the diff line by line.
#include <gtest/gtest.h>

#include <string>

#include "golden.h"
#include "specplot/entry.h"

namespace {

TEST(SpecplotGolden, EverySampleMatchesTheManifest) {
  const auto have =
      bmptest::run_golden(specplot::run_specplot, " Frequency.bmp", bmptest::kFirstPixelBytes);
  ASSERT_FALSE(have.empty());
  EXPECT_EQ(bmptest::check_golden(BMPIO_SOURCE_DIR "/tests/golden/specplot.txt",
                                  bmptest::kFirstPixelBytes, have),
            "");
}

}  // namespace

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
  std::map<std::string, bmptest::GoldenLine> have;
  for (const auto& sample : bmptest::sample_set()) {
    SCOPED_TRACE(sample.name);
    const bmpio::ImageResult r = specplot::spectrum_of_bytes(sample.bytes);
    if (!r) {
      have[sample.name] =
          bmptest::golden_line(bmpio::failure_status(r.status), nullptr, bmptest::kFirstPixelBytes);
      continue;
    }
    const std::uint64_t size = specplot::spectrum_file_size(r.image);
    bmptest::Bytes file(size + 1, 0xEE);
    EXPECT_EQ(specplot::encode_spectrum(r.image, file), size);
    EXPECT_EQ(file.back(), 0xEE) << "written past the spectrum file";
    file.pop_back();
    EXPECT_EQ(specplot::encode_spectrum(r.image, {file.data(), file.size() - 1}), 0u)
        << "a buffer one byte short";
    have[sample.name] = bmptest::golden_line(specplot::kStatusDone, &file, bmptest::kFirstPixelBytes);
  }
  EXPECT_EQ(bmptest::compare_golden(BMPIO_SOURCE_DIR "/tests/golden/specplot.txt",
                                    bmptest::kFirstPixelBytes, have),
            "");
}

}  // namespace

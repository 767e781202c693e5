#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "bmpio/io.h"
#include "bmpio/naming.h"
#include "bmpio/probe.h"
#include "bmpio/tables.h"
#include "bmpio/writer.h"

namespace {

using bmptest::Bytes;
namespace fs = std::filesystem;

// The name every test writes to, inside the entered TempDir.
const char* const kOutput = "out Palette.bmp";

void name_output() { ASSERT_EQ(bmpio::make_output_name("out.bmp", bmpio::kPaletteSuffix), 1); }

// A palette whose entries differ in every byte, the fourth included.
Bytes distinct_palette() {
  Bytes p(1024);
  for (unsigned i = 0; i < 256; ++i) {
    p[4 * i] = static_cast<std::uint8_t>(i);
    p[4 * i + 1] = static_cast<std::uint8_t>(255 - i);
    p[4 * i + 2] = static_cast<std::uint8_t>(i ^ 0x5A);
    p[4 * i + 3] = static_cast<std::uint8_t>(i * 7 + 1);
  }
  return p;
}

struct HeaderCase {
  const char* name;
  std::uint32_t width, height, depth;
  bool grey_ramp;
  std::uint32_t file_size, offset, image_size, colours_used;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class WriterHeader : public ::testing::TestWithParam<HeaderCase> {};

// Every field of the header for the five uses, the colour table as stored,
// the file's length, and that our own probe accepts the file as written.
TEST_P(WriterHeader, FieldsTableAndProbe) {
  const HeaderCase& c = GetParam();
  bmptest::TempDir dir;
  dir.enter();
  name_output();
  const Bytes palette = c.grey_ramp ? Bytes(bmpio::GreyRamp, bmpio::GreyRamp + 1024) : distinct_palette();
  const std::size_t bytes_per_pixel = c.depth == 24 ? 3 : 1;
  Bytes pixels(std::size_t{c.width} * c.height * bytes_per_pixel, 0x11);
  ASSERT_EQ(bmpio::write_bmp(pixels.data(), c.width, c.height, c.depth, palette.data()), 1);

  const Bytes f = bmptest::read_file(kOutput);
  ASSERT_EQ(f.size(), c.file_size);
  const std::uint8_t* h = f.data();
  EXPECT_EQ(std::string(h, h + 2), "BM");
  EXPECT_EQ(bmpio::read_u32le(h + 2), c.file_size);
  EXPECT_EQ(std::string(h + 6, h + 10), "Zorv");
  EXPECT_EQ(bmpio::read_u32le(h + 10), c.offset);
  EXPECT_EQ(bmpio::read_u32le(h + 14), 40u);
  EXPECT_EQ(bmpio::read_u32le(h + 18), c.width);
  EXPECT_EQ(bmpio::read_u32le(h + 22), c.height);
  EXPECT_EQ(bmpio::read_u16le(h + 26), 1u);
  EXPECT_EQ(bmpio::read_u16le(h + 28), c.depth);
  EXPECT_EQ(bmpio::read_u32le(h + 30), 0u);
  EXPECT_EQ(bmpio::read_u32le(h + 34), c.image_size);
  EXPECT_EQ(bmpio::read_u32le(h + 38), 4000u);
  EXPECT_EQ(bmpio::read_u32le(h + 42), 4000u);
  EXPECT_EQ(bmpio::read_u32le(h + 46), c.colours_used);
  EXPECT_EQ(bmpio::read_u32le(h + 50), 0u);
  EXPECT_EQ(Bytes(f.begin() + 54, f.begin() + c.offset),
            Bytes(palette.begin(), palette.begin() + 4 * c.colours_used));

  std::int32_t width = 0, height = 0;
  std::uint32_t bits = 0;
  ASSERT_EQ(bmpio::probe_bmp_file(kOutput, &height, &width, &bits), 1);
  EXPECT_EQ(width, static_cast<std::int32_t>(c.width));
  EXPECT_EQ(height, static_cast<std::int32_t>(c.height));
  EXPECT_EQ(bits, c.depth);
}

INSTANTIATE_TEST_SUITE_P(
    FiveUses, WriterHeader,
    ::testing::Values(
        HeaderCase{"chart_1bit", 256, 256, 1, false, 8254, 62, 8192, 2},
        HeaderCase{"chart_4bit", 256, 256, 4, false, 32886, 118, 32768, 16},
        HeaderCase{"chart_8bit", 256, 256, 8, false, 66614, 1078, 65536, 256},
        HeaderCase{"grey_2x2", 2, 2, 8, true, 1086, 1078, 8, 256},
        HeaderCase{"grey_1024x1", 1024, 1, 8, true, 2102, 1078, 1024, 256},
        HeaderCase{"rgb_1x1", 1, 1, 24, false, 58, 54, 4, 0},
        HeaderCase{"rgb_4x4", 4, 4, 24, false, 102, 54, 48, 0},
        HeaderCase{"rgb_2x8", 2, 8, 24, false, 118, 54, 64, 0},
        HeaderCase{"width_0_8bit", 0, 4, 8, true, 1078, 1078, 0, 256},
        HeaderCase{"width_0_24bit", 0, 4, 24, false, 54, 54, 0, 0},
        HeaderCase{"width_0_1bit", 0, 3, 1, false, 62, 62, 0, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The pixel data of many widths and every depth against the test builder's
// own packing of the same indices: the left pixel in the high bits, partial
// last words, and zero padding up to the stride.
TEST(WriterRows, MatchReferencePackingAtEveryWidth) {
  bmptest::TempDir dir;
  dir.enter();
  name_output();
  const Bytes palette = distinct_palette();
  std::mt19937 rng(7);
  for (std::uint32_t depth : {1u, 4u, 8u, 24u}) {
    for (std::uint32_t width : {1u, 2u, 3u, 5u, 7u, 8u, 9u, 15u, 31u, 32u, 33u, 63u, 64u, 65u}) {
      SCOPED_TRACE("depth " + std::to_string(depth) + " width " + std::to_string(width));
      const std::uint32_t height = 3;
      std::vector<std::uint32_t> values(std::size_t{width} * height);
      Bytes source;
      for (auto& v : values) {
        const std::uint32_t r = rng();
        switch (depth) {
          case 1:
            v = r & 1;
            source.push_back(v ? 0xFF : 0x00);
            break;
          case 4:
            v = r & 15;
            source.push_back(static_cast<std::uint8_t>(v * 17));
            break;
          case 8:
            v = r & 255;
            source.push_back(static_cast<std::uint8_t>(v));
            break;
          default:
            v = r & 0xFFFFFF;  // 0xRRGGBB, stored blue, green, red
            source.insert(source.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                         static_cast<std::uint8_t>(v >> 16)});
            break;
        }
      }
      ASSERT_EQ(bmpio::write_bmp(source.data(), width, height, depth, palette.data()), 1);
      const Bytes f = bmptest::read_file(kOutput);
      const std::size_t offset = 54 + 4 * bmptest::table_entries_for(depth);
      ASSERT_GE(f.size(), offset);
      EXPECT_EQ(Bytes(f.begin() + static_cast<std::ptrdiff_t>(offset), f.end()),
                bmptest::pack_pixels(depth, width, height, values));
      std::int32_t w = 0, h = 0;
      std::uint32_t bits = 0;
      ASSERT_EQ(bmpio::probe_bmp_file(kOutput, &h, &w, &bits), 1);
      EXPECT_EQ(w, static_cast<std::int32_t>(width));
      EXPECT_EQ(h, static_cast<std::int32_t>(height));
      EXPECT_EQ(bits, depth);
    }
  }
}

// Which bits of a source byte reach the file when it is not a clean chart
// byte: at depth 4 the high nibble of the left and the low nibble of the right
// byte; at depth 1 bit 7 - k of the k-th byte of a group of eight.
TEST(WriterRows, PackingTakesTheNamedBits) {
  bmptest::TempDir dir;
  dir.enter();
  name_output();
  const Bytes palette = distinct_palette();

  const Bytes nibbles = {0x00, 0x11, 0x12, 0x34, 0xAB};
  ASSERT_EQ(bmpio::write_bmp(nibbles.data(), 5, 1, 4, palette.data()), 1);
  Bytes f = bmptest::read_file(kOutput);
  EXPECT_EQ(Bytes(f.begin() + 118, f.end()), (Bytes{0x01, 0x14, 0xA0, 0x00}));

  // Each source byte holds only the bit of its own position, then only the
  // others; a lone 0x7F in the remainder's bit-7 place gives nothing.
  const Bytes bits = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01,
                      0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE,
                      0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00,
                      0x7F};
  ASSERT_EQ(bmpio::write_bmp(bits.data(), 25, 1, 1, palette.data()), 1);
  f = bmptest::read_file(kOutput);
  EXPECT_EQ(Bytes(f.begin() + 62, f.end()), (Bytes{0xFF, 0x00, 0xAA, 0x00}));
}

TEST(WriterFile, ReplacesAnExistingFile) {
  bmptest::TempDir dir;
  dir.enter();
  name_output();
  ASSERT_TRUE(bmptest::write_file(kOutput, Bytes(5000, 0xEE)));
  const std::uint8_t pixel[3] = {1, 2, 3};
  ASSERT_EQ(bmpio::write_bmp(pixel, 1, 1, 24, nullptr), 1);
  const Bytes f = bmptest::read_file(kOutput);
  ASSERT_EQ(f.size(), 58u);
  EXPECT_EQ(Bytes(f.begin() + 54, f.end()), (Bytes{1, 2, 3, 0}));
}

// A file that cannot be created is reported and nothing is removed; a file
// whose writes fail is reported and removed again.
TEST(WriterFile, DirectoryAtTheOutputNameStays) {
  bmptest::TempDir dir;
  dir.enter();
  name_output();
  fs::create_directory(kOutput);
  const std::uint8_t pixel[3] = {1, 2, 3};
  EXPECT_EQ(bmpio::write_bmp(pixel, 1, 1, 24, nullptr), 0);
  EXPECT_TRUE(fs::is_directory(kOutput));
}

TEST(WriterFile, FailedWritesRemoveTheFile) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no device that refuses writes";
  bmptest::TempDir dir;
  dir.enter();
  name_output();
  // Opening succeeds; every write to the device fails (no space).
  fs::create_symlink("/dev/full", kOutput);
  Bytes chart(256 * 256, 0xFF);
  const Bytes palette = distinct_palette();
  EXPECT_EQ(bmpio::write_bmp(chart.data(), 256, 256, 8, palette.data()), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(kOutput)));
  // A file small enough to stay in the stream's buffer fails at the close.
  fs::create_symlink("/dev/full", kOutput);
  const std::uint8_t pixel[3] = {1, 2, 3};
  EXPECT_EQ(bmpio::write_bmp(pixel, 1, 1, 24, nullptr), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(kOutput)));
}

TEST(WriterFile, ReadOnlyFolderGetsNoFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  bmptest::TempDir dir;
  dir.enter();
  name_output();
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  const std::uint8_t pixel[3] = {1, 2, 3};
  EXPECT_EQ(bmpio::write_bmp(pixel, 1, 1, 24, nullptr), 0);
  fs::permissions(dir.path(), fs::perms::owner_all);
  EXPECT_TRUE(bmptest::list_dir(dir.path()).empty());
}

TEST(WriterFile, UnsupportedDepthCreatesNothing) {
  bmptest::TempDir dir;
  dir.enter();
  name_output();
  const Bytes palette = distinct_palette();
  const std::uint8_t pixel[4] = {1, 2, 3, 4};
  for (std::uint32_t depth : {0u, 2u, 16u, 32u}) {
    EXPECT_EQ(bmpio::write_bmp(pixel, 1, 1, depth, palette.data()), 0) << depth;
  }
  EXPECT_EQ(bmpio::write_bmp(pixel, 1, 1, 8, nullptr), 0);  // indexed needs a table
  EXPECT_TRUE(bmptest::list_dir(dir.path()).empty());
}

}  // namespace

// Hostile inputs: the classic ways BMP decoders have been broken, each a
// small file built here with its exact expected outcome. Header tricks are
// judged by the status of both programs; run-length and truncation tricks by
// the loaders' result and every pixel they produce.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "bmpio/colour_load.h"
#include "bmpio/grey_load.h"
#include "bmpio/probe.h"
#include "specplot/entry.h"
#include "swatchgrid/entry.h"

namespace {

using bmptest::Bytes;
using bmptest::Header;

constexpr int kRefused = 2;   // both programs: input refused
constexpr int kSize = 3;      // both programs: no buffer or plan for the size
constexpr int kCharted = -1;  // swatchgrid ran to the end
constexpr int kDone = 0;      // specplot ran to the end

// A header whose size fields are 0 ("unknown"), which the probe accepts for
// any width and height, followed by a full table for paletted bit counts.
Bytes unsized(std::int32_t width, std::int32_t height, unsigned bits) {
  Header h = bmptest::canonical_header(width, height, bits);
  h.image_size = 0;
  h.file_size = 0;
  const unsigned entries = bmptest::table_entries_for(bits);
  return bmptest::build_bmp(h, entries ? bmptest::grey_table(entries, 255 / (entries - 1)) : Bytes{},
                            {});
}

// A header with chosen size fields (and a full table when paletted).
Bytes sized(std::int32_t width, std::int32_t height, unsigned bits, std::uint32_t image_size,
            std::uint32_t file_size) {
  Header h = bmptest::canonical_header(width, height, bits);
  h.image_size = image_size;
  h.file_size = file_size;
  const unsigned entries = bmptest::table_entries_for(bits);
  return bmptest::build_bmp(h, entries ? bmptest::grey_table(entries, 255 / (entries - 1)) : Bytes{},
                            {});
}

Bytes with(Bytes bytes, std::size_t offset, std::uint32_t value) {
  bmptest::patch_u32(bytes, offset, value);
  return bytes;
}
Bytes with16(Bytes bytes, std::size_t offset, std::uint16_t value) {
  bmptest::patch_u16(bytes, offset, value);
  return bytes;
}
Bytes cut(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// A valid 24-bit 4 x 4 picture of a few colours.
Bytes picture24() {
  std::vector<std::uint32_t> v(16);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint32_t>(0x102030 * (i % 3));
  return bmptest::make_bmp(24, 4, 4, v);
}

struct Outcome {
  int probe;
  int swatchgrid;
  int specplot;
};

// Probes bytes, then runs both programs on them as "in.bmp" in a fresh
// folder; a run that reached its end must have written its one output file,
// any other must have written nothing.
Outcome run_both(const Bytes& bytes) {
  bmptest::TempDir dir;
  dir.enter();
  EXPECT_TRUE(bmptest::write_file("in.bmp", bytes));
  Outcome o{};
  std::int32_t h = 0, w = 0;
  std::uint32_t bits = 0;
  o.probe = bmpio::probe_bmp_file("in.bmp", &h, &w, &bits);
  o.swatchgrid = bmptest::run_program(swatchgrid::run_swatchgrid, {"in.bmp"}, "swatchgrid");
  o.specplot = bmptest::run_program(specplot::run_specplot, {"in.bmp"}, "specplot");
  std::vector<std::string> want = {"in.bmp"};
  if (o.specplot == kDone) want.push_back("in Frequency.bmp");
  if (o.swatchgrid == kCharted) want.push_back("in Palette.bmp");
  std::sort(want.begin(), want.end());
  EXPECT_EQ(bmptest::list_dir(dir.path()), want);
  return o;
}

struct HeaderCase {
  const char* name;
  Bytes bytes;
  Outcome want;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class HostileHeaders : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HostileHeaders, StatusOfBothPrograms) {
  const HeaderCase& c = GetParam();
  const Outcome o = run_both(c.bytes);
  EXPECT_EQ(o.probe, c.want.probe);
  EXPECT_EQ(o.swatchgrid, c.want.swatchgrid);
  EXPECT_EQ(o.specplot, c.want.specplot);
}

// Offsets of the header fields patched below.
constexpr std::size_t kFileSize = 2, kOffset = 10, kInfoSize = 14, kPlanes = 26,
                      kCompression = 30, kImageSize = 34, kColoursUsed = 46;

const HeaderCase kHeaderCases[] = {
    {"zero_length_file", {}, {0, kRefused, kRefused}},
    {"text_file", {'h', 'e', 'l', 'l', 'o', '\n'}, {0, kRefused, kRefused}},

    // Sizes whose 32-bit products wrap: the probe's arithmetic wraps exactly
    // as the format's readers compute it, so these are accepted, and the
    // programs must then refuse the size rather than allocate a wrapped one.
    {"stride_3w_wraps_to_4", sized(0x55555556, 1, 24, 4, 58), {1, kSize, kSize}},
    {"stride_4w_wraps_to_0", sized(0x40000000, 4, 32, 0, 54), {1, kSize, kSize}},
    {"stride_times_height_wraps", sized(1, 0x55555556, 24, 0x55555558, 0x5555558E),
     {1, kSize, kSize}},
    {"width_times_height_times_3_wraps", unsized(0x10000, 0x5556, 8), {1, kSize, kSize}},
    {"width_2p31_minus_1", unsized(0x7FFFFFFF, 1, 1), {1, kSize, kSize}},
    {"width_and_height_2p31_minus_1", unsized(0x7FFFFFFF, 0x7FFFFFFF, 8), {1, kSize, kSize}},
    {"width_2p20_plus_1", unsized(0x100001, 1, 24), {1, kCharted, kSize}},
    {"negative_width", unsized(-4, 2, 24), {1, kSize, kSize}},
    {"negative_height_sizes_zero", unsized(2, -1, 24), {1, kSize, kSize}},
    {"int32_min_height", unsized(2, INT32_MIN, 24), {1, kSize, kSize}},
    {"int32_min_width", unsized(INT32_MIN, 1, 8), {1, kSize, kSize}},
    {"negative_height_true_sizes", sized(3, -2, 24, 24, 78), {0, kRefused, kRefused}},

    // Offsets and sizes that lie.
    {"offset_past_a_table_24bit", with(picture24(), kOffset, 1078), {0, kRefused, kRefused}},
    {"offset_without_table_8bit", with(unsized(2, 2, 8), kOffset, 54), {0, kRefused, kRefused}},
    {"file_size_two_bytes_long", with(picture24(), kFileSize, 54 + 48 + 2), {0, kRefused, kRefused}},
    {"image_size_one_row_short", with(picture24(), kImageSize, 36), {0, kRefused, kRefused}},
    {"colours_used_255", with(unsized(2, 2, 8), kColoursUsed, 255), {0, kRefused, kRefused}},
    {"colours_used_upper_half", with(unsized(2, 2, 1), kColoursUsed, 0x10002), {0, kRefused, kRefused}},
    {"info_header_108", with(picture24(), kInfoSize, 108), {0, kRefused, kRefused}},
    {"planes_0", with16(picture24(), kPlanes, 0), {0, kRefused, kRefused}},
    {"bitfields_32bit", with(unsized(2, 2, 32), kCompression, 3), {0, kRefused, kRefused}},
    {"rle4_on_8bit", with(unsized(2, 2, 8), kCompression, 2), {0, kRefused, kRefused}},
    {"rle8_on_4bit", with(unsized(2, 2, 4), kCompression, 1), {0, kRefused, kRefused}},
    // Accepted, and the missing bytes read as 0.
    {"true_sizes_but_no_pixel_data", cut(picture24(), 54), {1, kCharted, kDone}},
    {"rle8_image_size_far_beyond_file",
     with(with(bmptest::make_rle_bmp(8, 3, 3, {0x03, 0x07, 0x00, 0x01}), kImageSize, 1000),
          kFileSize, 0),
     {1, kCharted, kDone}},
    {"rle8_any_file_size_when_image_size_0",
     with(with(bmptest::make_rle_bmp(8, 3, 3, {0x03, 0x07, 0x00, 0x01}), kImageSize, 0),
          kFileSize, 12345),
     {1, kCharted, kDone}},
    {"colour_table_cut_in_the_middle", cut(bmptest::make_bmp(8, 2, 2, {1, 2, 3, 4}), 54 + 510),
     {1, kCharted, kDone}},
};

INSTANTIATE_TEST_SUITE_P(Table, HostileHeaders, ::testing::ValuesIn(kHeaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file cut anywhere inside its 54-byte header is refused by both programs,
// whatever the layout.
TEST(HostileHeaders, EveryCutInsideTheHeaderIsRefused) {
  const Bytes files[] = {picture24(), bmptest::make_bmp(8, 2, 2, {1, 2, 3, 4}),
                         bmptest::make_rle_bmp(4, 2, 2, {0x04, 0x12, 0x00, 0x01})};
  for (const Bytes& file : files) {
    for (std::size_t size = 0; size < bmpio::kBmpHeaderSize; ++size) {
      const Outcome o = run_both(cut(file, size));
      EXPECT_EQ(o.probe, 0) << "cut at " << size;
      EXPECT_EQ(o.swatchgrid, kRefused) << "cut at " << size;
      EXPECT_EQ(o.specplot, kRefused) << "cut at " << size;
    }
  }
}

// ---------------------------------------------------------------------------
// Loader fixtures: the loader's result and every output byte. Storage starts
// filled with 0xCD, so a pixel the loader fails to write shows.

struct Load {
  int result = -1;
  Bytes pixels;
};

Load load_rgb(const Bytes& file, std::int32_t height, std::int32_t width) {
  bmptest::TempDir dir;
  const std::string path = (dir / "in.bmp").string();
  EXPECT_TRUE(bmptest::write_file(path, file));
  Load l;
  l.pixels.assign(3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0xCD);
  l.result = bmpio::load_rgb_image(l.pixels.data(), path.c_str(), height, width);
  return l;
}

Load load_grey(const Bytes& file, std::int32_t height, std::int32_t width) {
  bmptest::TempDir dir;
  const std::string path = (dir / "in.bmp").string();
  EXPECT_TRUE(bmptest::write_file(path, file));
  Load l;
  l.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0xCD);
  l.result = bmpio::load_grey_image(l.pixels.data(), path.c_str(), height, width);
  return l;
}

// Colour tables whose entry 0 differs from black, so that a pixel decoded
// from a zero byte (entry 0) and a pixel the stream passed over (cleared to
// 0) can be told apart.
std::array<std::uint8_t, 3> rle8_colour(int v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(255 - v),
          static_cast<std::uint8_t>(v ^ 0x5A)};
}
std::array<std::uint8_t, 3> rle4_colour(int v) {
  return {static_cast<std::uint8_t>(16 * v + 1), static_cast<std::uint8_t>(200 - v), 77};
}
Bytes table_of(unsigned entries, std::array<std::uint8_t, 3> (*colour)(int)) {
  Bytes t;
  for (unsigned i = 0; i < entries; ++i) {
    const auto c = colour(static_cast<int>(i));
    t.insert(t.end(), {c[0], c[1], c[2], 0});
  }
  return t;
}

constexpr int X = -1;  // a pixel the stream never writes

struct RleCase {
  const char* name;
  unsigned bits;  // 8 (RLE8) or 4 (RLE4)
  std::int32_t width, height;
  Bytes stream;
  std::vector<int> pixels;  // pixel values in file order; X for passed over
};

void PrintTo(const RleCase& c, std::ostream* os) { *os << c.name; }

class HostileRle : public ::testing::TestWithParam<RleCase> {};

// The colour loader and the grey loader both decode the stream: colour
// through a table of distinct colours, grey through a table whose entries
// are their own grey levels (the ramp for RLE8, so pixel values are copied).
TEST_P(HostileRle, EveryPixelOfBothLoaders) {
  const RleCase& c = GetParam();
  ASSERT_EQ(c.pixels.size(), static_cast<std::size_t>(c.width * c.height));
  auto colour = c.bits == 8 ? rle8_colour : rle4_colour;
  const unsigned entries = 1u << c.bits;

  const Load rgb = load_rgb(bmptest::make_rle_bmp(c.bits, c.width, c.height, c.stream,
                                                  table_of(entries, colour)),
                            c.height, c.width);
  ASSERT_EQ(rgb.result, 1);
  for (std::size_t i = 0; i < c.pixels.size(); ++i) {
    const std::array<std::uint8_t, 3> want =
        c.pixels[i] == X ? std::array<std::uint8_t, 3>{0, 0, 0} : colour(c.pixels[i]);
    EXPECT_EQ(rgb.pixels[3 * i + 0], want[0]) << "colour pixel " << i;
    EXPECT_EQ(rgb.pixels[3 * i + 1], want[1]) << "colour pixel " << i;
    EXPECT_EQ(rgb.pixels[3 * i + 2], want[2]) << "colour pixel " << i;
  }

  // Grey levels 0..15 of an RLE4 table keep their value through the luma,
  // except 8, which no case below uses.
  const Load grey = load_grey(bmptest::make_rle_bmp(c.bits, c.width, c.height, c.stream,
                                                    bmptest::grey_table(entries)),
                              c.height, c.width);
  ASSERT_EQ(grey.result, 1);
  for (std::size_t i = 0; i < c.pixels.size(); ++i) {
    ASSERT_TRUE(c.bits == 8 || c.pixels[i] != 8);
    EXPECT_EQ(grey.pixels[i], c.pixels[i] == X ? 0 : c.pixels[i]) << "grey pixel " << i;
  }
}

std::vector<int> repeat(std::initializer_list<int> pattern, std::size_t count) {
  std::vector<int> out;
  while (out.size() < count) {
    for (int v : pattern) {
      if (out.size() < count) out.push_back(v);
    }
  }
  return out;
}
template <typename T>
std::vector<T> concat(std::vector<T> a, const std::vector<T>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Bytes storm(std::size_t items, Bytes tail) {
  Bytes s;
  for (std::size_t i = 0; i < items; ++i) s.insert(s.end(), {0x00, 0x00});
  s.insert(s.end(), tail.begin(), tail.end());
  return s;
}

const RleCase kRleCases[] = {
    // Runs that hold more pixels than are left: cut at the image's last
    // pixel, and decoding stops there.
    {"rle8_encoded_run_past_image_end", 8, 4, 2, {0x07, 0x05, 0x05, 0x09, 0x01, 0x03},
     {5, 5, 5, 5, 5, 5, 5, 9}},
    {"rle8_absolute_run_past_image_end", 8, 4, 2,
     {0x06, 0x01, 0x00, 0x05, 0x02, 0x03, 0x04, 0x05, 0x06, 0x00, 0x01, 0x07},
     {1, 1, 1, 1, 1, 1, 2, 3}},
    {"rle4_encoded_run_past_image_end", 4, 3, 2, {0x04, 0x12, 0x05, 0x34}, {1, 2, 1, 2, 3, 4}},
    {"rle4_absolute_run_past_image_end", 4, 3, 2,
     {0x03, 0x77, 0x00, 0x07, 0x12, 0x34, 0x56, 0x70}, {7, 7, 7, 1, 2, 3}},
    // Runs over the end of a row continue on the next; end of line then
    // returns to the start of the row holding the spilled pixels.
    {"rle8_run_past_row_end", 8, 4, 3, {0x06, 0x04, 0x00, 0x00, 0x01, 0x09, 0x00, 0x01},
     {4, 4, 4, 4, 9, 4, X, X, X, X, X, X}},
    {"rle4_absolute_run_past_row_end", 4, 3, 3,
     {0x00, 0x05, 0x12, 0x34, 0x50, 0x00, 0x00, 0x00, 0x01, 0x66, 0x00, 0x01},
     {1, 2, 3, 6, 5, X, X, X, X}},
    // Deltas past the end of a row move on linearly; past the end of the
    // image they end decoding, and nothing after them is written.
    {"delta_past_row_end", 8, 4, 3, {0x01, 0x07, 0x00, 0x02, 0x06, 0x00, 0x01, 0x09, 0x00, 0x01},
     {7, X, X, X, X, X, X, 9, X, X, X, X}},
    {"delta_past_image_end", 8, 4, 2, {0x01, 0x07, 0x00, 0x02, 0xFF, 0xFF, 0x01, 0x09},
     {7, X, X, X, X, X, X, X}},
    {"delta_rows_past_image_end", 8, 4, 2, {0x00, 0x02, 0x01, 0x02, 0x02, 0x03},
     {X, X, X, X, X, X, X, X}},
    {"delta_to_exactly_the_end", 8, 4, 2, {0x01, 0x07, 0x00, 0x02, 0x03, 0x01, 0x01, 0x09},
     {7, X, X, X, X, X, X, X}},
    // Absolute runs of odd length at the very end of the file: the padding
    // byte, or the data itself, is missing and reads as 0.
    {"rle8_odd_absolute_run_without_padding", 8, 4, 2, {0x00, 0x03, 0x01, 0x02, 0x03},
     {1, 2, 3, X, X, X, X, X}},
    {"rle8_absolute_run_data_cut", 8, 4, 2, {0x00, 0x05, 0x01, 0x02}, {1, 2, 0, 0, 0, X, X, X}},
    {"rle4_odd_absolute_run_without_padding", 4, 4, 2, {0x00, 0x05, 0x12, 0x34, 0x50},
     {1, 2, 3, 4, 5, X, X, X}},
    {"rle4_absolute_run_data_cut", 4, 4, 2, {0x00, 0x07, 0x12}, {1, 2, 0, 0, 0, 0, 0, X}},
    {"stream_ends_after_count_byte", 8, 4, 2, {0x02, 0x05, 0x03}, {5, 5, 0, 0, 0, X, X, X}},
    // End-of-line storms: each moves down one row; reaching the end stops.
    {"end_of_line_storm", 8, 4, 3, storm(200, {0x04, 0x05}), {X, X, X, X, X, X, X, X, X, X, X, X}},
    {"end_of_line_skips_rows", 8, 4, 3, {0x01, 0x05, 0x00, 0x00, 0x00, 0x00, 0x01, 0x06},
     {5, X, X, X, X, X, X, X, 6, X, X, X}},
    {"end_of_line_on_last_row_stops", 8, 2, 2, {0x00, 0x00, 0x01, 0x03, 0x00, 0x00, 0x02, 0x04},
     {X, X, 3, X}},
    // RLE4 runs of 255 alternate nibbles across rows; the next run starts
    // again with the high nibble, and is cut at the image's end.
    {"rle4_run_of_255", 4, 20, 13, {0xFF, 0x12, 0x07, 0x34},
     concat<int>(repeat({1, 2}, 255), {3, 4, 3, 4, 3})},
    {"rle4_run_of_255_in_small_image", 4, 5, 3, {0xFF, 0xAB}, repeat({10, 11}, 15)},
    {"rle8_absolute_run_of_255", 8, 16, 16,
     concat(concat(Bytes{0x00, 0xFF}, Bytes(255, 0x0C)), Bytes{0x00, 0x01, 0x0D, 0x01, 0x0E}),
     concat<int>(repeat({12}, 255), {13})},
};

INSTANTIATE_TEST_SUITE_P(Table, HostileRle, ::testing::ValuesIn(kRleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A delta's offset dy x width + dx computed in 32 bits would wrap back into
// the image (255 x 16843010 = 2^32 + 254); it lies past the end, so decoding
// stops and pixel 254 stays as it was.
TEST(HostileRleLarge, DeltaWhoseOffsetWraps32BitsEndsDecoding) {
  constexpr std::int32_t kWidth = 16843010;
  const Bytes stream = {0x00, 0x02, 0x00, 0xFF, 0x01, 0x09, 0x00, 0x01};
  const Load grey = load_grey(bmptest::make_rle_bmp(8, kWidth, 1, stream, bmptest::grey_table(256)),
                              1, kWidth);
  ASSERT_EQ(grey.result, 1);
  EXPECT_EQ(grey.pixels[254], 0);
  EXPECT_EQ(std::count(grey.pixels.begin(), grey.pixels.end(), 0),
            static_cast<std::ptrdiff_t>(grey.pixels.size()));
  const Load rgb = load_rgb(bmptest::make_rle_bmp(4, kWidth, 1, stream, table_of(16, rle4_colour)),
                            1, kWidth);
  ASSERT_EQ(rgb.result, 1);
  EXPECT_EQ(std::count(rgb.pixels.begin(), rgb.pixels.end(), 0),
            static_cast<std::ptrdiff_t>(rgb.pixels.size()));
}

// ---------------------------------------------------------------------------
// Uncompressed files that end early: every delivered byte decodes, every
// missing byte reads as 0.

struct CutCase {
  const char* name;
  Bytes file;
  std::int32_t width, height;
  Bytes rgb;  // the whole expected RgbImage
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class HostileCuts : public ::testing::TestWithParam<CutCase> {};

TEST_P(HostileCuts, ColourLoaderFillsMissingBytesWithZero) {
  const CutCase& c = GetParam();
  const Load l = load_rgb(c.file, c.height, c.width);
  ASSERT_EQ(l.result, 1);
  EXPECT_EQ(l.pixels, c.rgb);
}

Bytes table8_distinct() {
  Bytes t;
  for (unsigned i = 0; i < 256; ++i) {
    t.insert(t.end(), {static_cast<std::uint8_t>(i + 1), static_cast<std::uint8_t>(i + 2),
                       static_cast<std::uint8_t>(i + 3), 0});
  }
  return t;
}

const CutCase kCutCases[] = {
    // Rows of 16 bytes (15 pixel bytes and 1 padding); the second row keeps
    // 6 bytes, pixels 0 and 1 of it.
    {"24bit_cut_in_last_row",
     cut(bmptest::make_bmp(24, 5, 2, {0x030201, 0x060504, 0x090807, 0x0C0B0A, 0x0F0E0D,
                                      0x131211, 0x161514, 0x191817, 0x1C1B1A, 0x1F1E1D}),
         54 + 16 + 6),
     5, 2,
     {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
      0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    // The table ends inside entry 0: it reads (1, 2, 0), and the missing
    // pixel bytes select entry 0.
    {"8bit_table_cut_inside_entry_0", cut(bmptest::make_bmp(8, 2, 2, {5, 6, 7, 8}, table8_distinct()), 56),
     2, 2, {1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0}},
    // The table is complete up to entry 6; pixel bytes missing read as 0.
    {"8bit_table_cut_after_entry_6",
     cut(bmptest::make_bmp(8, 2, 1, {6, 7}, table8_distinct()), 54 + 4 * 7), 2, 1,
     {1, 2, 3, 1, 2, 3}},
    // 1 bit, width 33: rows of two words; the file ends after the first word
    // of row 1, so its pixel 32 (bit 7 of the next word) is entry 0.
    {"1bit_cut_after_a_word",
     cut(bmptest::make_bmp(1, 33, 2, std::vector<std::uint32_t>(66, 1),
                           bmptest::colour_table({{9, 9, 9, 0}, {200, 100, 50, 0}})),
         62 + 8 + 4),
     33, 2,
     [] {
       Bytes want;
       for (int i = 0; i < 65; ++i) want.insert(want.end(), {200, 100, 50});
       want.insert(want.end(), {9, 9, 9});
       return want;
     }()},
    // A row wider than any read: the file ends inside the row's second piece,
    // after 12290 of its 12293 pixels; the rest of it and all of row 1 are
    // entry 0.
    {"8bit_wide_row_cut_in_its_second_piece",
     cut(bmptest::make_bmp(8, 12293, 2,
                           [] {
                             std::vector<std::uint32_t> v(2 * 12293);
                             for (std::size_t i = 0; i < v.size(); ++i) v[i] = 1 + i % 200;
                             return v;
                           }(),
                           table8_distinct()),
         54 + 1024 + 12290),
     12293, 2,
     [] {
       Bytes want;
       for (std::size_t i = 0; i < 2 * 12293; ++i) {
         const auto e = static_cast<std::uint8_t>(i < 12290 ? 1 + i % 200 : 0);
         want.insert(want.end(), {static_cast<std::uint8_t>(e + 1), static_cast<std::uint8_t>(e + 2),
                                  static_cast<std::uint8_t>(e + 3)});
       }
       return want;
     }()},
    // 16 bits: the last pixel's word is half there and reads 0x00FF, blue
    // 31 and green 7 widened to 255 and 57.
    {"16bit_cut_inside_a_pixel",
     cut(bmptest::make_bmp(16, 2, 1, {0x7FFF, 0x7FFF}), 54 + 3), 2, 1,
     {255, 255, 255, 255, 57, 0}},
};

INSTANTIATE_TEST_SUITE_P(Table, HostileCuts, ::testing::ValuesIn(kCutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Refused loads leave the caller's storage exactly as it was.
TEST(HostileLoads, RefusedLoadsLeaveStorageUntouched) {
  struct Case {
    const char* name;
    Bytes file;
    std::int32_t height, width;
  };
  const Case cases[] = {
      {"zero_length_file", {}, 1, 1},
      {"header_cut_at_53", cut(picture24(), 53), 4, 4},
      {"size_other_than_the_file", picture24(), 4, 3},
      {"negative_height_as_probed", unsized(2, -1, 24), -1, 2},
      {"int32_min_height_as_probed", unsized(2, INT32_MIN, 24), INT32_MIN, 2},
  };
  for (const Case& c : cases) {
    bmptest::TempDir dir;
    const std::string path = (dir / "in.bmp").string();
    ASSERT_TRUE(bmptest::write_file(path, c.file));
    Bytes storage(64, 0xCD);
    EXPECT_EQ(bmpio::load_rgb_image(storage.data(), path.c_str(), c.height, c.width), 0) << c.name;
    EXPECT_EQ(bmpio::load_grey_image(storage.data(), path.c_str(), c.height, c.width), 0) << c.name;
    EXPECT_EQ(storage, Bytes(64, 0xCD)) << c.name;
  }
}

// Rows without pixels hold no bytes, however many there are: an empty
// image of 2^31 - 1 rows loads at once, with nothing read and nothing written.
TEST(HostileLoads, EmptyRowsOfAnyCountLoadAtOnce) {
  for (unsigned bits : {1u, 2u, 4u, 8u, 16u, 24u, 32u}) {
    bmptest::TempDir dir;
    const std::string path = (dir / "in.bmp").string();
    ASSERT_TRUE(bmptest::write_file(path, unsized(0, INT32_MAX, bits)));
    std::uint8_t storage[4] = {0xCD, 0xCD, 0xCD, 0xCD};
    EXPECT_EQ(bmpio::load_rgb_image(storage, path.c_str(), INT32_MAX, 0), 1) << bits;
    EXPECT_EQ(bmpio::load_grey_image(storage, path.c_str(), INT32_MAX, 0), 1) << bits;
    EXPECT_EQ(storage[0], 0xCD) << bits;
  }
}

// ---------------------------------------------------------------------------
// Tall files that end early: a header that claims 1 x 2^20 pixels, a colour
// table where the layout has one, then 1201 bytes of pixel data (300 rows and
// one byte of the next). Every pixel past the end is what zero bytes decode
// to. The checksums fix every byte of both loaders' images and of both
// programs' outputs, so the work done after the end of the file can change
// in how it is done but never in what it gives.

constexpr std::int32_t kTallHeight = 1 << 20;
constexpr std::size_t kTallDataBytes = 1201;

struct TallCase {
  const char* name;
  unsigned bits;
  bool ramp;  // 8 bits with the grey ramp as its table
  std::uint32_t rgb_crc, grey_crc;
  int swatchgrid;
  std::uint32_t palette_crc;
  int specplot;
  std::uint32_t frequency_crc;  // 0: no output
};

void PrintTo(const TallCase& c, std::ostream* os) { *os << c.name; }

Bytes tall_file(const TallCase& c) {
  Header h = bmptest::canonical_header(1, kTallHeight, c.bits);
  h.image_size = 0;
  h.file_size = 0;
  // Entry 0 is no grey and no black, so pixels past the end show it.
  Bytes table;
  const unsigned entries = bmptest::table_entries_for(c.bits);
  if (c.ramp) {
    table = bmptest::grey_table(256);
  } else {
    for (unsigned i = 0; i < entries; ++i) {
      table.insert(table.end(), {static_cast<std::uint8_t>(40 + 3 * i),
                                 static_cast<std::uint8_t>(200 - i / 2),
                                 static_cast<std::uint8_t>(i * 7 + 11), 0});
    }
  }
  // Padding bytes carry data too: they must never reach a pixel.
  Bytes data(kTallDataBytes);
  std::uint32_t x = 12345;
  for (std::uint8_t& b : data) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 23);
  }
  return bmptest::build_bmp(h, table, data);
}

std::uint32_t crc_of_file(const std::string& path) {
  return std::filesystem::exists(path) ? bmptest::crc32(bmptest::read_file(path)) : 0;
}

class HostileTall : public ::testing::TestWithParam<TallCase> {};

TEST_P(HostileTall, LoadersAndProgramsGiveTheRecordedBytes) {
  const TallCase& c = GetParam();
  const Bytes file = tall_file(c);
  const Load rgb = load_rgb(file, kTallHeight, 1);
  ASSERT_EQ(rgb.result, 1);
  EXPECT_EQ(bmptest::crc32(rgb.pixels), c.rgb_crc);
  const Load grey = load_grey(file, kTallHeight, 1);
  ASSERT_EQ(grey.result, 1);
  EXPECT_EQ(bmptest::crc32(grey.pixels), c.grey_crc);

  bmptest::TempDir dir;
  dir.enter();
  ASSERT_TRUE(bmptest::write_file("in.bmp", file));
  EXPECT_EQ(bmptest::run_program(swatchgrid::run_swatchgrid, {"in.bmp"}, "swatchgrid"),
            c.swatchgrid);
  EXPECT_EQ(crc_of_file("in Palette.bmp"), c.palette_crc);
  EXPECT_EQ(bmptest::run_program(specplot::run_specplot, {"in.bmp"}, "specplot"), c.specplot);
  EXPECT_EQ(crc_of_file("in Frequency.bmp"), c.frequency_crc);
}

const TallCase kTallCases[] = {
    {"tall_1bit", 1, false, 0x179BECE0, 0x4CDEC2B3, kCharted, 0x959C973E, kDone, 0x8788E12D},
    {"tall_2bit", 2, false, 0xB08EC405, 0x5B7A9420, kCharted, 0x46D1F26C, kDone, 0x14EE2C23},
    {"tall_4bit", 4, false, 0x6584F47C, 0xB2A4AC1F, kCharted, 0x36C6003C, kDone, 0x40B157EB},
    {"tall_8bit", 8, false, 0xFFF7B36B, 0xFB5AE278, kCharted, 0xD7ABD75E, kDone, 0x46E5F13E},
    {"tall_8bit_ramp", 8, true, 0xFC905D38, 0x4536B9AE, kCharted, 0x5D4E0C8D, kDone, 0xE1160727},
    {"tall_16bit", 16, false, 0xE623EF51, 0x5552E215, kCharted, 0x93745A54, kDone, 0xAF4E92B4},
    {"tall_24bit", 24, false, 0x96C4459B, 0xB1841DEE, kCharted, 0xAB2C9E2B, kDone, 0x1B962406},
    {"tall_32bit", 32, false, 0x96C4459B, 0xB1841DEE, kCharted, 0xAB2C9E2B, kDone, 0x1B962406},
};

INSTANTIATE_TEST_SUITE_P(Table, HostileTall, ::testing::ValuesIn(kTallCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

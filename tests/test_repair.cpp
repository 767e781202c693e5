// The repair: every kind of file it reads, compared pixel by pixel with the
// canonical file the generator meant; every refusal; the output accepted by
// the probe and repaired again into a byte-for-byte copy.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "bmpio/image.h"
#include "bmpio/io.h"
#include "bmpio/outcome.h"
#include "bmpio/probe.h"
#include "bmpio/repair.h"
#include "samples.h"
#include "wide_bmp.h"

namespace {

using bmptest::Bytes;
using bmptest::WideBmp;
using bmptest::wide_layout;

// Shared by the generated inputs and the references built from them, which line up only because
// both use this size; several expected texts depend on it too, such as the 7 rows named when pixel
// data is cut short.
constexpr std::uint32_t kWidth = 13;  // a row tail at every depth
constexpr std::uint32_t kHeight = 7;

// Pixel values for a depth: indices below entries (cycling through them),
// random words for 16 and 32 bits, random colours for 24.
std::vector<std::uint32_t> values_for(std::uint32_t bits, std::uint32_t entries, std::uint32_t seed,
                                      std::uint32_t width = kWidth, std::uint32_t height = kHeight) {
  // One generator seeded per call makes the values repeatable: the same depth, entries, seed and
  // size give the same picture, which is how two tests can rebuild one input.
  bmptest::Rng rng{seed};
  std::vector<std::uint32_t> v(std::size_t{width} * height);
  for (std::size_t i = 0; i < v.size(); ++i) {
    const std::uint32_t r = rng.next();
    if (bits <= 8) {
      // The modulo keeps an index below entries, so entries must not be 0 at 8 bits or less;
      // deeper pictures skip this branch and may pass 0. With entries 12, pixel 1 gets 7 to 9, and
      // pixel 2 gets 14 to 16 reduced to 2 to 4.
      v[i] = (i * 7 + r % 3) % entries;
    } else if (bits == 16) {
      v[i] = r & 0xFFFF;
    } else if (bits == 24) {
      v[i] = r & 0xFFFFFF;
    } else {
      v[i] = r;
    }
  }
  return v;
}

// The channel under mask at 8 bits, computed in floating point as the
// reference renderings of BMP suites do: round(v x 255 / (2^n - 1)).
std::uint32_t widened(std::uint32_t word, std::uint32_t mask) {
  // Finds the lowest set bit, so mask must not be 0: the loop would find no bit to stop at and
  // would shift past the word.
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  // For an unbroken mask of n bits this is 2^n - 1, the channel's highest level. Mask 0x7C00 gives
  // shift 10 and top 31, so level 16 becomes 16 x 255 / 31 = 131.6, rounded to 132.
  const double top = static_cast<double>(mask >> shift);
  const double v = static_cast<double>((word & mask) >> shift);
  return static_cast<std::uint32_t>(std::floor(v * 255.0 / top + 0.5));
}

// Tells reference_of which file to build. Masks that match the plain layout of their depth, such
// as 5-5-5 at 16 bits, keep the source words. Others, even 8-8-8 with red and blue swapped, are
// compared through 24-bit colours.
enum class Reference {
  same,     // the canonical file of the same depth, values and (padded) table
  widened,  // a 24-bit file of the masks' channels widened
};

// One input layout with the changes the repair must report for it. The name also becomes part of
// the test's name, so it must be unique and hold only letters, digits and underscores.
struct Case {
  const char* name;
  WideBmp layout;
  // Compared as one exact string, so a code that is missing, extra or out of order fails the case.
  const char* codes;  // the change codes, in order
  Reference reference = Reference::same;
  // Keeps the generated indices inside a shortened table: with 12 of 16 entries stored, pixels use
  // 0 to 11 and none falls on a padded entry. It has to agree with the layout's table_entries.
  std::uint32_t stored_entries = 0;  // entries the pixels use; 0: the full table
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Works on its own copy of the layout. An alpha mask left at 0 stands for a file without alpha,
// while the other three must be given in the order red, green, blue.
WideBmp with_masks(WideBmp s, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a = 0) {
  s.masks[0] = r;
  s.masks[1] = g;
  s.masks[2] = b;
  s.masks[3] = a;
  return s;
}
// Applies f to a copy and returns it, so that a row of the case table can change several fields of
// a layout inside one initializer.
template <typename F>
WideBmp edit(WideBmp s, F f) {
  f(s);
  return s;
}

// In these rows "header" comes first when it is present and "alpha" last, so a new row must list
// its codes in the order the repair reports them. Rows with Reference::widened need red, green and
// blue masks that are not 0, because widened searches each mask for a set bit.
const Case kCases[] = {
    {"v2_8bit", wide_layout(52, 8), "header"},
    {"v3_24bit", wide_layout(56, 24), "header"},
    {"v4_4bit", wide_layout(108, 4), "header"},
    {"v5_1bit", wide_layout(124, 1), "header"},
    {"v5_32bit_plain", wide_layout(124, 32), "header"},
    {"v5_32bit_alpha_mask", with_masks(wide_layout(124, 32), 0xFF0000, 0xFF00, 0xFF, 0xFF000000),
     "header,alpha"},
    {"os2_v1_8bit", wide_layout(12, 8), "header"},
    {"os2_v1_1bit", wide_layout(12, 1), "header"},
    {"os2_v1_24bit", wide_layout(12, 24), "header"},
    {"os2_v2_64_8bit", wide_layout(64, 8), "header"},
    {"os2_v2_16_24bit", wide_layout(16, 24), "header"},
    {"os2_v2_20_4bit", wide_layout(20, 4), "header"},
    {"os2_v2_64_rle8", wide_layout(64, 8, 1), "header"},
    {"bit_fields_555", with_masks(wide_layout(40, 16, 3), 0x7C00, 0x03E0, 0x001F), "bit-fields"},
    {"bit_fields_888", with_masks(wide_layout(40, 32, 3), 0xFF0000, 0xFF00, 0xFF), "bit-fields"},
    {"bit_fields_565_v3", with_masks(wide_layout(56, 16, 3), 0xF800, 0x07E0, 0x001F),
     "header,bit-fields", Reference::widened},
    {"bit_fields_4444_v5", with_masks(wide_layout(124, 16, 3), 0x0F00, 0x00F0, 0x000F, 0xF000),
     "header,bit-fields,alpha", Reference::widened},
    {"bit_fields_231", with_masks(wide_layout(40, 16, 3), 0x0030, 0x000E, 0x0001),
     "bit-fields", Reference::widened},
    {"bit_fields_10_10_10_2", with_masks(wide_layout(40, 32, 6), 0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000),
     "bit-fields,alpha", Reference::widened},
    {"bit_fields_888_alpha", with_masks(wide_layout(40, 32, 6), 0xFF0000, 0xFF00, 0xFF, 0xFF000000),
     "bit-fields,alpha"},
    {"bit_fields_bgr_order_v4", with_masks(wide_layout(108, 32, 3), 0xFF, 0xFF00, 0xFF0000),
     "header,bit-fields", Reference::widened},
    {"short_table_4bit", edit(wide_layout(40, 4), [](WideBmp& s) { s.table_entries = 12; s.colours_used = 12; }),
     "table", Reference::same, 12},
    {"short_table_8bit_v5", edit(wide_layout(124, 8), [](WideBmp& s) { s.table_entries = 5; s.colours_used = 5; }),
     "header,table", Reference::same, 5},
    {"short_table_rle4", edit(wide_layout(40, 4, 2), [](WideBmp& s) { s.table_entries = 12; s.colours_used = 12; }),
     "table", Reference::same, 12},
    {"os2_v1_short_table", edit(wide_layout(12, 8), [](WideBmp& s) { s.table_entries = 40; }),
     "header,table", Reference::same, 40},
    {"gap_8bit", edit(wide_layout(40, 8), [](WideBmp& s) { s.gap = 100; }), "gap"},
    {"gap_24bit_v5", edit(wide_layout(124, 24), [](WideBmp& s) { s.gap = 4; }), "header,gap"},
    {"trailing_8bit_gap", edit(wide_layout(40, 8), [](WideBmp& s) { s.gap = 3; s.trailing = 1000; }),
     "gap,trailing"},
    {"fields_planes", edit(wide_layout(40, 24), [](WideBmp& s) { s.planes = 3; }), "fields"},
    {"fields_sizes", edit(wide_layout(40, 8), [](WideBmp& s) {
       // Four header fields disagree with the file at once, among them 300 colours where 8 bits
       // can index 256, yet they are expected to give a single "fields" change.
       s.file_size = 12345;
       s.image_size = 7;
       s.colours_used = 300;
       s.colours_important = 999;
     }),
     "fields"},
    {"fields_colours_used_24bit", edit(wide_layout(40, 24), [](WideBmp& s) { s.colours_used = 16; s.gap = 64; }),
     "gap,fields"},
    {"top_down_24bit", edit(wide_layout(40, 24), [](WideBmp& s) { s.top_down = true; }), "top-down"},
    {"top_down_2bit", edit(wide_layout(40, 2), [](WideBmp& s) { s.top_down = true; }), "top-down"},
    {"top_down_rle8", edit(wide_layout(40, 8, 1), [](WideBmp& s) { s.top_down = true; }), "top-down"},
    {"top_down_rle4_v4", edit(wide_layout(108, 4, 2), [](WideBmp& s) { s.top_down = true; }),
     "header,top-down"},
    {"top_down_bit_fields_v5", edit(with_masks(wide_layout(124, 32, 3), 0xFF0000, 0xFF00, 0xFF, 0xFF000000),
                                    [](WideBmp& s) { s.top_down = true; s.trailing = 3; }),
     "header,bit-fields,trailing,top-down,alpha"},
};

// Joins the names in the order the repair listed them, with commas between and none at the ends; a
// result without changes gives an empty string.
std::string codes_of(const bmpio::RepairResult& r) {
  std::string codes;
  for (const bmpio::RepairChange& c : r.changes) {
    if (!codes.empty()) codes += ",";
    codes += bmpio::repair_code_name(c.code);
  }
  return codes;
}

// The canonical file the generator meant for a case.
Bytes reference_of(const Case& c, const std::vector<std::uint32_t>& values, const Bytes& table) {
  const WideBmp& s = c.layout;
  if (c.reference == Reference::widened) {
    std::vector<std::uint32_t> rgb(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
      // Packs the widened channels as 0xRRGGBB, the form in which the 24-bit pictures here take
      // their values. Alpha has no place in it and is dropped.
      rgb[i] = widened(values[i], s.masks[0]) << 16 | widened(values[i], s.masks[1]) << 8 |
               widened(values[i], s.masks[2]);
    }
    return bmptest::make_bmp(24, kWidth, kHeight, rgb);
  }
  // Deeper pictures need no table. At 32 bits the random top byte goes into the reference as well,
  // which does no harm because the comparison looks at three colour bytes a pixel.
  if (s.bit_count > 8) return bmptest::make_bmp(s.bit_count, kWidth, kHeight, values);
  // The file's entries, then black.
  Bytes full(4 * (std::size_t{1} << s.bit_count), 0);
  // A negative table_entries means the full table. Otherwise just the stored entries are copied
  // and the rest stay 0: 12 entries at 4 bits fill 48 of 64 bytes and leave entries 12 to 15
  // black. The table passed in must hold at least that many four-byte entries.
  const std::size_t stored = s.table_entries < 0 ? full.size() : 4 * std::size_t(s.table_entries);
  std::memcpy(full.data(), table.data(), stored);
  // No compression is asked for, even when the case's layout is run-length coded; such cases still
  // match because the pictures are compared after decoding, not as file bytes.
  return bmptest::make_bmp(s.bit_count, kWidth, kHeight, values, full);
}

// A failed read is recorded without stopping the caller, which then goes on with whatever image
// came back. The explicit move is needed because r.image is a member and would otherwise be copied
// on return.
bmpio::Image decoded(std::span<const std::uint8_t> bytes) {
  bmpio::ImageResult r = bmpio::read_image(bytes, bmpio::LoadAs::colour);
  EXPECT_TRUE(r) << bmpio::describe(r.status);
  return std::move(r.image);
}

// Reads both files through the same reader, so files of different depth or compression can be
// compared as colours. The sizes are asserted first because the loop indexes both pixel arrays by
// the width and height of a. A fatal failure here leaves this helper, not the calling test.
void expect_same_picture(std::span<const std::uint8_t> have, const Bytes& want) {
  const bmpio::Image a = decoded(have);
  const bmpio::Image b = decoded(want);
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  for (std::uint32_t i = 0; i < a.width * a.height; ++i) {
    ASSERT_EQ(0, std::memcmp(a.pixels + 3 * i, b.pixels + 3 * i, 3))
        << "pixel " << i % a.width << "," << i / a.width << " (row 0 at the bottom)";
  }
}

class RepairCase : public ::testing::TestWithParam<Case> {};

// Builds the damaged or unusual input, repairs it, and checks the result from four sides: the
// reported codes, the probe's verdict with the header fields, the decoded picture, and a second
// repair that must change nothing.
TEST_P(RepairCase, GivesTheMeantPictureInAnAcceptedFile) {
  const Case& c = GetParam();
  // Stays 0 above 8 bits, where there is no table to fill; the table call below then asks for one
  // entry instead of none.
  const std::uint32_t full = c.layout.bit_count <= 8 ? 1u << c.layout.bit_count : 0;
  const std::uint32_t used = c.stored_entries != 0 ? c.stored_entries : full;
  const std::vector<std::uint32_t> values = values_for(c.layout.bit_count, used, 11);
  const Bytes table = bmptest::colourful_table(full == 0 ? 1 : full, 5);
  const Bytes input = bmptest::make_wide_bmp(c.layout, kWidth, kHeight, values, table);

  const bmpio::RepairResult r = bmpio::repair(input);
  ASSERT_EQ(r.status, bmpio::RepairStatus::repaired) << r.reason << ": " << r.detail;
  EXPECT_EQ(codes_of(r), c.codes);
  // Holds because the indices were drawn below used, so even a short table has an entry for each
  // pixel.
  EXPECT_EQ(r.undefined_index_pixels, 0u);

  bmpio::BmpHeaderInfo info;
  ASSERT_EQ(bmpio::probe_image(r.bytes(), &info), bmpio::ImageStatus::ok);
  EXPECT_EQ(info.width, static_cast<std::int32_t>(kWidth));
  EXPECT_EQ(info.height, static_cast<std::int32_t>(kHeight));
  // The writer's header: reserved bytes 0, the source's resolutions (OS/2
  // 1.x has none).
  const std::uint8_t* h = r.bytes().data();
  EXPECT_EQ(bmpio::read_u32le(h + 6), 0u);
  // The || binds before the ?:, so header sizes 12, 16 and 20 expect 0, and sizes from 40 up, the
  // 64-byte OS/2 one included, expect 2835. Byte 38 of the file is byte 24 of the info header,
  // past the end of a 16- or 20-byte one.
  const std::uint32_t x_res = c.layout.info_size == 12 || c.layout.info_size < 40 ? 0 : 2835;
  EXPECT_EQ(bmpio::read_u32le(h + 38), x_res);
  EXPECT_EQ(bmpio::read_u32le(h + 2), r.size);
  expect_same_picture(r.bytes(), reference_of(c, values, table));

  // Its own output is a file both programs read: copied as it is.
  const bmpio::RepairResult again = bmpio::repair(r.bytes());
  ASSERT_EQ(again.status, bmpio::RepairStatus::unchanged);
  EXPECT_TRUE(again.changes.empty());
  // Must be fatal: the memcmp that follows reads r.size bytes from both results and would run past
  // a shorter one.
  ASSERT_EQ(again.size, r.size);
  EXPECT_EQ(0, std::memcmp(again.bytes().data(), r.bytes().data(), r.size));
}

// The generator turns each row's name into the test's suffix, so a failing layout can be picked
// out by name with a test filter.
INSTANTIATE_TEST_SUITE_P(Found, RepairCase, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The change texts people read, with their counts.
TEST(RepairText, SaysWhatChangedWithTheCounts) {
  WideBmp s = edit(wide_layout(40, 4), [](WideBmp& w) { w.table_entries = 12; w.colours_used = 12; });
  std::vector<std::uint32_t> values(std::size_t{kWidth} * kHeight, 3);
  values[5] = 13;  // past the file's table, twice
  values[40] = 15;
  const Bytes input = bmptest::make_wide_bmp(s, kWidth, kHeight, values, bmptest::colourful_table(16, 1));
  const bmpio::RepairResult r = bmpio::repair(input);
  ASSERT_EQ(r.changes.size(), 1u);
  // The numbers follow from the input: 16 possible entries less 12 stored leaves 4 padded, and the
  // two pixels set to 13 and 15 lie in that padding. All other pixels use entry 3.
  EXPECT_EQ(r.changes[0].text, "colour table: 12 of 16 entries; 4 padded black, 2 pixels use them");
  EXPECT_EQ(r.undefined_index_pixels, 2u);
  // Those pixels are black.
  const bmpio::Image image = decoded(r.bytes());
  // The three channel bytes are combined with OR, so the result is 0 only if all of them are.
  // Pixel 5 is in the bottom row, which comes first in the decoded image.
  EXPECT_EQ(image.pixels[3 * 5] | image.pixels[3 * 5 + 1] | image.pixels[3 * 5 + 2], 0);

  // 4-4-4-4 with alpha: the translucent pixels counted.
  WideBmp a = with_masks(wide_layout(124, 16, 3), 0x0F00, 0x00F0, 0x000F, 0xF000);
  std::vector<std::uint32_t> words(std::size_t{kWidth} * kHeight, 0xF123);
  // The top four bits are alpha: 0xF in the other words is opaque and 0x7 in these 21 is not, so
  // 21 is the expected count.
  for (std::size_t i = 0; i < 21; ++i) words[i] = 0x7123;
  const bmpio::RepairResult ra = bmpio::repair(bmptest::make_wide_bmp(a, kWidth, kHeight, words, {}));
  EXPECT_EQ(ra.alpha_pixels, 21u);
  ASSERT_EQ(ra.changes.size(), 3u);
  EXPECT_EQ(ra.changes[0].text, "header: V5 (124 bytes) → 40 bytes");
  EXPECT_EQ(ra.changes[1].text, "bit-fields: masks 0F00/00F0/000F (4-4-4 bits) → 24-bit");
  EXPECT_EQ(ra.changes[2].text, "alpha dropped: 21 pixels were not opaque");

  // An alpha of 0 everywhere is a channel left unused: no pixel counted.
  std::vector<std::uint32_t> clear(std::size_t{kWidth} * kHeight, 0x0123);
  const bmpio::RepairResult rc = bmpio::repair(bmptest::make_wide_bmp(a, kWidth, kHeight, clear, {}));
  EXPECT_EQ(rc.alpha_pixels, 0u);
  EXPECT_EQ(rc.changes.back().text, "alpha dropped: it is 0 in every pixel (unused)");

  // Thousands are grouped.
  WideBmp big = with_masks(wide_layout(40, 32, 6), 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
  // Alpha 0x80 in all 1,300 pixels makes each of them count, enough to need a thousands separator.
  std::vector<std::uint32_t> many(1300, 0x80102030);
  const bmpio::RepairResult rb = bmpio::repair(bmptest::make_wide_bmp(big, 1300, 1, many, {}));
  EXPECT_EQ(rb.changes.back().text, "alpha dropped: 1,300 pixels were not opaque");
}

// Widening is exact at every level of every channel width, halves up.
TEST(RepairBitFields, WidensEveryLevelToTheNearest) {
  // For each channel width the picture is one row with a pixel per level, so pixel v carries level
  // v: from 2 pixels at 1 bit to 65,536 at 16 bits, still within the 2^20 limit on width.
  for (std::uint32_t bits = 1; bits <= 16; ++bits) {
    const std::uint32_t levels = 1u << bits;
    const std::uint32_t mask = levels - 1;
    std::vector<std::uint32_t> words(levels);
    for (std::uint32_t v = 0; v < levels; ++v) words[v] = v | (0xFF << 16);  // red in 16..23, unused
    WideBmp s = with_masks(wide_layout(40, 32, 3), 0xFF0000, mask << (bits < 16 ? 0 : 0), 0);
    // Blue carries the levels; green a fixed bit above them.
    s.masks[1] = 0;
    s.masks[2] = mask;
    // Green needs a mask of its own because a zero or overlapping one is refused. Bit 31 is clear
    // in every word, so green stays 0 and does not touch blue's levels, which take at most bits 0
    // to 15.
    s.masks[1] = 0x80000000u;
    const bmpio::RepairResult r = bmpio::repair(bmptest::make_wide_bmp(s, levels, 1, words, {}));
    ASSERT_EQ(r.status, bmpio::RepairStatus::repaired) << bits << " bits: " << r.detail;
    const bmpio::Image image = decoded(r.bytes());
    for (std::uint32_t v = 0; v < levels; ++v) {
      // round(v * 255 / (2^n - 1)) with halves up, exactly, in integers
      const std::uint32_t want = (2 * 255 * v + mask) / (2 * mask);
      // Blue is the first of a decoded pixel's three bytes, hence the index 3 * v without an
      // offset.
      ASSERT_EQ(image.pixels[3 * v], want) << bits << " bits, level " << v;
      // Checks the floating-point helper against the same result, since the references for widened
      // masks are built with it.
      ASSERT_EQ(image.pixels[3 * v], widened(v, mask)) << bits << " bits, level " << v;
    }
  }
}

// Cut short: the missing bytes read as 0, the missing rows counted.
TEST(RepairCutShort, ReadsMissingBytesAsZeroAndCountsRows) {
  const std::vector<std::uint32_t> values = values_for(24, 0, 3);
  WideBmp s = wide_layout(124, 24);
  const std::uint32_t stride = static_cast<std::uint32_t>(bmptest::stride_for(24, kWidth));
  // A row is 39 bytes padded to 40, so 85 of the 280 bytes go and 195 remain: four whole rows and
  // 35 bytes of the fifth. The row that is only partly there counts as missing, which makes 3 of
  // 7.
  s.cut = 2 * stride + 5;  // the top two rows and a part of the third
  const bmpio::RepairResult r = bmpio::repair(bmptest::make_wide_bmp(s, kWidth, kHeight, values, {}));
  ASSERT_EQ(r.status, bmpio::RepairStatus::repaired);
  EXPECT_EQ(codes_of(r), "header,cut-short");
  EXPECT_EQ(r.changes.back().text,
            "pixel data cut short: 3 of 7 rows missing, read as zero bytes (black)");
  std::vector<std::uint32_t> want = values;
  std::vector<std::uint8_t> row_bytes = bmptest::pack_pixels(24, kWidth, kHeight, values);
  row_bytes.resize(row_bytes.size() - s.cut);
  // The first resize drops the cut bytes and this one puts zeros in their place, giving the pixel
  // data as the repair should read it, with the surviving part of the fifth row kept.
  row_bytes.resize(std::size_t{stride} * kHeight, 0);
  Bytes full = bmptest::make_bmp(24, kWidth, kHeight, values);
  // A 24-bit file has no colour table, so its pixels start at 54, after the 14-byte file header
  // and the 40-byte info header.
  std::memcpy(full.data() + 54, row_bytes.data(), row_bytes.size());
  expect_same_picture(r.bytes(), full);

  // The pixel offset past the end: every row missing, entry 0.
  WideBmp p = wide_layout(56, 8);
  // Removes all the pixel data, 7 rows of 16 bytes, so the file ends where its pixels should
  // begin.
  p.cut = static_cast<std::uint32_t>(bmptest::stride_for(8, kWidth) * kHeight);
  const bmpio::RepairResult rp = bmpio::repair(
      bmptest::make_wide_bmp(p, kWidth, kHeight, values_for(8, 256, 1), bmptest::grey_table(256)));
  ASSERT_EQ(rp.status, bmpio::RepairStatus::repaired);
  EXPECT_EQ(rp.changes.back().text,
            "pixel data cut short: 7 of 7 rows missing, read as zero bytes (colour-table entry 0)");
}

// A file both programs read already is copied byte for byte, trailing bytes
// and all; a top-down one of the same layout is not.
TEST(RepairAccepted, CopiesAnAcceptedFileAsItIs) {
  Bytes input = bmptest::make_bmp(8, kWidth, kHeight, values_for(8, 256, 2));
  // Trailing bytes alone do not make a file need repair; they are reported as a change only in
  // files that are rewritten for some other reason.
  input.insert(input.end(), {1, 2, 3});
  const bmpio::RepairResult r = bmpio::repair(input);
  ASSERT_EQ(r.status, bmpio::RepairStatus::unchanged);
  EXPECT_EQ(Bytes(r.bytes().begin(), r.bytes().end()), input);
  EXPECT_STREQ(r.reason, "");

  Bytes top_down = bmptest::make_bmp(8, kWidth, kHeight, values_for(8, 256, 2));
  bmptest::patch_u32(top_down, 22, static_cast<std::uint32_t>(-static_cast<std::int32_t>(kHeight)));
  // The image size, and below it the file size, are set to 0. The expected codes name only the row
  // order, so a 0 in these fields is not reported, unlike the wrong values of the fields_sizes
  // case.
  bmptest::patch_u32(top_down, 34, 0);
  bmptest::patch_u32(top_down, 2, 0);
  const bmpio::RepairResult t = bmpio::repair(top_down);
  EXPECT_EQ(codes_of(t), "top-down");
}

// One file the repair must turn down: reason is matched in full, while detail_part only has to
// occur somewhere in the sentence.
struct Refusal {
  const char* name;
  Bytes bytes;
  const char* reason;
  const char* detail_part;
};
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

// Above 8 bits entries is 0 and 1 is passed instead, which gives the table helper one entry to
// make; the pixel values ignore it at those depths.
Bytes wide(WideBmp s, std::uint32_t width = kWidth, std::uint32_t height = kHeight) {
  const std::uint32_t entries = s.bit_count <= 8 ? 1u << s.bit_count : 0;
  return bmptest::make_wide_bmp(s, width, height,
                                values_for(s.bit_count, entries ? entries : 1, 4, width, height),
                                bmptest::grey_table(entries ? entries : 1));
}
Bytes patched(Bytes b, std::size_t at, std::uint32_t v) {
  bmptest::patch_u32(b, at, v);
  return b;
}
Bytes cut_to(Bytes b, std::size_t size) {
  b.resize(size);
  return b;
}
// A 24-bit file of a 40-byte or larger header given another bit count.
Bytes with_bits(WideBmp s, std::uint16_t bits) {
  // Byte 28 is the bit count, 14 bytes into the info header. It is changed after the file is
  // built, so the generator lays out a depth it knows and only the header makes the odd claim.
  Bytes b = wide(s);
  bmptest::patch_u16(b, 28, bits);
  return b;
}

// Most rows spoil one thing in a file that is otherwise whole. Offsets used are 10 for the pixel
// offset, 14 for the info header's size, 18 for the width and 22 for the height; in a 12-byte
// header the height is at 20. In buffer_4_gib both sides pass the 2^20 limit, but 2^20 x 1400
// pixels at even three bytes each are 4,404,019,200 bytes, above 2^32.
std::vector<Refusal> refusals() {
  // Only 12 bytes, too few for a BMP header, yet the expected reason is the signature: wrong
  // leading bytes are reported ahead of the short length.
  const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
  return {
      {"empty", {}, "truncated-header", "0 bytes"},
      {"png", png, "signature", "it looks like a PNG file"},
      {"jpeg", {0xFF, 0xD8, 0xFF, 0xE0}, "signature", "JPEG"},
      {"header_cut", cut_to(wide(wide_layout(124, 24)), 60), "truncated-header", "138-byte header"},
      {"masks_cut", cut_to(wide(with_masks(wide_layout(40, 16, 3), 0x7C00, 0x3E0, 0x1F)), 60),
       "truncated-header", "masks"},
      {"embedded_jpeg", with_bits(wide_layout(124, 24, 4), 0), "layout", "JPEG"},
      {"embedded_png", with_bits(wide_layout(40, 24, 5), 0), "layout", "PNG"},
      {"os2_huffman", wide(wide_layout(64, 1, 3)), "layout", "Huffman 1-D"},
      {"os2_rle24", wide(wide_layout(64, 24, 4)), "layout", "RLE24"},
      {"64_bit", with_bits(wide_layout(124, 32), 64), "layout", "64 bits"},
      {"bit_count_3", with_bits(wide_layout(40, 24), 3), "layout", "3 bits"},
      {"rle8_at_4_bits", wide(wide_layout(40, 4, 1)), "layout", "compression 1"},
      {"bit_fields_24", wide(wide_layout(40, 24, 3)), "layout", "compression 3"},
      {"info_size_200", patched(wide(wide_layout(40, 24)), 14, 200), "info-header-size", "200 bytes"},
      {"info_size_8", patched(wide(wide_layout(40, 24)), 14, 8), "info-header-size", "8 bytes"},
      {"offset_in_header", patched(wide(wide_layout(108, 24)), 10, 100), "pixel-offset", "byte 100"},
      {"mask_zero", wide(with_masks(wide_layout(40, 16, 3), 0x7C00, 0, 0x1F)), "layout", "broken"},
      {"mask_split", wide(with_masks(wide_layout(56, 32, 3), 0xFF00FF, 0xFF00, 0xF000000)), "layout", "broken"},
      {"mask_overlap", wide(with_masks(wide_layout(40, 16, 3), 0x7C00, 0x0FE0, 0x1F)), "layout", "broken"},
      {"mask_past_word", wide(with_masks(wide_layout(40, 16, 3), 0x3F0000, 0x3E0, 0x1F)), "layout", "broken"},
      {"alpha_overlap", wide(with_masks(wide_layout(56, 32, 3), 0xFF0000, 0xFF00, 0xFF, 0xFF800000)),
       "layout", "broken"},
      {"width_2_20_plus_1", patched(wide(wide_layout(124, 24), 1, 1), 18, (1u << 20) + 1), "size", "above 2^20"},
      {"height_minus_2_21", patched(wide(wide_layout(124, 24), 1, 1), 22, static_cast<std::uint32_t>(-(1 << 21))),
       "size", "above 2^20"},
      {"buffer_4_gib", patched(patched(wide(wide_layout(108, 32), 1, 1), 18, 1u << 20), 22, 1400),
       "size", "4 GiB"},
      {"width_negative", patched(wide(wide_layout(56, 24)), 18, 0xFFFFFFF0u), "size", "negative"},
      {"height_zero", patched(wide(wide_layout(12, 8)), 20, 0), "size", "0"},
  };
}

class RepairRefusal : public ::testing::TestWithParam<Refusal> {};

// A refusal must leave nothing that could be taken for output: the result tests false, its size is
// 0 and it lists no changes.
TEST_P(RepairRefusal, SaysWhyAndWritesNothing) {
  const Refusal& c = GetParam();
  const bmpio::RepairResult r = bmpio::repair(c.bytes);
  EXPECT_EQ(r.status, bmpio::RepairStatus::refused);
  EXPECT_FALSE(r);
  EXPECT_STREQ(r.reason, c.reason);
  EXPECT_NE(r.detail.find(c.detail_part), std::string::npos) << r.detail;
  EXPECT_EQ(r.size, 0u);
  EXPECT_TRUE(r.changes.empty());
}

INSTANTIATE_TEST_SUITE_P(Refused, RepairRefusal, ::testing::ValuesIn(refusals()),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the probe refuses a file for the same rule, the repair's reason and
// sentence are the probe's (and so bmpcheck's) word for word.
TEST(RepairRefusalWords, AreTheProbesWhereItHasTheRule) {
  const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
  const Bytes cases[] = {{},
                         png,
                         cut_to(wide(wide_layout(40, 24)), 40),
                         with_bits(wide_layout(40, 24), 3),
                         wide(wide_layout(40, 4, 1)),
                         wide(wide_layout(40, 24, 3))};
  // Judges each file twice, once by the probe and once by the repair, and compares the answers
  // with each other instead of with fixed texts, so a rewording has to reach both.
  for (const Bytes& bytes : cases) {
    bmpio::Source source = bmpio::source_of_bytes(bytes);
    bmpio::ProbeFindings findings;
    const bmpio::ProbeReason reason = bmpio::judge_bmp_header(source, &findings);
    const bmpio::RepairResult r = bmpio::repair(bytes);
    // Compares the characters, since equal codes need not be the same pointer.
    EXPECT_STREQ(r.reason, bmpio::probe_reason_code(reason));
    EXPECT_EQ(r.detail, bmpio::describe(findings));
  }
}

}  // namespace

namespace {

// Where ImageMagick is installed, its decode of the original file for the
// layouts it reads right agrees with ours of the repaired one (to 1 level
// where masks are widened: it replicates bits rather than rounding).
TEST(RepairAgainstImageMagick, SamePixelsAsItsDecodeOfTheOriginal) {
  // A missing command makes the shell return a status other than 0, and the test is then skipped,
  // not failed.
  if (std::system("convert -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no ImageMagick";
  // These must match names in kCases exactly: a name that matches no case is passed over silently
  // and its layout goes unchecked.
  const char* names[] = {"v5_32bit_plain",  "v5_32bit_alpha_mask", "os2_v1_8bit", "bit_fields_565_v3",
                         "short_table_8bit_v5", "gap_8bit", "top_down_24bit",
                         "top_down_rle8",   "v3_24bit"};
  bmptest::TempDir dir;
  for (const Case& c : kCases) {
    bool wanted = false;
    for (const char* n : names) wanted = wanted || std::string(n) == c.name;
    if (!wanted) continue;
    SCOPED_TRACE(c.name);
    const std::uint32_t full = c.layout.bit_count <= 8 ? 1u << c.layout.bit_count : 0;
    const std::uint32_t used = c.stored_entries != 0 ? c.stored_entries : full;
    // The same seeds as in RepairCase, 11 for the values and 5 for the table, so this is the very
    // file whose repair is checked there.
    const Bytes input = bmptest::make_wide_bmp(c.layout, kWidth, kHeight,
                                               values_for(c.layout.bit_count, used, 11),
                                               bmptest::colourful_table(full == 0 ? 1 : full, 5));
    ASSERT_TRUE(bmptest::write_file(dir / "in.bmp", input));
    // The rgb: output is bare samples without a header, three bytes a pixel, which is why the size
    // can be checked as 3 x 13 x 7 = 273 bytes. The single quotes keep a space in the folder's
    // path from splitting an argument.
    const std::string command = "convert '" + (dir / "in.bmp").string() + "' -depth 8 'rgb:" +
                                (dir / "out.rgb").string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const Bytes theirs = bmptest::read_file(dir / "out.rgb");
    ASSERT_EQ(theirs.size(), std::size_t{3} * kWidth * kHeight);
    const bmpio::RepairResult r = bmpio::repair(input);
    const bmpio::Image ours = decoded(r.bytes());
    // Level 3 of a 5-bit channel shows the difference: repeating its bits gives 24, while 3 x 255
    // / 31 = 24.7 rounds to 25. Unwidened pictures must agree exactly.
    const int tolerance = c.reference == Reference::widened ? 1 : 0;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        // Turns the row order round: the top row, y = 0, is row 6 in our image and starts at pixel
        // 78.
        const std::uint8_t* o = ours.pixels + 3 * ((kHeight - 1 - y) * kWidth + x);  // bottom row first
        const std::uint8_t* t = theirs.data() + 3 * (y * kWidth + x);                // top row first
        for (int k = 0; k < 3; ++k) {
          // Ours is blue, green, red and theirs red, green, blue, so channel k there is byte 2 - k
          // here.
          ASSERT_LE(std::abs(int{o[2 - k]} - int{t[k]}), tolerance) << "pixel " << x << "," << y;
        }
      }
    }
  }
}

}  // namespace

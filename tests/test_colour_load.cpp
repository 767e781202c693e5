#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "samples.h"
#include "bmpio/colour_load.h"

namespace {

using bmptest::Bytes;

constexpr std::uint8_t kUntouched = 0xCD;  // caller's storage before a load
constexpr std::size_t kGuard = 16;          // bytes past the image that must survive

// A table whose entries all differ in every channel and whose fourth bytes are
// 0xEE, so a wrong entry, a shifted index or a stray fourth byte shows.
Bytes distinct_table(unsigned entries) {
  Bytes t;
  for (unsigned i = 0; i < entries; ++i) {
    t.push_back(static_cast<std::uint8_t>(i * 37 + 1));
    t.push_back(static_cast<std::uint8_t>(i * 91 + 7));
    t.push_back(static_cast<std::uint8_t>(255 - i * 13));
    t.push_back(0xEE);
  }
  return t;
}

// Pixel values that vary along rows and between rows.
std::vector<std::uint32_t> pattern(unsigned bits, std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint32_t> v;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t hash = (x * 2654435761u) ^ (y * 40503u + 0x9E37u) ^ (x >> 3);
      if (bits <= 8) {
        v.push_back(hash % (1u << bits));
      } else if (bits == 16) {
        v.push_back(hash & 0xFFFF);
      } else if (bits == 24) {
        v.push_back(hash & 0xFFFFFF);
      } else {
        v.push_back(hash | 0x5A000000u);  // a fourth byte that must be dropped
      }
    }
  }
  return v;
}

std::uint8_t widen5(std::uint32_t v) { return static_cast<std::uint8_t>((v << 3) | (v >> 2)); }

// The RgbImage the format defines for these pixel values.
Bytes expected_rgb(unsigned bits, const Bytes& table, const std::vector<std::uint32_t>& values) {
  Bytes out;
  for (std::uint32_t v : values) {
    if (bits <= 8) {
      out.insert(out.end(), table.begin() + 4 * v, table.begin() + 4 * v + 3);
    } else if (bits == 16) {
      out.insert(out.end(), {widen5(v & 31), widen5((v >> 5) & 31), widen5((v >> 10) & 31)});
    } else {
      out.insert(out.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                             static_cast<std::uint8_t>(v >> 16)});
    }
  }
  return out;
}

struct Loaded {
  int result;
  Bytes image;  // 3 x width x height bytes
  bool guard_intact;
};

// Writes file to a fresh directory and loads it into storage prefilled with
// kUntouched, followed by guard bytes.
Loaded load(const Bytes& file, std::int32_t height, std::int32_t width) {
  bmptest::TempDir dir;
  const auto path = dir / "in.bmp";
  EXPECT_TRUE(bmptest::write_file(path, file));
  const std::size_t size = 3 * static_cast<std::size_t>(width > 0 ? width : 0) *
                           static_cast<std::size_t>(height > 0 ? height : 0);
  Bytes storage(size + kGuard, kUntouched);
  Loaded r;
  r.result = bmpio::load_rgb_image(storage.data(), path.string().c_str(), height, width);
  r.guard_intact = true;
  for (std::size_t i = size; i < storage.size(); ++i) r.guard_intact &= storage[i] == kUntouched;
  storage.resize(size);
  r.image = std::move(storage);
  return r;
}

// Reports the first differing pixel instead of two long byte strings.
void expect_image(const Bytes& have, const Bytes& want, std::uint32_t width) {
  ASSERT_EQ(have.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (have[i] != want[i]) {
      const std::size_t pixel = i / 3;
      FAIL() << "pixel (" << pixel % width << ", " << pixel / width << ") byte " << i % 3
             << ": have " << int(have[i]) << ", want " << int(want[i]);
    }
  }
}

// Every uncompressed layout with the row tails that matter, and sizes that
// take the reads through several buffer loads or split a row across them.
// Padding is filled with ones, so any padding bit taken for a pixel shows.
struct LayoutCase {
  unsigned bits;
  std::uint32_t width, height;
  const char* why;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.bits << " bits " << c.width << "x" << c.height << " (" << c.why << ")";
}

class Layouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layouts, DecodesEveryPixelAndIgnoresPadding) {
  const LayoutCase c = GetParam();
  const Bytes table = distinct_table(bmptest::table_entries_for(c.bits));
  const auto values = pattern(c.bits, c.width, c.height);
  const auto w = static_cast<std::int32_t>(c.width);
  const auto h = static_cast<std::int32_t>(c.height);
  const Bytes file = bmptest::build_bmp(bmptest::canonical_header(w, h, c.bits), table,
                                        bmptest::pack_pixels(c.bits, c.width, c.height, values, 0xFF));
  const Loaded r = load(file, h, w);
  EXPECT_EQ(r.result, 1);
  EXPECT_TRUE(r.guard_intact);
  expect_image(r.image, expected_rgb(c.bits, table, values), c.width);
}

INSTANTIATE_TEST_SUITE_P(
    ColourLoad, Layouts,
    ::testing::Values(
        LayoutCase{1, 33, 3, "second word gives only bit 7 of its first byte"},
        LayoutCase{1, 32, 2, "one full word per row"},
        LayoutCase{1, 7, 1, "tail inside the first byte"},
        LayoutCase{2, 18, 3, "second word gives fields 192 and 48"},
        LayoutCase{2, 16, 2, "one full word per row"},
        LayoutCase{4, 5, 3, "tail of five nibbles"},
        LayoutCase{4, 8, 2, "one full word per row"},
        LayoutCase{8, 5, 3, "a full word and one byte"},
        LayoutCase{8, 4, 1, "one full word"},
        LayoutCase{16, 3, 3, "odd width: last word half padding"},
        LayoutCase{16, 2, 2, "even width"},
        LayoutCase{24, 4, 3, "no padding: one read"},
        LayoutCase{24, 5, 3, "one byte of padding per row"},
        LayoutCase{24, 7, 2, "three bytes of padding per row"},
        LayoutCase{32, 3, 3, "two groups of four and one pixel"},
        LayoutCase{8, 5, 3000, "many rows per read, several reads"},
        LayoutCase{1, 70001, 2, "row wider than one read"},
        LayoutCase{2, 32769, 2, "row wider than one read"},
        LayoutCase{4, 16390, 2, "row wider than one read"},
        LayoutCase{8, 8193, 2, "row wider than one read"},
        LayoutCase{16, 4097, 2, "row wider than one read"},
        LayoutCase{24, 2731, 2, "wide padded rows"},
        LayoutCase{32, 2049, 3, "more pixels than one read"}));

TEST(ColourLoad, SixteenBitWordsWidenExactly) {
  // Width 3: a word of two pixels, then one pixel and two padding bytes.
  const Bytes file = bmptest::build_bmp(bmptest::canonical_header(3, 1, 16), {},
                                        {0xFF, 0x7F, 0x00, 0x80, 0x10, 0x00, 0xFF, 0xFF});
  const Loaded r = load(file, 1, 3);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.image, (Bytes{255, 255, 255, 0, 0, 0, 132, 0, 0}));

  // Every one of the 65536 words, bit 15 included.
  std::vector<std::uint32_t> words(65536);
  for (std::uint32_t i = 0; i < words.size(); ++i) words[i] = i;
  const Loaded all = load(bmptest::make_bmp(16, 256, 256, words), 256, 256);
  EXPECT_EQ(all.result, 1);
  expect_image(all.image, expected_rgb(16, {}, words), 256);
}

TEST(ColourLoad, FourthBytesNeverReachTheImage) {
  // The last pixel's entry is followed by its fourth byte in the table; a
  // four-byte copy would put it just past the image.
  const Bytes table = bmptest::colour_table({{1, 2, 3, 0xAA}, {4, 5, 6, 0xBB}});
  const Bytes file = bmptest::build_bmp(bmptest::canonical_header(2, 1, 1), table,
                                        bmptest::pack_pixels(1, 2, 1, {1, 0}));
  const Loaded r = load(file, 1, 2);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.image, (Bytes{4, 5, 6, 1, 2, 3}));
  EXPECT_TRUE(r.guard_intact);
}

TEST(ColourLoad, RefusalsLeaveStorageUntouched) {
  const Bytes good = bmptest::make_bmp(24, 2, 2, {1, 2, 3, 4});
  Bytes bad_planes = good;
  bmptest::patch_u16(bad_planes, 26, 2);
  struct Case {
    const char* name;
    Bytes file;
    std::int32_t height, width;
  };
  const Case cases[] = {
      {"width differs", good, 2, 3},
      {"height differs", good, 1, 2},
      {"header refused", bad_planes, 2, 2},
      {"not a bmp", Bytes{'h', 'e', 'l', 'l', 'o'}, 2, 2},
      {"negative height", good, -2, 2},
  };
  for (const Case& c : cases) {
    const Loaded r = load(c.file, c.height, c.width);
    EXPECT_EQ(r.result, 0) << c.name;
    EXPECT_EQ(r.image, Bytes(r.image.size(), kUntouched)) << c.name;
    EXPECT_TRUE(r.guard_intact) << c.name;
  }

  bmptest::TempDir dir;
  ASSERT_TRUE(bmptest::write_file(dir / "ok.bmp", good));
  EXPECT_EQ(bmpio::load_rgb_image(nullptr, (dir / "ok.bmp").string().c_str(), 2, 2), 0);
  std::uint8_t storage[12];
  std::memset(storage, kUntouched, sizeof storage);
  EXPECT_EQ(bmpio::load_rgb_image(storage, (dir / "missing.bmp").string().c_str(), 2, 2), 0);
  EXPECT_EQ(bmpio::load_rgb_image(storage, nullptr, 2, 2), 0);
  for (std::uint8_t b : storage) EXPECT_EQ(b, kUntouched);
}

TEST(ColourLoad, EmptyImagesLoadWithoutTouchingStorage) {
  struct Case {
    unsigned bits, compression;
    std::int32_t width, height;
  };
  const Case cases[] = {{24, 0, 0, 3}, {8, 0, 3, 0}, {1, 0, 0, 0}, {32, 0, 0, 5},
                        {8, 1, 0, 4},  {4, 2, 4, 0}};
  for (const Case& c : cases) {
    const Bytes table = distinct_table(bmptest::table_entries_for(c.bits));
    // Bytes after the header that a decoder must not take as pixels.
    const Bytes data(16, 0x11);
    const Bytes file = bmptest::build_bmp(
        bmptest::canonical_header(c.width, c.height, c.bits, c.compression), table, data);
    const Loaded r = load(file, c.height, c.width);
    EXPECT_EQ(r.result, 1) << c.bits << " bits " << c.width << "x" << c.height;
    EXPECT_TRUE(r.guard_intact) << c.bits << " bits " << c.width << "x" << c.height;
  }
}

TEST(ColourLoad, TruncatedFileLoadsWithMissingBytesZero) {
  // 24 bits, width 5: rows of 15 bytes and one byte of padding. The file ends
  // four bytes into row 1; the padding seek then runs past the end.
  const auto values = pattern(24, 5, 3);
  Bytes file = bmptest::make_bmp(24, 5, 3, values);
  file.resize(54 + 16 + 4);
  Bytes want = expected_rgb(24, {}, values);
  std::fill(want.begin() + 15 + 4, want.end(), 0);
  const Loaded r = load(file, 3, 5);
  EXPECT_EQ(r.result, 1);
  expect_image(r.image, want, 5);

  // 8 bits: a missing byte is index 0, so its pixel takes entry 0's colour.
  const Bytes table = distinct_table(256);
  const auto indices = pattern(8, 6, 2);
  Bytes paletted = bmptest::build_bmp(bmptest::canonical_header(6, 2, 8), table,
                                      bmptest::pack_pixels(8, 6, 2, indices));
  paletted.resize(1078 + 3);
  std::vector<std::uint32_t> seen = indices;
  std::fill(seen.begin() + 3, seen.end(), 0);
  const Loaded p = load(paletted, 2, 6);
  EXPECT_EQ(p.result, 1);
  expect_image(p.image, expected_rgb(8, table, seen), 6);
}

TEST(ColourLoad, RunLengthFilesClearPixelsTheStreamPassesOver) {
  // RLE8, 4 x 2: three pixels of entry 5, end of line, one of entry 7.
  const Bytes table8 = distinct_table(256);
  const Bytes rle8 = bmptest::make_rle_bmp(8, 4, 2, {3, 5, 0, 0, 1, 7, 0, 1}, table8);
  const Loaded r8 = load(rle8, 2, 4);
  EXPECT_EQ(r8.result, 1);
  // Pixels passed over are zero bytes, not entry 0's colour.
  Bytes want8(24, 0);
  for (int x = 0; x < 3; ++x) std::memcpy(&want8[3 * x], &table8[4 * 5], 3);
  std::memcpy(&want8[12], &table8[4 * 7], 3);
  expect_image(r8.image, want8, 4);
  EXPECT_TRUE(r8.guard_intact);

  // RLE4, 5 x 1: the table is expanded, so high and low nibbles both index it.
  const Bytes table4 = distinct_table(16);
  const Bytes rle4 = bmptest::make_rle_bmp(4, 5, 1, {3, 0x9C, 0, 1}, table4);
  const Loaded r4 = load(rle4, 1, 5);
  EXPECT_EQ(r4.result, 1);
  Bytes want4 = expected_rgb(4, table4, {9, 12, 9});
  want4.resize(15, 0);
  expect_image(r4.image, want4, 5);
}

TEST(ColourLoad, TruncatedRunLengthFileLoadsWithMissingBytesZero) {
  // An absolute run of 6 whose data stops after two bytes: its other four
  // pixels are index 0 (entry 0's colour); the rest of the image is never
  // reached and stays 0.
  const Bytes table = distinct_table(256);
  Bytes file = bmptest::make_rle_bmp(8, 4, 3, {0, 6, 9, 8}, table);
  const Loaded r = load(file, 3, 4);
  EXPECT_EQ(r.result, 1);
  Bytes want = expected_rgb(8, table, {9, 8, 0, 0, 0, 0});
  want.resize(36, 0);
  expect_image(r.image, want, 4);
}

TEST(ColourLoad, RunLengthFilesMatchTheirUncompressedTwins) {
  // Rows of bands from 1 to 321 pixels wide and rows of noise, so the encoder
  // emits encoded runs long enough to be split, absolute runs of odd and even
  // lengths up to 255, and single pixels. Decoded, the stream must give the picture the same pixel
  // values give uncompressed.
  const std::uint32_t w = 301, h = 9;
  for (unsigned bits : {8u, 4u}) {
    const Bytes table = distinct_table(1u << bits);
    std::vector<std::uint32_t> values;
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        const std::uint32_t band = x / (1 + y * y * 5);
        const std::uint32_t noise = y % 3 == 0 ? x * 2654435761u >> 13 : 0;
        values.push_back((band * 7 + y + noise) % (1u << bits));
      }
    }
    const Bytes stream = bits == 8 ? bmptest::encode_rle8(w, h, values)
                                   : bmptest::encode_rle4(w, h, values);
    const Loaded rle = load(bmptest::make_rle_bmp(bits, w, h, stream, table), h, w);
    const Loaded plain = load(bmptest::make_bmp(bits, w, h, values, table), h, w);
    EXPECT_EQ(rle.result, 1) << bits;
    EXPECT_EQ(plain.result, 1) << bits;
    expect_image(rle.image, plain.image, w);
  }
}

std::uint32_t field32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

TEST(ColourLoad, EveryGeneratedSampleLoads) {
  for (const auto& sample : bmptest::sample_set()) {
    const auto width = static_cast<std::int32_t>(field32(sample.bytes, 18));
    const auto height = static_cast<std::int32_t>(field32(sample.bytes, 22));
    const Loaded r = load(sample.bytes, height, width);
    // Rows stored top down have a negative height, for which no storage is sized.
    EXPECT_EQ(r.result, height > 0 ? 1 : 0) << sample.name;
    EXPECT_TRUE(r.guard_intact) << sample.name;
  }
}

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "samples.h"
#include "bmpio/colour_load.h"
#include "bmpio/detail/decode.h"
#include "bmpio/detail/lookup.h"
#include "bmpio/grey_load.h"
#include "bmpio/source.h"
#include "bmpio/tables.h"

namespace {

using bmptest::Bytes;

// The grey levels v whose three rounded weights add up to 256 v - 1, so that
// (v, v, v) comes out one lower.
constexpr std::array<int, 22> kOneLower = {8,   19,  34,  45,  56,  67,  78,  89,
                                           100, 111, 122, 133, 144, 159, 170, 181,
                                           192, 203, 214, 225, 236, 247};

std::uint8_t grey_of_level(int v) {
  const bool lower = std::find(kOneLower.begin(), kOneLower.end(), v) != kOneLower.end();
  return static_cast<std::uint8_t>(lower ? v - 1 : v);
}

constexpr std::uint8_t kUnwritten = 0xCD;  // storage before a load
constexpr std::size_t kGuard = 32;         // bytes after the image that must stay

struct Loaded {
  int result = -1;
  Bytes pixels;  // the image's width x height bytes
  bool guard_intact = true;
};

// Writes file to a fresh directory and loads it into storage of exactly
// width x height bytes followed by a guard.
Loaded load(const Bytes& file, std::int32_t height, std::int32_t width,
            std::uint8_t fill = kUnwritten) {
  bmptest::TempDir dir;
  const std::string path = (dir / "in.bmp").string();
  EXPECT_TRUE(bmptest::write_file(path, file));
  const std::size_t n = height > 0 && width > 0
                            ? static_cast<std::size_t>(height) * static_cast<std::size_t>(width)
                            : 0;
  Bytes storage(n + kGuard, fill);
  Loaded out;
  out.result = bmpio::load_grey_image(storage.data(), path.c_str(), height, width);
  out.pixels.assign(storage.begin(), storage.begin() + static_cast<std::ptrdiff_t>(n));
  out.guard_intact = std::all_of(storage.begin() + static_cast<std::ptrdiff_t>(n), storage.end(),
                                 [fill](std::uint8_t b) { return b == fill; });
  return out;
}

// Deterministic pixel values below limit.
std::vector<std::uint32_t> pattern(std::size_t n, std::uint32_t limit, std::uint32_t seed = 1) {
  std::vector<std::uint32_t> v(n);
  std::uint32_t x = seed;
  for (auto& p : v) {
    x = x * 1103515245u + 12345u;
    p = (x >> 16) % limit;
  }
  return v;
}

// Entry i is (255 - i, 255 - i, 255 - i, 0).
Bytes reversed_ramp() {
  Bytes table;
  for (int i = 255; i >= 0; --i) {
    const auto v = static_cast<std::uint8_t>(i);
    table.insert(table.end(), {v, v, v, 0});
  }
  return table;
}

void expect_pixels(const Bytes& have, const Bytes& want, const std::string& what) {
  ASSERT_EQ(have.size(), want.size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(int(have[i]), int(want[i])) << what << ": pixel " << i << " have "
                                          << int(have[i]) << ", want " << int(want[i]);
  }
}

TEST(WeightTables, FollowTheRoundingRule) {
  for (int i = 0; i < 256; ++i) {
    const double r = i * 0.299 * 256, g = i * 0.587 * 256, b = i * 0.114 * 256;
    for (double x : {r, g, b}) EXPECT_GT(std::fabs(x - std::floor(x) - 0.5), 1e-6) << i;
    EXPECT_EQ(bmpio::red_weight[i], std::lround(r)) << i;
    EXPECT_EQ(bmpio::green_weight[i], std::lround(g)) << i;
    EXPECT_EQ(bmpio::blue_weight[i], std::lround(b)) << i;
  }
}

TEST(Luma, WhiteBlackAndPrimaries) {
  struct Case {
    std::uint8_t blue, green, red, grey;
  };
  for (const Case c : {Case{255, 255, 255, 255}, Case{0, 0, 0, 0}, Case{0, 0, 255, 76},
                       Case{0, 255, 0, 149}, Case{255, 0, 0, 29}}) {
    EXPECT_EQ(int(bmpio::luma(c.blue, c.green, c.red)), int(c.grey))
        << int(c.blue) << "," << int(c.green) << "," << int(c.red);
  }
}

TEST(Luma, GreysKeepTheirLevelExceptTheTwentyTwo) {
  for (int v = 0; v < 256; ++v) {
    const auto b = static_cast<std::uint8_t>(v);
    EXPECT_EQ(int(bmpio::luma(b, b, b)), int(grey_of_level(v))) << v;
  }
}

// 8 bits: only the exact ramp passes pixel values through; any other table,
// however close, converts each entry through luma. Two widths: without row
// padding (one read for the image) and with three padding bytes per row.
TEST(Grey8bit, RampShortcutVersusConvertingPath) {
  struct TableCase {
    const char* name;
    int patch_offset;  // a byte of the ramp set to 1, or -1
    bool reversed;
  };
  for (const auto& [w, h] : {std::pair{16, 16}, std::pair{13, 20}}) {
    std::vector<std::uint32_t> values(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = (i * 7) % 256;
    for (const TableCase c : {TableCase{"ramp", -1, false},
                              TableCase{"fourth byte of entry 0", 3, false},
                              TableCase{"fourth byte of entry 200", 803, false},
                              TableCase{"fourth byte of entry 255", 1023, false},
                              TableCase{"reversed", -1, true}}) {
      Bytes table = bmptest::grey_table(256);
      if (c.patch_offset >= 0) table[static_cast<std::size_t>(c.patch_offset)] = 1;
      if (c.reversed) table = reversed_ramp();
      const auto header = bmptest::canonical_header(w, h, 8);
      const Bytes file = bmptest::build_bmp(
          header, table, bmptest::pack_pixels(8, std::uint32_t(w), std::uint32_t(h), values, 0xEE));
      Bytes want(values.size());
      for (std::size_t i = 0; i < values.size(); ++i) {
        const int p = int(values[i]);
        want[i] = c.patch_offset < 0 && !c.reversed ? std::uint8_t(p)
                  : c.reversed                      ? grey_of_level(255 - p)
                                                    : grey_of_level(p);
      }
      const Loaded got = load(file, h, w);
      const std::string what = std::string(c.name) + " width " + std::to_string(w);
      EXPECT_EQ(got.result, 1) << what;
      EXPECT_TRUE(got.guard_intact) << what;
      expect_pixels(got.pixels, want, what);
    }
  }
  // The examples by name: 8 stays 8 on the ramp and becomes 7 off it; the
  // reversed ramp turns 0 into 255 and 247 (entry 8, 8, 8) into 7.
  Bytes off_ramp = bmptest::grey_table(256);
  off_ramp[4 * 100 + 3] = 1;
  const std::vector<std::uint32_t> four = {8, 0, 255, 247};
  EXPECT_EQ(load(bmptest::make_bmp(8, 4, 1, four, bmptest::grey_table(256)), 1, 4).pixels,
            (Bytes{8, 0, 255, 247}));
  EXPECT_EQ(load(bmptest::make_bmp(8, 4, 1, four, off_ramp), 1, 4).pixels, (Bytes{7, 0, 255, 246}));
  EXPECT_EQ(load(bmptest::make_bmp(8, 4, 1, four, reversed_ramp()), 1, 4).pixels,
            (Bytes{246, 255, 0, 7}));
}

// The paletted decoders: widths that end a row on a word boundary, one pixel
// into a new word, and with most of the last word padding. Padding bits and
// bytes are all ones, selecting table entries that must never show up.
TEST(GreyPaletted, RowsOfReadWordsAndTails) {
  struct Case {
    unsigned bits;
    std::vector<std::uint32_t> widths;
  };
  // Each table mixes greys with colours of known luma; expected greys per entry.
  auto table_for = [](unsigned bits, Bytes* table, Bytes* greys) {
    const unsigned n = 1u << bits;
    table->clear();
    greys->clear();
    for (unsigned i = 0; i < n; ++i) {
      std::array<std::uint8_t, 4> e;
      std::uint8_t g;
      switch (i % 5) {
        case 1: e = {255, 0, 0, 9}; g = 29; break;   // blue
        case 2: e = {0, 255, 0, 0}; g = 149; break;  // green
        case 3: e = {0, 0, 255, 0}; g = 76; break;   // red
        default: {
          const int v = int((i * 255) / (n - 1));
          e = {std::uint8_t(v), std::uint8_t(v), std::uint8_t(v), 0};
          g = grey_of_level(v);
        }
      }
      if (n == 2 && i == 1) {  // 1 bit: black and white
        e = {255, 255, 255, 0};
        g = 255;
      }
      table->insert(table->end(), e.begin(), e.end());
      greys->push_back(g);
    }
  };
  for (const Case& c : {Case{1, {1, 31, 32, 33, 70}}, Case{2, {1, 15, 16, 17, 18}},
                        Case{4, {1, 5, 7, 8, 9}}, Case{8, {1, 3, 4, 5, 6}}}) {
    Bytes table, greys;
    table_for(c.bits, &table, &greys);
    for (const std::uint32_t w : c.widths) {
      const std::uint32_t h = 3;
      const auto values = pattern(std::size_t(w) * h, 1u << c.bits, w);
      const Bytes file = bmptest::build_bmp(
          bmptest::canonical_header(std::int32_t(w), std::int32_t(h), c.bits), table,
          bmptest::pack_pixels(c.bits, w, h, values, 0xFF));
      Bytes want;
      for (auto v : values) want.push_back(greys[v]);
      const Loaded got = load(file, std::int32_t(h), std::int32_t(w));
      const std::string what = std::to_string(c.bits) + " bits, width " + std::to_string(w);
      EXPECT_EQ(got.result, 1) << what;
      EXPECT_TRUE(got.guard_intact) << what;
      expect_pixels(got.pixels, want, what);
    }
  }
}

// The lookups index grey bytes by masked pixel bytes, like the colour lookup;
// only the first byte of each used entry is defined.
TEST(GreyLookups, CopiesForEveryMask) {
  std::uint8_t lookup[bmpio::detail::kLookupBytes];
  auto fill = [&lookup](std::initializer_list<std::array<std::uint8_t, 3>> entries) {
    std::memset(lookup, 0x77, sizeof lookup);
    std::size_t i = 0;
    for (const auto& e : entries) {
      std::memcpy(lookup + 4 * i++, e.data(), 3);
    }
  };
  auto grey = [&lookup](unsigned index) { return int(bmpio::detail::grey_byte(lookup, index)); };

  fill({{0, 0, 0}, {0, 0, 255}});
  bmpio::detail::make_grey_lookup_1bit(lookup);
  EXPECT_EQ(grey(0), 0);
  for (unsigned m = 1; m <= 128; m <<= 1) EXPECT_EQ(grey(m), 76) << m;

  fill({{10, 10, 10}, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}});
  bmpio::detail::make_grey_lookup_2bit(lookup);
  const int want2[4] = {10, 76, 149, 29};
  for (unsigned v = 0; v < 4; ++v) {
    for (unsigned shift : {0u, 2u, 4u, 6u}) {
      EXPECT_EQ(grey(v << shift), want2[v]) << v << "<<" << shift;
    }
  }

  fill({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}, {6, 6, 6}, {7, 7, 7},
        {8, 8, 8}, {9, 9, 9}, {10, 10, 10}, {11, 11, 11}, {12, 12, 12}, {13, 13, 13},
        {14, 14, 14}, {255, 255, 255}});
  bmpio::detail::make_grey_lookup_4bit(lookup);
  for (unsigned v = 0; v < 16; ++v) {
    const int want = v == 15 ? 255 : grey_of_level(int(v));
    EXPECT_EQ(grey(v), want) << v;
    EXPECT_EQ(grey(v << 4), want) << v << "<<4";
  }
}

// Each uncompressed decoder consumes exactly stride x height bytes, so the
// byte after the pixel data is the next one the source delivers, from a file
// and from memory alike.
TEST(GreyDecoders, ConsumeExactlyTheirRows) {
  using Decoder = void (*)(bmpio::Source&, bmpio::detail::LoadWork&, std::uint8_t*,
                           std::uint32_t, std::uint32_t);
  struct Case {
    const char* name;
    unsigned bits;
    Decoder decode;
    std::vector<std::uint32_t> widths;
  };
  const Case cases[] = {
      {"1bit", 1, bmpio::detail::decode_grey_1bit, {1, 32, 33}},
      {"2bit", 2, bmpio::detail::decode_grey_2bit, {1, 16, 18}},
      {"4bit", 4, bmpio::detail::decode_grey_4bit, {5, 8, 9}},
      {"8bit", 8, bmpio::detail::decode_grey_8bit, {4, 5}},
      {"8bit_ramp", 8, bmpio::detail::decode_grey_8bit_ramp, {4, 5, 7}},
      {"16bit", 16, bmpio::detail::decode_grey_16bit, {2, 3}},
      {"24bit", 24, bmpio::detail::decode_grey_24bit, {3, 4, 5}},
      {"32bit", 32, bmpio::detail::decode_grey_32bit, {1, 3, 4}},
  };
  auto work = std::make_unique<bmpio::detail::LoadWork>();
  std::memset(work->lookup, 0, sizeof work->lookup);
  for (const Case& c : cases) {
    for (const std::uint32_t w : c.widths) {
      const std::uint32_t h = 3;
      const long data = long(bmptest::stride_for(c.bits, w) * h);
      const Bytes bytes(std::size_t(data) + 8, 0x42);
      for (const bool from_file : {true, false}) {
        SCOPED_TRACE(std::string(c.name) + " width " + std::to_string(w) +
                     (from_file ? ", from a file" : ", from memory"));
        std::FILE* f = nullptr;
        bmpio::Source source = bmpio::source_of_bytes(bytes);
        if (from_file) {
          f = std::tmpfile();
          ASSERT_NE(f, nullptr);
          std::fwrite(bytes.data(), 1, bytes.size(), f);
          std::rewind(f);
          source = bmpio::source_of_file(f);
        }
        Bytes grey(std::size_t(w) * h + kGuard, kUnwritten);
        c.decode(source, *work, grey.data(), h, w);
        EXPECT_EQ(source.position, std::uint64_t(data));
        if (f != nullptr) {
          EXPECT_EQ(std::ftell(f), data);
          std::fclose(f);
        }
        EXPECT_TRUE(std::all_of(grey.end() - kGuard, grey.end(),
                                [](std::uint8_t b) { return b == kUnwritten; }));
      }
    }
  }
}

TEST(Grey16bit, FiveBitChannelsWidenedThenWeighed) {
  // Width 3: a word of two pixels and a word of one pixel and padding per row.
  const std::vector<std::uint32_t> words = {0x7FFF, 0x8000, 0x001F, 0x03E0, 0x7C00, 0x4210};
  const Bytes file = bmptest::build_bmp(bmptest::canonical_header(3, 2, 16), {},
                                        bmptest::pack_pixels(16, 3, 2, words, 0xFF));
  const Loaded got = load(file, 2, 3);
  EXPECT_EQ(got.result, 1);
  EXPECT_TRUE(got.guard_intact);
  // 0x4210 has 16 in every field, widened to 132.
  expect_pixels(got.pixels, Bytes{255, 0, 29, 149, 76, 132}, "16 bits");
  // Bit 15 never matters.
  const Bytes high = bmptest::make_bmp(16, 2, 1, {0xFFFF, 0x8000 | 0x4210});
  expect_pixels(load(high, 1, 2).pixels, Bytes{255, 132}, "bit 15");
}

// 24 and 32 bits: every pixel through luma of its first three bytes; widths
// with each row tail (24 bits) and pixel counts with each remainder of four
// (32 bits, whose rows have no padding).
TEST(GreyDirectColour, PixelsAndRowTails) {
  struct Colour {
    std::uint32_t rgb;
    std::uint8_t grey;
  };
  const Colour colours[] = {{0xFFFFFF, 255}, {0x000000, 0},   {0xFF0000, 76},  {0x00FF00, 149},
                            {0x0000FF, 29},  {0x080808, 7},   {0x646464, 99},  {0x424242, 66},
                            {0xF7F7F7, 246}, {0x858585, 132}, {0xC8C8C8, 200}};
  struct Case {
    unsigned bits;
    std::uint32_t width, height;
  };
  for (const Case c : {Case{24, 1, 3}, Case{24, 2, 2}, Case{24, 3, 2}, Case{24, 4, 2},
                       Case{24, 5, 3}, Case{24, 9, 2}, Case{32, 3, 3}, Case{32, 2, 3},
                       Case{32, 4, 1}, Case{32, 7, 1}, Case{32, 5, 5}}) {
    std::vector<std::uint32_t> values;
    Bytes want;
    for (std::size_t i = 0; i < std::size_t(c.width) * c.height; ++i) {
      const Colour& col = colours[(i * 5) % std::size(colours)];
      // A fourth byte that would change every result if it were read.
      values.push_back(col.rgb | (c.bits == 32 ? (std::uint32_t(i * 37 + 11) & 0xFF) << 24 : 0));
      want.push_back(col.grey);
    }
    const Bytes file = bmptest::build_bmp(
        bmptest::canonical_header(std::int32_t(c.width), std::int32_t(c.height), c.bits), {},
        bmptest::pack_pixels(c.bits, c.width, c.height, values, 0xFF));
    const Loaded got = load(file, std::int32_t(c.height), std::int32_t(c.width));
    const std::string what = std::to_string(c.bits) + " bits " + std::to_string(c.width) + "x" +
                             std::to_string(c.height);
    EXPECT_EQ(got.result, 1) << what;
    EXPECT_TRUE(got.guard_intact) << what;
    expect_pixels(got.pixels, want, what);
  }
}

// RLE8 through the loader: the exact ramp passes values through, any other
// table converts them; pixels the stream passes over are 0 whatever the
// storage held and whatever entry 0 is.
TEST(GreyLoadRle, Rle8RampAndConvertingTables) {
  // 4 x 3: a run of one 8; an absolute run 8, 19, 100 (with its padding byte);
  // end of line; a run of two 247; end of bitmap.
  const Bytes stream = {0x01, 8, 0x00, 0x03, 8, 19, 100, 0xEE, 0x00, 0x00, 0x02, 247, 0x00, 0x01};
  Bytes off_ramp = bmptest::grey_table(256);
  off_ramp[0] = off_ramp[1] = off_ramp[2] = 50;  // entry 8 stays (8, 8, 8)
  struct Case {
    const char* name;
    Bytes table;
    Bytes want;
  };
  const Case cases[] = {
      {"ramp", bmptest::grey_table(256), Bytes{8, 8, 19, 100, 247, 247, 0, 0, 0, 0, 0, 0}},
      {"converting", off_ramp, Bytes{7, 7, 18, 99, 246, 246, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const Loaded got = load(bmptest::make_rle_bmp(8, 4, 3, stream, c.table), 3, 4);
    EXPECT_EQ(got.result, 1) << c.name;
    EXPECT_TRUE(got.guard_intact) << c.name;
    expect_pixels(got.pixels, c.want, c.name);
  }
}

TEST(GreyLoadRle, Rle4NibblesThroughTheGreyLookup) {
  // Greys 17 i, with entry 1 pure red (76); 34 comes out as 33.
  const Bytes table = [] {
    Bytes t = bmptest::grey_table(16, 17);
    t[4] = 0, t[5] = 0, t[6] = 255;
    return t;
  }();
  // 4 x 3: the run 1, 2, 1, 2; end of line; a run of three 3s; an absolute
  // run of nibbles 15, 0, 1 spilling into row 2; end of bitmap.
  const Bytes stream = {0x04, 0x12, 0x00, 0x00, 0x03, 0x33, 0x00, 0x03, 0xF0, 0x1F, 0x00, 0x01};
  const Loaded got = load(bmptest::make_rle_bmp(4, 4, 3, stream, table), 3, 4);
  EXPECT_EQ(got.result, 1);
  EXPECT_TRUE(got.guard_intact);
  expect_pixels(got.pixels, Bytes{76, 33, 76, 33, 51, 51, 51, 255, 0, 76, 0, 0}, "RLE4");
}

// Bytes the file does not deliver read as 0: a truncated file still loads,
// and every pixel of the storage is written.
TEST(GreyLoad, TruncatedFilesLoadWithZeroPixels) {
  struct Case {
    const char* name;
    Bytes file;
    std::size_t keep;  // bytes of the file that remain
    std::int32_t width, height;
    Bytes want;
  };
  const Bytes ramp = bmptest::grey_table(256);
  const Case cases[] = {
      // 24 bits, 4 x 2: the second row is missing.
      {"24 bits", bmptest::make_bmp(24, 4, 2, std::vector<std::uint32_t>(8, 0x0000FF)), 54 + 12, 4,
       2, Bytes{29, 29, 29, 29, 0, 0, 0, 0}},
      // Ramp, width 5 (rows read one by one with a seek over padding): the
      // file ends two bytes into the second row.
      {"8 bits ramp", bmptest::make_bmp(8, 5, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, ramp),
       1078 + 8 + 2, 5, 2, Bytes{1, 2, 3, 4, 5, 6, 7, 0, 0, 0}},
      // 4 bits: the file ends inside the colour table; missing entries are
      // black, and so are the missing pixels.
      {"4 bits", bmptest::make_bmp(4, 2, 1, {15, 0}), 54 + 60 + 2, 2, 1, Bytes{0, 0}},
      {"1 bit", bmptest::make_bmp(1, 3, 2, {1, 0, 1, 1, 1, 1}), 62 + 4, 3, 2,
       Bytes{255, 0, 255, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Bytes file = c.file;
    file.resize(c.keep);
    const Loaded got = load(file, c.height, c.width);
    EXPECT_EQ(got.result, 1) << c.name;
    expect_pixels(got.pixels, c.want, c.name);
  }
}

TEST(GreyLoad, EmptyImagesReadNothingAndSucceed) {
  for (const auto& [w, h] : {std::pair{0, 3}, std::pair{3, 0}}) {
    for (unsigned bits : {1u, 8u, 24u, 32u}) {
      const Bytes file = bmptest::make_bmp(bits, w, h, {});
      const Loaded got = load(file, h, w);
      EXPECT_EQ(got.result, 1) << bits << " bits " << w << "x" << h;
      EXPECT_TRUE(got.guard_intact);
    }
  }
}

// Every refusal leaves the caller's storage exactly as it was.
TEST(GreyLoad, RefusalsLeaveStorageUntouched) {
  bmptest::TempDir dir;
  const std::string good = (dir / "good.bmp").string();
  const std::string bad = (dir / "bad.bmp").string();
  const std::string top_down = (dir / "top_down.bmp").string();
  ASSERT_TRUE(bmptest::write_file(good, bmptest::make_bmp(8, 3, 2, {1, 2, 3, 4, 5, 6})));
  Bytes refused = bmptest::make_bmp(8, 3, 2, {1, 2, 3, 4, 5, 6});
  refused[1] = 'A';
  ASSERT_TRUE(bmptest::write_file(bad, refused));
  // Rows stored top down: the probe passes it when both size fields are 0.
  auto header = bmptest::canonical_header(3, -2, 8);
  header.image_size = 0;
  header.file_size = 0;
  ASSERT_TRUE(bmptest::write_file(
      top_down, bmptest::build_bmp(header, bmptest::grey_table(256),
                                   bmptest::pack_pixels(8, 3, 2, {1, 2, 3, 4, 5, 6}))));
  const std::string missing = (dir / "missing.bmp").string();

  struct Case {
    const char* name;
    bool null_storage;
    const std::string* path;
    std::int32_t height, width;
  };
  const Case cases[] = {
      {"null storage", true, &good, 2, 3},  {"missing file", false, &missing, 2, 3},
      {"refused header", false, &bad, 2, 3}, {"height differs", false, &good, 3, 3},
      {"width differs", false, &good, 2, 2}, {"negative height", false, &top_down, -2, 3},
  };
  for (const Case& c : cases) {
    Bytes storage(64, kUnwritten);
    const int result = bmpio::load_grey_image(c.null_storage ? nullptr : storage.data(),
                                              c.path->c_str(), c.height, c.width);
    EXPECT_EQ(result, 0) << c.name;
    EXPECT_TRUE(std::all_of(storage.begin(), storage.end(),
                            [](std::uint8_t b) { return b == kUnwritten; }))
        << c.name;
  }
  Bytes storage(6, kUnwritten);
  EXPECT_EQ(bmpio::load_grey_image(storage.data(), good.c_str(), 2, 3), 1) << "the good file loads";
}

// The grey and colour decoders are separate families; on every generated
// sample the grey image must be the luma of the colour image, except that a
// file with the exact ramp table (8 bits or RLE8) keeps its pixel values.
TEST(GreyLoad, AgreesWithTheColourLoaderOnEverySample) {
  auto field32 = [](const Bytes& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
  };
  for (const auto& sample : bmptest::sample_set()) {
    const auto width = static_cast<std::int32_t>(field32(sample.bytes, 18));
    const auto height = static_cast<std::int32_t>(field32(sample.bytes, 22));
    if (height <= 0 || width <= 0) continue;  // no storage is sized for these
    const bool ramp = sample.bytes[28] == 8 &&
                      std::memcmp(sample.bytes.data() + 54, bmpio::GreyRamp, 1024) == 0;
    const Loaded grey = load(sample.bytes, height, width);
    ASSERT_EQ(grey.result, 1) << sample.name;
    EXPECT_TRUE(grey.guard_intact) << sample.name;

    bmptest::TempDir dir;
    const std::string path = (dir / "in.bmp").string();
    ASSERT_TRUE(bmptest::write_file(path, sample.bytes));
    Bytes rgb(3 * std::size_t(width) * std::size_t(height));
    ASSERT_EQ(bmpio::load_rgb_image(rgb.data(), path.c_str(), height, width), 1) << sample.name;
    Bytes want(grey.pixels.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      const std::uint8_t* p = &rgb[3 * i];
      want[i] = ramp ? p[0] : bmpio::luma(p[0], p[1], p[2]);
    }
    expect_pixels(grey.pixels, want, sample.name);
  }
}

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "bmpio/detail/load.h"
#include "bmpio/dispatch.h"
#include "bmpio/image.h"
#include "bmpio/tables.h"

namespace {

using bmptest::Bytes;

constexpr std::uint8_t kUnwritten = 0xCD;

bool all_unwritten(const Bytes& b) {
  return std::all_of(b.begin(), b.end(), [](std::uint8_t x) { return x == kUnwritten; });
}

struct Dispatched {
  int result = -1;
  Bytes grey;  // width x height bytes
  Bytes rgb;   // 3 x width x height bytes
  bool guards_intact = true;
};

// Writes file to a fresh directory and dispatches it into separate grey and
// colour storage of exactly the image's size, each followed by a guard.
Dispatched dispatch(const Bytes& file, std::int32_t height, std::int32_t width,
                    std::uint32_t bit_count) {
  bmptest::TempDir dir;
  const std::string path = (dir / "in.bmp").string();
  EXPECT_TRUE(bmptest::write_file(path, file));
  const std::size_t n = std::size_t(height) * std::size_t(width);
  constexpr std::size_t kGuard = 16;
  Bytes grey(n + kGuard, kUnwritten), rgb(3 * n + kGuard, kUnwritten);
  Dispatched out;
  out.result = bmpio::load_image(grey.data(), rgb.data(), path.c_str(), height, width, bit_count);
  out.guards_intact = all_unwritten(Bytes(grey.begin() + std::ptrdiff_t(n), grey.end())) &&
                      all_unwritten(Bytes(rgb.begin() + std::ptrdiff_t(3 * n), rgb.end()));
  grey.resize(n);
  rgb.resize(3 * n);
  out.grey = grey;
  out.rgb = rgb;
  // The same bytes opened from memory and loaded as judged: the same choice
  // and the same pixels.
  if (out.result != 0 && n != 0) {
    const bmpio::ImageResult r = bmpio::read_image(file, bmpio::LoadAs::as_judged);
    EXPECT_EQ(r.status, bmpio::ImageStatus::ok);
    EXPECT_EQ(static_cast<int>(r.image.channels()), out.result) << "read_image from memory";
    if (r && static_cast<int>(r.image.channels()) == out.result) {
      EXPECT_EQ(Bytes(r.image.pixels, r.image.pixels + r.image.byte_count()),
                out.result == 1 ? out.grey : out.rgb)
          << "read_image from memory";
    }
  }
  return out;
}

// The blue, green, red bytes of the table entries the values select.
Bytes colours_of(const Bytes& table, const std::vector<std::uint32_t>& values) {
  Bytes out;
  for (auto v : values) out.insert(out.end(), &table[4 * v], &table[4 * v] + 3);
  return out;
}

Bytes with_entry(Bytes table, std::size_t index, std::array<std::uint8_t, 4> entry) {
  std::copy(entry.begin(), entry.end(), table.begin() + std::ptrdiff_t(4 * index));
  return table;
}

// Paletted files: the table alone decides, and the file is decoded once,
// into the image the decision names; the other image stays untouched.
TEST(LoadImage, PalettedFilesAreJudgedByTheirColourTable) {
  struct Case {
    const char* name;
    unsigned bits;
    std::int32_t width, height;
    Bytes table;
    std::vector<std::uint32_t> values;
    int result;
    Bytes grey;  // the expected GreyImage for result 1
  };
  const Bytes ramp = bmptest::grey_table(256);
  const Case cases[] = {
      {"8-bit ramp", 8, 5, 2, ramp, {0, 8, 19, 100, 255, 1, 2, 3, 4, 5}, 1,
       Bytes{0, 8, 19, 100, 255, 1, 2, 3, 4, 5}},
      {"255 greys and an unused (0, 0, 255)", 8, 3, 2, with_entry(ramp, 77, {0, 0, 255, 0}),
       {0, 8, 76, 78, 200, 255}, 3, {}},
      {"8 bits, last entry coloured", 8, 2, 1, with_entry(ramp, 255, {255, 255, 0, 0}), {1, 2}, 3,
       {}},
      {"1-bit black and white", 1, 3, 2, bmptest::colour_table({{0, 0, 0, 0}, {255, 255, 255, 0}}),
       {0, 1, 1, 1, 0, 0}, 1, Bytes{0, 255, 255, 255, 0, 0}},
      {"1-bit black and (255, 255, 254)", 1, 3, 2,
       bmptest::colour_table({{0, 0, 0, 0}, {255, 255, 254, 0}}), {0, 1, 1, 1, 0, 0}, 3, {}},
      {"2-bit greys, width 18", 2, 18, 1,
       bmptest::colour_table(
           {{0, 0, 0, 0}, {85, 85, 85, 0}, {170, 170, 170, 0}, {255, 255, 255, 0}}),
       {0, 1, 2, 3, 3, 2, 1, 0, 0, 1, 2, 3, 3, 2, 1, 0, 2, 3}, 1,
       // 170 is one of the levels that come out one lower.
       Bytes{0, 85, 169, 255, 255, 169, 85, 0, 0, 85, 169, 255, 255, 169, 85, 0, 169, 255}},
      {"4-bit greys, one fourth byte 200", 4, 3, 1,
       with_entry(bmptest::grey_table(16, 17), 3, {7, 7, 7, 200}), {3, 15, 0}, 1,
       Bytes{7, 255, 0}},
      {"4 bits, last entry coloured", 4, 3, 1,
       with_entry(bmptest::grey_table(16, 17), 15, {1, 1, 2, 0}),
       {3, 15, 0}, 3, {}},
  };
  for (const Case& c : cases) {
    const Bytes file = bmptest::make_bmp(c.bits, c.width, c.height, c.values, c.table);
    const Dispatched d = dispatch(file, c.height, c.width, c.bits);
    EXPECT_EQ(d.result, c.result) << c.name;
    EXPECT_TRUE(d.guards_intact) << c.name;
    if (c.result == 1) {
      EXPECT_EQ(d.grey, c.grey) << c.name;
      EXPECT_TRUE(all_unwritten(d.rgb)) << c.name << ": colour image touched";
    } else {
      EXPECT_EQ(d.rgb, colours_of(c.table, c.values)) << c.name;
      EXPECT_TRUE(all_unwritten(d.grey)) << c.name << ": grey image touched";
    }
  }
}

// Run-length encoded files are judged by their table like the others.
TEST(LoadImage, RleFilesAreJudgedByTheirColourTable) {
  // RLE4, grey table: a run of 0, 15, 0 then end of bitmap.
  const Bytes rle4 = bmptest::make_rle_bmp(4, 3, 1, {0x03, 0x0F, 0x00, 0x01});
  const Dispatched grey = dispatch(rle4, 1, 3, 4);
  EXPECT_EQ(grey.result, 1);
  EXPECT_EQ(grey.grey, (Bytes{0, 255, 0}));
  EXPECT_TRUE(all_unwritten(grey.rgb));

  // RLE8, one coloured entry: a run of two 5s then end of bitmap.
  const Bytes table = with_entry(bmptest::grey_table(256), 5, {10, 20, 30, 0});
  const Bytes rle8 = bmptest::make_rle_bmp(8, 2, 1, {0x02, 0x05, 0x00, 0x01}, table);
  const Dispatched colour = dispatch(rle8, 1, 2, 8);
  EXPECT_EQ(colour.result, 3);
  EXPECT_EQ(colour.rgb, (Bytes{10, 20, 30, 10, 20, 30}));
  EXPECT_TRUE(all_unwritten(colour.grey));
}

// Files without a table are decoded as colour and judged by their pixels; an
// all-grey one fills both images.
TEST(LoadImage, DirectColourFilesAreJudgedByTheirPixels) {
  struct Case {
    const char* name;
    unsigned bits;
    std::int32_t width, height;
    std::vector<std::uint32_t> values;
    int result;
    Bytes rgb;  // the decoded colours
  };
  auto greys = [](std::initializer_list<std::uint8_t> levels) {
    Bytes out;
    for (auto v : levels) out.insert(out.end(), {v, v, v});
    return out;
  };
  const std::vector<std::uint32_t> grey24 = {0x000000, 0x0A0A0A, 0x808080, 0xFFFFFF, 0x111111,
                                             0x222222, 0x333333, 0x444444, 0x555555};
  const Bytes grey24_rgb = greys({0, 10, 128, 255, 17, 34, 51, 68, 85});
  std::vector<Case> cases = {
      {"24 bits, all grey", 24, 3, 3, grey24, 1, grey24_rgb},
      // 16 bits: equal 5-bit fields widen to equal bytes (16 -> 132).
      {"16 bits, equal fields", 16, 3, 1, {0x0000, 0x4210, 0x7FFF | 0x8000}, 1,
       greys({0, 132, 255})},
      {"16 bits, one field differs", 16, 3, 1, {0x0000, 0x4211, 0x7FFF}, 3,
       Bytes{0, 0, 0, 140, 132, 132, 255, 255, 255}},
      // 32 bits: the fourth byte may hold anything.
      {"32 bits, grey with any fourth byte", 32, 2, 3,
       {0x12000000, 0xFF0A0A0A, 0x7F808080, 0x01FFFFFF, 0x00212121, 0xAB050505}, 1,
       greys({0, 10, 128, 255, 33, 5})},
  };
  // One (10, 10, 11) pixel (blue, green, red) anywhere: in the first or last
  // group of four, or among the remaining pixel.
  for (std::size_t at : {0u, 3u, 5u, 8u}) {
    Case c{"24 bits, one (10, 10, 11) pixel", 24, 3, 3, grey24, 3, grey24_rgb};
    c.values[at] = 0x0B0A0A;
    c.rgb[3 * at] = 10, c.rgb[3 * at + 1] = 10, c.rgb[3 * at + 2] = 11;
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    const Bytes file = bmptest::make_bmp(c.bits, c.width, c.height, c.values);
    const Dispatched d = dispatch(file, c.height, c.width, c.bits);
    EXPECT_EQ(d.result, c.result) << c.name;
    EXPECT_TRUE(d.guards_intact) << c.name;
    EXPECT_EQ(d.rgb, c.rgb) << c.name;
    if (c.result == 1) {
      Bytes blue;
      for (std::size_t i = 0; i < c.rgb.size(); i += 3) blue.push_back(c.rgb[i]);
      EXPECT_EQ(d.grey, blue) << c.name;
    } else {
      EXPECT_TRUE(all_unwritten(d.grey)) << c.name << ": grey image touched";
    }
  }
}

TEST(LoadImage, FailuresReturnZero) {
  bmptest::TempDir dir;
  Bytes grey(64, kUnwritten), rgb(192, kUnwritten);
  const std::string missing = (dir / "missing.bmp").string();
  EXPECT_EQ(bmpio::load_image(grey.data(), rgb.data(), missing.c_str(), 2, 3, 8), 0);
  EXPECT_EQ(bmpio::load_image(grey.data(), rgb.data(), nullptr, 2, 3, 8), 0);

  const std::string paletted = (dir / "grey.bmp").string();
  const std::string direct = (dir / "direct.bmp").string();
  ASSERT_TRUE(bmptest::write_file(paletted, bmptest::make_bmp(8, 3, 2, {1, 2, 3, 4, 5, 6})));
  ASSERT_TRUE(
      bmptest::write_file(direct, bmptest::make_bmp(24, 3, 2, std::vector<std::uint32_t>(6))));
  // The size must be the caller's, on the grey and on the colour path.
  EXPECT_EQ(bmpio::load_image(grey.data(), rgb.data(), paletted.c_str(), 3, 3, 8), 0);
  EXPECT_EQ(bmpio::load_image(grey.data(), rgb.data(), direct.c_str(), 2, 4, 24), 0);
  EXPECT_TRUE(all_unwritten(grey));
  // Nowhere to put the grey picture.
  EXPECT_EQ(bmpio::load_image(nullptr, rgb.data(), paletted.c_str(), 2, 3, 8), 0);
  EXPECT_EQ(bmpio::load_image(nullptr, rgb.data(), direct.c_str(), 2, 3, 24), 0);
  // A bit count other than the file's is refused too, before anything is
  // written.
  EXPECT_EQ(bmpio::load_image(grey.data(), rgb.data(), paletted.c_str(), 2, 3, 24), 0);
  EXPECT_EQ(bmpio::load_image(grey.data(), rgb.data(), direct.c_str(), 2, 3, 8), 0);
  EXPECT_TRUE(all_unwritten(grey));
  EXPECT_TRUE(all_unwritten(rgb));
  EXPECT_EQ(bmpio::load_image(grey.data(), rgb.data(), paletted.c_str(), 2, 3, 8), 1);
  EXPECT_EQ(Bytes(grey.begin(), grey.begin() + 6), (Bytes{1, 2, 3, 4, 5, 6}));
}

// After the header, a load reads the layout's whole table and no more: the
// source then stands at the pixel data, the compression does not matter, and
// a layout without a table reads nothing.
TEST(ReadColourTable, ReadsExactlyTheTableOfTheLayout) {
  const Bytes table16 = with_entry(bmptest::grey_table(16, 17), 5, {1, 2, 3, 4});
  const Bytes table256 = with_entry(bmptest::grey_table(256), 255, {9, 8, 7, 6});
  struct Case {
    const char* name;
    Bytes file;
    Bytes table;
  };
  const Case cases[] = {
      {"4 bits", bmptest::make_bmp(4, 3, 1, {1, 2, 3}, table16), table16},
      {"RLE8", bmptest::make_rle_bmp(8, 2, 2, {0, 1}, table256), table256},
      {"24 bits", bmptest::make_bmp(24, 1, 1, {0}), {}},
  };
  auto work = std::make_unique<bmpio::detail::LoadWork>();
  for (const Case& c : cases) {
    bmpio::Input input;
    ASSERT_EQ(bmpio::open_input(c.file, &input), bmpio::ImageStatus::ok) << c.name;
    std::memset(work->lookup, kUnwritten, sizeof work->lookup);
    bmpio::detail::read_colour_table(input.source, *work, input.info);
    EXPECT_EQ(input.source.position, 54 + c.table.size()) << c.name;
    EXPECT_EQ(Bytes(work->lookup, work->lookup + c.table.size()), c.table) << c.name;
    EXPECT_TRUE(all_unwritten(Bytes(work->lookup + c.table.size(), work->lookup + sizeof work->lookup)))
        << c.name;
  }
}

// The entries examined are exactly those of the bit count: a colour in the
// last of them is found, one just past them is not looked at.
TEST(IsGreyColourTable, ExaminesExactlyTheEntriesOfTheBitCount) {
  for (unsigned bits : {1u, 2u, 4u, 8u}) {
    const std::size_t entries = std::size_t(1) << bits;
    Bytes table(1024 + 4, 0);
    for (std::size_t i = 0; i < table.size() / 4; ++i) {
      const auto v = static_cast<std::uint8_t>(i * 7);
      table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = v;
      table[4 * i + 3] = static_cast<std::uint8_t>(255 - i);  // never looked at
    }
    EXPECT_TRUE(bmpio::is_grey_colour_table(table.data(), bits)) << bits;
    Bytes past = table;
    past[4 * entries + 1] ^= 1;
    EXPECT_TRUE(bmpio::is_grey_colour_table(past.data(), bits)) << bits << ": entry past the table";
    for (std::size_t at : {std::size_t(0), entries / 2, entries - 1}) {
      for (std::size_t byte : {0, 1, 2}) {
        Bytes coloured = table;
        coloured[4 * at + byte] ^= 1;
        EXPECT_FALSE(bmpio::is_grey_colour_table(coloured.data(), bits))
            << bits << " bits, entry " << at << " byte " << byte;
      }
    }
  }
  const Bytes ramp(bmpio::GreyRamp, bmpio::GreyRamp + 1024);
  EXPECT_FALSE(bmpio::is_grey_colour_table(ramp.data(), 24));
}

TEST(IsGreyRgbImage, FindsAColourAnywhere) {
  for (std::uint32_t n = 0; n <= 13; ++n) {
    Bytes rgb;
    for (std::uint32_t i = 0; i < n; ++i) {
      const auto v = static_cast<std::uint8_t>(i * 19);
      rgb.insert(rgb.end(), {v, v, v});
    }
    rgb.insert(rgb.end(), {1, 2, 3});  // one pixel past the image
    EXPECT_TRUE(bmpio::is_grey_rgb_image(rgb.data(), 1, n)) << n;
    EXPECT_TRUE(bmpio::is_grey_rgb_image(rgb.data(), n, 1)) << n;
    for (std::uint32_t at = 0; at < n; ++at) {
      for (std::size_t byte : {0, 1, 2}) {
        Bytes coloured = rgb;
        coloured[3 * at + byte] ^= 0x80;
        EXPECT_FALSE(bmpio::is_grey_rgb_image(coloured.data(), n, 1))
            << n << " pixels, pixel " << at << " byte " << byte;
      }
    }
  }
}

TEST(ExtractChannel, Examples) {
  const Bytes source = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  for (std::uint32_t channel : {2u, 5u}) {
    Bytes destination(4, kUnwritten);
    bmpio::extract_channel(source.data(), destination.data(), channel, 3);
    EXPECT_EQ(destination, (Bytes{3, 6, 9, kUnwritten})) << channel;
  }
  Bytes destination(4, kUnwritten);
  bmpio::extract_channel(source.data(), destination.data(), 1, 0);
  EXPECT_TRUE(all_unwritten(destination));
}

// Counts around the groups of eight, every channel (and its repeats above 2),
// nothing written past count.
TEST(ExtractChannel, EveryCountAndChannel) {
  Bytes source(3 * 40);
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 5 + 1);
  for (std::size_t count = 1; count <= 40; ++count) {
    for (std::uint32_t channel : {0u, 1u, 2u, 3u, 4u, 0xFFFFFFFFu}) {
      Bytes destination(count + 8, kUnwritten);
      bmpio::extract_channel(source.data(), destination.data(), channel, count);
      Bytes want(count + 8, kUnwritten);
      for (std::size_t i = 0; i < count; ++i) want[i] = source[3 * i + channel % 3];
      EXPECT_EQ(destination, want) << "count " << count << ", channel " << channel;
    }
  }
}

}  // namespace

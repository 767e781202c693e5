#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "swatchgrid/census.h"

namespace {

using bmptest::Bytes;
using Keys = std::vector<std::uint32_t>;

// Pixels from colour keys: key = first byte << 16 | second << 8 | third, the
// bytes stored in that order (blue, green, red).
Bytes pixels_of(const Keys& keys) {
  Bytes out;
  for (std::uint32_t k : keys) {
    out.insert(out.end(), {static_cast<std::uint8_t>(k >> 16), static_cast<std::uint8_t>(k >> 8),
                           static_cast<std::uint8_t>(k)});
  }
  return out;
}

std::array<std::uint8_t, 4> entry(const std::uint8_t* palette, unsigned i) {
  const std::uint8_t* e = palette + 4 * i;
  return {e[0], e[1], e[2], e[3]};
}

std::array<std::uint8_t, 4> entry_of_key(std::uint32_t k) {
  return {static_cast<std::uint8_t>(k >> 16), static_cast<std::uint8_t>(k >> 8), static_cast<std::uint8_t>(k), 0};
}

const std::array<std::uint8_t, 4> kBlack = {0, 0, 0, 0};
const std::array<std::uint8_t, 4> kStale = {0xA5, 0xA5, 0xA5, 0xA5};

bool key_recorded(const swatchgrid::ColourCensus& census, std::uint32_t k) {
  return (census.bitmap[k >> 3] >> (k & 7)) & 1;
}

// The census every test works in, 2 MiB on the heap, and a palette buffer.
struct Work {
  std::unique_ptr<swatchgrid::ColourCensus> census = std::make_unique<swatchgrid::ColourCensus>();
  std::uint8_t palette[1024];
  Work() { std::memset(palette, 0xA5, sizeof palette); }
  std::uint32_t classify(const Bytes& rgb, std::uint32_t height, std::uint32_t width,
                         std::uint32_t* colours = nullptr) {
    return swatchgrid::classify_palette(*census, rgb.data(), height, width, palette, colours);
  }
  std::array<std::uint8_t, 4> entry(unsigned i) const { return ::entry(palette, i); }
};

struct ClassCase {
  std::uint32_t colours;
  std::uint32_t repeats;  // pixels per colour
  std::uint32_t expected_class;
};

void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.colours << " colours"; }

class CensusClasses : public ::testing::TestWithParam<ClassCase> {};

// n distinct colours scattered over the key space, each in several pixels in
// shuffled order: the class, the palette sorted by key, black from entry n to
// the last entry the class's chart stores, and every later entry untouched.
TEST_P(CensusClasses, ClassAndSortedPalette) {
  const ClassCase& c = GetParam();
  std::mt19937 rng(c.colours);
  Keys distinct;
  while (distinct.size() < c.colours) {
    const std::uint32_t k = rng() & 0xFFFFFF;
    if (std::find(distinct.begin(), distinct.end(), k) == distinct.end()) distinct.push_back(k);
  }
  Keys keys;
  for (std::uint32_t r = 0; r < c.repeats; ++r) keys.insert(keys.end(), distinct.begin(), distinct.end());
  std::shuffle(keys.begin(), keys.end(), rng);
  const Bytes rgb = pixels_of(keys);

  Work work;
  const auto pixels = static_cast<std::uint32_t>(keys.size());
  const std::uint32_t height = pixels % 3 == 0 && pixels != 0 ? 3 : 1;
  std::uint32_t colours = 0xDEAD;
  EXPECT_EQ(work.classify(rgb, height, pixels / height, &colours), c.expected_class);

  if (c.expected_class == 24) {
    EXPECT_GE(colours, 257u);
    EXPECT_LE(colours, 260u);
    for (unsigned i = 0; i < 256; ++i) ASSERT_EQ(work.entry(i), kStale) << "entry " << i;
    return;
  }
  EXPECT_EQ(colours, c.colours);
  std::sort(distinct.begin(), distinct.end());
  const unsigned stored = 1u << c.expected_class;
  for (unsigned i = 0; i < 256; ++i) {
    const auto want = i < c.colours ? entry_of_key(distinct[i]) : i < stored ? kBlack : kStale;
    ASSERT_EQ(work.entry(i), want) << "entry " << i;
  }

  // The census alone gives the count, and the exact palette its first
  // entries, touching no entry past them.
  std::memset(work.palette, 0xA5, sizeof work.palette);
  ASSERT_EQ(swatchgrid::take_colour_census(*work.census, rgb.data(), height, pixels / height),
            c.colours);
  swatchgrid::build_exact_palette(*work.census, c.colours, work.palette);
  for (unsigned i = 0; i < 256; ++i) {
    ASSERT_EQ(work.entry(i), i < c.colours ? entry_of_key(distinct[i]) : kStale) << "entry " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Boundaries, CensusClasses,
                         ::testing::Values(ClassCase{0, 1, 1}, ClassCase{1, 7, 1}, ClassCase{2, 3, 1},
                                           ClassCase{3, 5, 4}, ClassCase{16, 2, 4}, ClassCase{17, 3, 8},
                                           ClassCase{200, 1, 8}, ClassCase{256, 4, 8},
                                           ClassCase{257, 1, 24}, ClassCase{257, 3, 24}),
                         [](const auto& info) {
                           return std::to_string(info.param.colours) + "_colours_x" +
                                  std::to_string(info.param.repeats);
                         });

// Colour key order is blue, then green, then red.
TEST(CensusPalette, OrderedByBlueThenGreenThenRed) {
  // (blue, green, red) = (255, 0, 0), (0, 255, 0), (0, 0, 255).
  const Bytes three = {255, 0, 0, 0, 255, 0, 0, 0, 255};
  Work work;
  ASSERT_EQ(work.classify(three, 1, 3), 4u);
  EXPECT_EQ(work.entry(0), (std::array<std::uint8_t, 4>{0, 0, 255, 0}));
  EXPECT_EQ(work.entry(1), (std::array<std::uint8_t, 4>{0, 255, 0, 0}));
  EXPECT_EQ(work.entry(2), (std::array<std::uint8_t, 4>{255, 0, 0, 0}));
  for (unsigned i = 3; i < 16; ++i) EXPECT_EQ(work.entry(i), kBlack) << i;

  // White before red in the file, red (key 255) first in the palette.
  const Bytes red_white = {255, 255, 255, 0, 0, 255, 255, 255, 255, 0, 0, 255};
  ASSERT_EQ(work.classify(red_white, 2, 2), 1u);
  EXPECT_EQ(work.entry(0), (std::array<std::uint8_t, 4>{0, 0, 255, 0}));
  EXPECT_EQ(work.entry(1), (std::array<std::uint8_t, 4>{255, 255, 255, 0}));

  // All black: key 0 is found, and entry 1 is black too.
  std::memset(work.palette, 0xA5, sizeof work.palette);
  const Bytes black(5 * 3, 0);
  ASSERT_EQ(work.classify(black, 1, 5), 1u);
  EXPECT_EQ(work.entry(0), kBlack);
  EXPECT_EQ(work.entry(1), kBlack);
}

// The stop test runs after each complete group of four pixels and never on
// the last width x height mod 4 pixels.
TEST(CensusStop, OncePerGroupOfFour) {
  Work work;
  Keys first_256;
  for (std::uint32_t i = 0; i < 256; ++i) first_256.push_back(i * 65793);  // greys
  const std::uint32_t fresh = 0x010203;
  struct Case {
    const char* name;
    Keys tail;
    std::uint32_t count;
  } cases[] = {
      // 257 pixels: the new colour is the one pixel after the last group.
      {"257th_alone_after_the_groups", {fresh}, 257},
      // 259 pixels: two repeats and the new colour, all after the last group.
      {"257th_last_of_three_after_the_groups", {0, 65793, fresh}, 257},
      // 260 pixels: the new colour closes the last group.
      {"257th_closes_a_group", {0, 0, 0, fresh}, 257},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Keys keys = first_256;
    keys.insert(keys.end(), c.tail.begin(), c.tail.end());
    const Bytes rgb = pixels_of(keys);
    const auto n = static_cast<std::uint32_t>(keys.size());
    EXPECT_EQ(swatchgrid::take_colour_census(*work.census, rgb.data(), 1, n), c.count);
    EXPECT_EQ(work.classify(rgb, 1, n), 24u);
  }

  // 1000 distinct colours: the walk ends after the group that held pixels
  // 256 to 259, with 260 counted and nothing later recorded.
  Keys many;
  for (std::uint32_t i = 0; i < 1000; ++i) many.push_back(i * 16411 + 5);
  const Bytes rgb = pixels_of(many);
  EXPECT_EQ(swatchgrid::take_colour_census(*work.census, rgb.data(), 10, 100), 260u);
  EXPECT_TRUE(key_recorded(*work.census, many[259]));
  EXPECT_FALSE(key_recorded(*work.census, many[260]));
  EXPECT_FALSE(key_recorded(*work.census, many[999]));
}

// Each census starts from a clear bitmap, whatever the previous one left.
TEST(CensusStop, NothingCarriesOverBetweenRuns) {
  Keys many;
  for (std::uint32_t i = 0; i < 300; ++i) many.push_back(0xFFFFFF - i);
  const Bytes first = pixels_of(many);
  Work work;
  ASSERT_EQ(work.classify(first, 1, 300), 24u);
  const Bytes second = pixels_of({0xFFFFFF, 0xFFFFFF, 0x000000});
  ASSERT_EQ(work.classify(second, 1, 3), 1u);
  EXPECT_EQ(work.entry(0), kBlack);
  EXPECT_EQ(work.entry(1), (std::array<std::uint8_t, 4>{255, 255, 255, 0}));
}

// Two censuses are two pieces of state: a census taken in one leaves the
// other as it was.
TEST(CensusStop, CensusesAreSeparate) {
  Work a, b;
  ASSERT_EQ(swatchgrid::take_colour_census(*a.census, pixels_of({0x010203}).data(), 1, 1), 1u);
  ASSERT_EQ(swatchgrid::take_colour_census(*b.census, pixels_of({0x040506}).data(), 1, 1), 1u);
  EXPECT_TRUE(key_recorded(*a.census, 0x010203));
  EXPECT_FALSE(key_recorded(*a.census, 0x040506));
  EXPECT_TRUE(key_recorded(*b.census, 0x040506));
  EXPECT_FALSE(key_recorded(*b.census, 0x010203));
}

}  // namespace

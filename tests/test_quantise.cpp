#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "quantise_oracle.h"
#include "swatchgrid/census.h"
#include "swatchgrid/quantise.h"
#include "swatchgrid/detail/quantise.h"

namespace {

using Colour = std::array<std::uint8_t, 3>;
using Entry = std::array<std::uint8_t, 4>;

std::vector<std::uint8_t> pixels_of(const std::vector<Colour>& colours) {
  std::vector<std::uint8_t> out;
  for (const Colour& c : colours) out.insert(out.end(), c.begin(), c.end());
  return out;
}

Colour grey(unsigned g) {
  const auto v = static_cast<std::uint8_t>(g);
  return {v, v, v};
}

// The palette the tests have the quantiser write, 256 entries of 4 bytes;
// cleared to 0xA5 before each use, so an entry left unwritten shows.
std::uint8_t palette[1024];

void clear_palette() { std::memset(palette, 0xA5, sizeof palette); }

Entry entry(unsigned i) {
  const std::uint8_t* e = palette + 4 * i;
  return {e[0], e[1], e[2], e[3]};
}

std::vector<std::uint8_t> palette_copy() {
  return std::vector<std::uint8_t>(palette, palette + sizeof palette);
}

void quantise(const std::vector<Colour>& colours) {
  clear_palette();
  const std::vector<std::uint8_t> rgb = pixels_of(colours);
  swatchgrid::build_quantised_palette(rgb.data(), 1, static_cast<std::uint32_t>(colours.size()),
                                      palette);
}

// Entries first to last all hold colour (fourth byte 0).
struct Span {
  unsigned first, last;
  Colour colour;
};

void expect_palette(const std::vector<Span>& spans) {
  unsigned next = 0;
  for (const Span& s : spans) {
    ASSERT_EQ(s.first, next) << "spans must cover the palette in order";
    for (unsigned i = s.first; i <= s.last; ++i) {
      EXPECT_EQ(entry(i), (Entry{s.colour[0], s.colour[1], s.colour[2], 0})) << "entry " << i;
    }
    next = s.last + 1;
  }
  ASSERT_EQ(next, 256u);
}

TEST(QuantiseVariants, CentreThenOneChannelFromTheOctantCentre) {
  std::uint8_t octants[8 * 3];
  std::uint8_t cells[64 * 3];
  for (unsigned o = 0; o < 8; ++o) {
    for (unsigned c = 0; c < 3; ++c) octants[3 * o + c] = static_cast<std::uint8_t>(200 + 10 * c + o);
  }
  for (unsigned j = 0; j < 64; ++j) {
    for (unsigned c = 0; c < 3; ++c) cells[3 * j + c] = static_cast<std::uint8_t>(64 * c + j);
  }
  clear_palette();
  swatchgrid::write_cell_variants(octants, cells, palette);
  for (unsigned j = 0; j < 64; ++j) {
    const std::uint8_t* k = cells + 3 * j;
    const std::uint8_t* p = octants + 3 * (j / 8);
    SCOPED_TRACE("cell " + std::to_string(j));
    EXPECT_EQ(entry(4 * j), (Entry{k[0], k[1], k[2], 0}));
    EXPECT_EQ(entry(4 * j + 1), (Entry{p[0], k[1], k[2], 0}));
    EXPECT_EQ(entry(4 * j + 2), (Entry{k[0], p[1], k[2], 0}));
    EXPECT_EQ(entry(4 * j + 3), (Entry{k[0], k[1], p[2], 0}));
  }
}

// Greys 0, 10, 20, 30, 40: M = 20, and the grey 20 equal to it is in octant 0
// (not greater); E0 = 10, and the grey 10 equal to it is in sub-octant 0.
// Octant 7 holds 30 and 40 with E7 = 35. Empty octants take M, empty cells
// their octant centre, and keep those values through the refinement. In cell
// 0 (centre 5, octant centre 10) grey 0 is nearest the centre and grey 10
// goes to variant 3 by the ties among variants 1, 2 and 3.
TEST(QuantisePalette, FiveGreysByHand) {
  quantise({grey(0), grey(10), grey(20), grey(30), grey(40)});
  expect_palette({
      {0, 0, {0, 0, 0}},          // cell 0 = {0, 10}, centre 5
      {1, 1, {10, 5, 5}},         // received nothing
      {2, 2, {5, 10, 5}},         // received nothing
      {3, 3, {10, 10, 10}},       // grey 10
      {4, 27, {10, 10, 10}},      // cells 1 to 6: E0
      {28, 28, {20, 20, 20}},     // cell 7 = {20}
      {29, 29, {10, 20, 20}},
      {30, 30, {20, 10, 20}},
      {31, 31, {20, 20, 10}},
      {32, 223, {20, 20, 20}},    // octants 1 to 6: M
      {224, 224, {30, 30, 30}},   // cell 56 = {30}
      {225, 225, {35, 30, 30}},
      {226, 226, {30, 35, 30}},
      {227, 227, {30, 30, 35}},
      {228, 251, {35, 35, 35}},   // cells 57 to 62: E7
      {252, 252, {40, 40, 40}},   // cell 63 = {40}
      {253, 253, {35, 40, 40}},
      {254, 254, {40, 35, 40}},
      {255, 255, {40, 40, 35}},
  });
}

// One pixel of each grey and (0, 0, 1): M = (127, 127, 127), so only octants
// 0 and 7 hold pixels and entries 32 to 223 all equal M. E0 = 63, E7 = 191;
// each occupied cell splits its greys between the centre and variant 3 at the
// grey equally near both (47, 79, 175, 207), which the ties give to variant 3.
TEST(QuantisePalette, AllGreysAndOneMore) {
  std::vector<Colour> colours;
  for (unsigned i = 0; i < 256; ++i) colours.push_back(grey(i));
  colours.push_back({0, 0, 1});
  quantise(colours);
  expect_palette({
      {0, 0, {22, 22, 22}},        // 0..46 and (0, 0, 1)
      {1, 1, {63, 31, 31}},
      {2, 2, {31, 63, 31}},
      {3, 3, {55, 55, 55}},        // 47..63
      {4, 27, {63, 63, 63}},
      {28, 28, {103, 103, 103}},   // 80..127
      {29, 29, {63, 95, 95}},
      {30, 30, {95, 63, 95}},
      {31, 31, {71, 71, 71}},      // 64..79
      {32, 223, {127, 127, 127}},
      {224, 224, {151, 151, 151}}, // 128..174
      {225, 225, {191, 159, 159}},
      {226, 226, {159, 191, 159}},
      {227, 227, {183, 183, 183}}, // 175..191
      {228, 251, {191, 191, 191}},
      {252, 252, {231, 231, 231}}, // 208..255
      {253, 253, {191, 223, 223}},
      {254, 254, {223, 191, 223}},
      {255, 255, {199, 199, 199}}, // 192..207
  });
}

// Each fixture holds one pixel at a tie of distances within its cell; the
// entry that the rules choose takes its colour, the other keeps its
// candidate value.
struct TieCase {
  const char* name;
  std::vector<Colour> pixels;
  unsigned chosen;
  Colour chosen_value;
  unsigned passed_over;
  Colour passed_over_value;
};

void PrintTo(const TieCase& c, std::ostream* os) { *os << c.name; }

class QuantiseTies : public ::testing::TestWithParam<TieCase> {};

TEST_P(QuantiseTies, ChosenEntryTakesThePixel) {
  const TieCase& c = GetParam();
  quantise(c.pixels);
  const Colour& a = c.chosen_value;
  const Colour& b = c.passed_over_value;
  EXPECT_EQ(entry(c.chosen), (Entry{a[0], a[1], a[2], 0}));
  EXPECT_EQ(entry(c.passed_over), (Entry{b[0], b[1], b[2], 0}));
}

INSTANTIATE_TEST_SUITE_P(
    Ties, QuantiseTies,
    ::testing::Values(
        // Cell 58, variants (4,6,5) (4,6,5) (4,5,5) (4,6,6): pixel (4,7,5) has
        // distances 1, 1, 4, 2, so the second does not displace the first.
        TieCase{"first_and_second", {{5, 4, 7}, {4, 7, 5}, {4, 6, 6}, {0, 0, 0}, {1, 0, 6}},
                232, {4, 7, 5}, 233, {4, 6, 5}},
        // Cell 60, variants (6,5,7) (7,5,7) (6,6,7) (6,5,6): pixel (7,6,7) has
        // distances 2, 1, 1, 3, so the third displaces the second.
        TieCase{"third_and_second", {{8, 8, 6}, {2, 0, 1}, {6, 5, 7}, {7, 6, 7}},
                242, {7, 6, 7}, 241, {7, 5, 7}},
        // Cell 0, variants (0,3,1) (1,3,1) (0,3,1) (0,3,2): pixel (1,3,2) has
        // distances 2, 1, 2, 1, so the fourth displaces the second.
        TieCase{"fourth_and_second", {{0, 3, 1}, {8, 7, 8}, {1, 3, 2}, {3, 3, 3}},
                3, {1, 3, 2}, 1, {1, 3, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// Means truncate: 1/3 and 2/3 both give 0, so the grey-1 pixels lie above M
// and the empty octants 1 to 6 show M = 0.
TEST(QuantisePalette, MeansTruncate) {
  for (const auto& colours : {std::vector<Colour>{grey(0), grey(0), grey(1)},
                              std::vector<Colour>{grey(0), grey(1), grey(1)}}) {
    quantise(colours);
    EXPECT_EQ(entry(32), (Entry{0, 0, 0, 0}));
    EXPECT_EQ(entry(223), (Entry{0, 0, 0, 0}));
    EXPECT_EQ(entry(252), (Entry{1, 1, 1, 0}));  // octant 7, all in its sub-octant 0
  }
}

// The same pixels in any order and any row shape give the same palette.
TEST(QuantisePalette, IndependentOfPixelOrder) {
  std::mt19937 rng(3);
  std::vector<Colour> colours;
  for (unsigned i = 0; i < 1200; ++i) {
    // Clustered channels, so that every octant and many cells are occupied.
    const std::uint32_t r = rng();
    colours.push_back({static_cast<std::uint8_t>(r & 0xFF), static_cast<std::uint8_t>((r >> 8) & 0x3F),
                       static_cast<std::uint8_t>(((r >> 16) & 0x7F) + (i % 3) * 60)});
  }
  quantise(colours);
  const auto reference = palette_copy();
  EXPECT_NE(reference, std::vector<std::uint8_t>(1024, 0xA5));
  std::vector<std::uint8_t> rgb;
  for (int round = 0; round < 3; ++round) {
    std::shuffle(colours.begin(), colours.end(), rng);
    rgb = pixels_of(colours);
    clear_palette();
    const std::uint32_t height = round == 0 ? 1 : round == 1 ? 24 : 1200;
    swatchgrid::build_quantised_palette(rgb.data(), height, 1200 / height, palette);
    EXPECT_EQ(palette_copy(), reference) << "round " << round;
  }
}

std::vector<std::uint8_t> plain_palette(const std::vector<std::uint8_t>& rgb) {
  const auto palette = bmptest::quantise_oracle(rgb.data(), rgb.size() / 3);
  return std::vector<std::uint8_t>(palette.begin(), palette.end());
}

struct PlainCase {
  const char* name;
  std::uint32_t pixels;
  // Channel value of pixel i, channel c, drawn from a seeded generator.
  std::uint8_t (*channel)(std::mt19937& rng, std::uint32_t i, int c);
};

void PrintTo(const PlainCase& c, std::ostream* os) { *os << c.name; }

class QuantiseAgainstPlain : public ::testing::TestWithParam<PlainCase> {};

// Every image gives the palette of the plain computation, and so do its
// first pixels alone, in counts that leave every possible remainder after
// the blocks of the vector loops.
TEST_P(QuantiseAgainstPlain, SamePalette) {
  const PlainCase& c = GetParam();
  std::mt19937 rng(7);
  std::vector<std::uint8_t> rgb(std::size_t{c.pixels} * 3);
  for (std::uint32_t i = 0; i < c.pixels; ++i) {
    for (int k = 0; k < 3; ++k) rgb[3 * i + k] = c.channel(rng, i, k);
  }
  std::vector<std::uint32_t> counts = {c.pixels, c.pixels / 2 | 1};
  if (c.pixels < 10000) {
    for (std::uint32_t r = 1; r <= 16; ++r) counts.push_back(c.pixels - r);
  }
  for (const std::uint32_t n : counts) {
    // An exact-size copy, so that a read past the pixels is caught.
    const std::vector<std::uint8_t> first(rgb.begin(), rgb.begin() + 3 * std::size_t{n});
    clear_palette();
    swatchgrid::build_quantised_palette(first.data(), 1, n, palette);
    EXPECT_EQ(palette_copy(), plain_palette(first)) << n << " pixels";
  }
}

// A colour from a small fixed set, so that many pixels are equal to the means
// and centres they produce, and distances tie often.
std::uint8_t few_colours(std::mt19937& rng, std::uint32_t, int c) {
  static const std::uint8_t set[5][3] = {{10, 20, 30}, {10, 20, 31}, {200, 20, 30}, {0, 0, 0}, {255, 255, 255}};
  static std::uint32_t pick = 0;
  if (c == 0) pick = rng() % 5;
  return set[pick][c];
}

INSTANTIATE_TEST_SUITE_P(
    Images, QuantiseAgainstPlain,
    ::testing::Values(
        PlainCase{"uniform_random", 5000,
                  [](std::mt19937& rng, std::uint32_t, int) { return static_cast<std::uint8_t>(rng()); }},
        // Channels of 0 to 3: ties between candidates on almost every pixel.
        PlainCase{"tiny_range", 4000,
                  [](std::mt19937& rng, std::uint32_t, int) { return static_cast<std::uint8_t>(rng() & 3); }},
        PlainCase{"few_colours", 3001, few_colours},
        // Greys and near greys: pixels on the means' diagonal.
        PlainCase{"near_greys", 2560,
                  [](std::mt19937& rng, std::uint32_t i, int) {
                    return static_cast<std::uint8_t>((i % 256) + (rng() % 7 == 0 ? 1 : 0) - (i % 256 == 255));
                  }},
        // Ramps in each channel at different rates, as a smooth picture has.
        PlainCase{"gradients", 9000,
                  [](std::mt19937&, std::uint32_t i, int c) {
                    return static_cast<std::uint8_t>((i * (c + 1) / 7 + 40 * c) & 0xFF);
                  }},
        // Extremes only: every channel 0 or 255.
        PlainCase{"corners", 1500,
                  [](std::mt19937& rng, std::uint32_t, int) { return static_cast<std::uint8_t>(rng() & 1 ? 255 : 0); }},
        // More than a million pixels: the sums are folded in chunks.
        PlainCase{"large_random", 1100001,
                  [](std::mt19937& rng, std::uint32_t, int c) {
                    return static_cast<std::uint8_t>((rng() & 0x7F) + 64 * (c == 2));
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// 16,843,010 white pixels: 255 x n no longer fits 32 bits, and the wide sums
// still give every mean 255.
TEST(QuantisePalette, SumsDoNotWrapAboveTheThirtyTwoBitLimit) {
  const std::uint32_t n = 16843010;
  std::vector<std::uint8_t> rgb(std::size_t{n} * 3, 255);
  clear_palette();
  swatchgrid::build_quantised_palette(rgb.data(), 2, n / 2, palette);
  for (unsigned i = 0; i < 256; ++i) ASSERT_EQ(entry(i), (Entry{255, 255, 255, 0})) << "entry " << i;
}

// This file is built against each set of loops in turn; each build must run
// the loops it is meant to check: the plain ones, the four-wide ones, and on a
// processor with AVX2 the eight-wide ones unless they are left out.
TEST(QuantisePalette, RunsTheLoopsThisBuildChecks) {
#if defined(SWATCHGRID_PORTABLE_LOOPS) || !defined(__GNUC__) || \
    !(defined(__x86_64__) || defined(__i386__))
  EXPECT_EQ(swatchgrid::quantise_lane_count(), 1);
#else
  __builtin_cpu_init();
  const int four = __builtin_cpu_supports("sse4.1") ? 4 : 1;
#if defined(SWATCHGRID_NO_AVX2)
  EXPECT_EQ(swatchgrid::quantise_lane_count(), four);
#else
  EXPECT_EQ(swatchgrid::quantise_lane_count(), __builtin_cpu_supports("avx2") ? 8 : four);
#endif
#endif
}

}  // namespace

// The passes shared among any number of threads, with threads of the call's
// own and from one pool reused by every call, give the palette of one
// thread: an odd pixel count that leaves a short last part and a power of two
// that is a whole number of parts.
TEST(QuantiseThreads, EveryThreadCountGivesThePaletteOfOne) {
  const bmpio::ThreadPoolHandle pool = bmpio::make_thread_pool(8);
  ASSERT_NE(pool, nullptr);
  std::mt19937 rng(11);
  for (const std::uint32_t n : {1100001u, 1u << 20}) {
    std::vector<std::uint8_t> rgb(std::size_t{n} * 3);
    for (std::uint8_t& b : rgb) b = static_cast<std::uint8_t>(rng() % 200 + (rng() & 1) * 55);
    clear_palette();
    swatchgrid::build_quantised_palette(rgb.data(), 1, n, palette);
    const auto want = palette_copy();
    for (unsigned count = 1; count <= 9; ++count) {
      for (bmpio::ThreadPool* p : {static_cast<bmpio::ThreadPool*>(nullptr), pool.get()}) {
        clear_palette();
        swatchgrid::build_quantised_palette(rgb.data(), 1, n, palette, bmpio::Threads{count, p});
        EXPECT_EQ(palette_copy(), want)
            << n << " pixels, " << count << " threads" << (p != nullptr ? " from the pool" : "");
      }
    }
  }
}

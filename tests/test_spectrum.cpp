#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "bmpio/image.h"
#include "bmpio/memory.h"
#include "bmpio/threads.h"
#include "specplot/fft2d.h"
#include "specplot/fft_plan.h"
#include "specplot/pipeline.h"
#include "specplot/sizing.h"
#include "specplot/spectrum.h"

namespace {

using specplot::CFloat;
using specplot::Placement;
using Plane = std::vector<std::uint8_t>;

// ---------------------------------------------------------------- sizing

TEST(CeilLog2, Examples) {
  EXPECT_EQ(specplot::ceil_log2(0), 0u);
  EXPECT_EQ(specplot::ceil_log2(1), 0u);
  EXPECT_EQ(specplot::ceil_log2(5), 3u);
  EXPECT_EQ(specplot::ceil_log2(1024), 10u);
  EXPECT_EQ(specplot::ceil_log2(1025), 11u);
  EXPECT_EQ(specplot::ceil_log2(1048577), 21u);
  EXPECT_EQ(specplot::ceil_log2(0x80000000u), 31u);
}

// Every entry of the bit-position table is reached by exactly one power of
// two, so checking 2^k and 2^k + 1 for every k checks the whole table.
TEST(CeilLog2, EveryPowerOfTwoAndItsSuccessor) {
  for (std::uint32_t k = 0; k < 32; ++k) {
    const std::uint32_t p = 1u << k;
    EXPECT_EQ(specplot::ceil_log2(p), k) << "2^" << k;
    if (k < 31) {
      EXPECT_EQ(specplot::ceil_log2(p + 1), k + 1) << "2^" << k << " + 1";
    }
    if (k >= 2) {
      EXPECT_EQ(specplot::ceil_log2(p - 1), k) << "2^" << k << " - 1";
    }
  }
}

TEST(MakePlacement, Examples) {
  const Placement exact = specplot::make_placement(128, 256, 128, 256);
  EXPECT_EQ(exact.top, 0u);
  EXPECT_EQ(exact.row_end, 128u);
  EXPECT_EQ(exact.left, 0u);
  EXPECT_EQ(exact.col_end, 256u);

  // Width 3, height 5 in a canvas of width 4 and height 8: the odd margins'
  // extra row and column go after the picture.
  const Placement small = specplot::make_placement(8, 4, 5, 3);
  EXPECT_EQ(small.top, 1u);
  EXPECT_EQ(small.row_end, 6u);
  EXPECT_EQ(small.left, 0u);
  EXPECT_EQ(small.col_end, 3u);
}

// The size rules give their reason, checked in the order a run meets them:
// a negative side (header sides only), a side of 0, a side above 2^20, a
// request of 2^32 bytes or more. Every one is a status-3 failure.
TEST(SpectrumSizes, ReasonsInTheOrderTheRunMeetsThem) {
  using bmpio::ImageStatus;
  constexpr std::int32_t kLong = (1 << 20) + 1;
  struct Case {
    const char* name;
    std::int32_t height, width;
    ImageStatus status;
    std::uint32_t padded_height, padded_width;  // filled when the sides are usable
  };
  const Case cases[] = {
      {"5 x 3", 5, 3, ImageStatus::ok, 8, 4},
      {"a side of 2^20", 1, 1 << 20, ImageStatus::ok, 1, 1u << 20},
      {"16384 x 16384: each sample array 2^31 bytes", 16384, 16384, ImageStatus::ok, 16384, 16384},
      {"height 0", 0, 4, ImageStatus::zero_side, 0, 0},
      {"width 0", 4, 0, ImageStatus::zero_side, 0, 0},
      {"width 0 before a long height", kLong, 0, ImageStatus::zero_side, 0, 0},
      {"width above 2^20", 1, kLong, ImageStatus::side_too_long, 0, 0},
      {"height above 2^20", kLong, 1, ImageStatus::side_too_long, 0, 0},
      // 8193 x 16385 pads to 16384 x 32768: 2^29 samples of 8 bytes.
      {"sample arrays of 2^32 bytes", 8193, 16385, ImageStatus::too_large, 16384, 32768},
      {"negative height", -4, 4, ImageStatus::top_down, 0, 0},
      {"negative width", 4, -1, ImageStatus::top_down, 0, 0},
      {"negative height before width 0", INT32_MIN, 0, ImageStatus::top_down, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bmpio::BmpHeaderInfo info;
    info.height = c.height;
    info.width = c.width;
    info.bit_count = 24;
    specplot::SpectrumSizes sizes;
    EXPECT_EQ(specplot::spectrum_sizes_of(info, &sizes), c.status);
    EXPECT_EQ(bmpio::failure_status(c.status), c.status == ImageStatus::ok ? 0 : 3);
    if (c.padded_height != 0) {
      EXPECT_EQ(sizes.padded_height, c.padded_height);
      EXPECT_EQ(sizes.padded_width, c.padded_width);
    }
    if (c.height >= 0 && c.width >= 0) {
      specplot::SpectrumSizes unsigned_sizes;
      EXPECT_EQ(specplot::spectrum_sizes(static_cast<std::uint32_t>(c.height),
                                         static_cast<std::uint32_t>(c.width), &unsigned_sizes),
                c.status);
      EXPECT_EQ(unsigned_sizes.padded_width, sizes.padded_width);
    }
    // The run's preparation stops with the same reason, having asked for
    // nothing.
    if (c.status != ImageStatus::ok && c.height >= 0 && c.width >= 0) {
      specplot::SpectrumWork work;
      EXPECT_EQ(specplot::prepare_spectrum_work(work, static_cast<std::uint32_t>(c.height),
                                                static_cast<std::uint32_t>(c.width), true),
                c.status);
      EXPECT_FALSE(work.height_plan || work.width_plan || work.image_buffer || work.canvas ||
                   work.spatial || work.spectrum);
    }
  }

  // The requests of a 5 x 3 picture: its loader buffers at 4 bytes a pixel,
  // the two byte canvases and each sample array of the 8 x 4 canvas.
  specplot::SpectrumSizes sizes;
  ASSERT_EQ(specplot::spectrum_sizes(5, 3, &sizes), bmpio::ImageStatus::ok);
  EXPECT_EQ(sizes.log2_height, 3u);
  EXPECT_EQ(sizes.log2_width, 2u);
  EXPECT_EQ(sizes.image_bytes, 60u);
  EXPECT_EQ(sizes.canvas_bytes, 128u);
  EXPECT_EQ(sizes.samples_bytes, 256u);
  // What bmpcheck reports: all four buffers, both sample arrays counted.
  EXPECT_EQ(specplot::specplot_bytes(5, 3), 60u + 128u + 2 * 256u);
  EXPECT_EQ(specplot::specplot_bytes(1, specplot::kMaxSpectrumSide + 1), 0u);
  EXPECT_EQ(specplot::specplot_bytes(8193, 16385), 0u);
  specplot::SpectrumWork work;
  ASSERT_EQ(specplot::prepare_spectrum_work(work, 5, 3, true), bmpio::ImageStatus::ok);
  EXPECT_TRUE(work.height_plan && work.width_plan && work.image_buffer && work.canvas &&
              work.spatial && work.spectrum);
  EXPECT_EQ(work.padded_height, 8u);
  EXPECT_EQ(work.padded_width, 4u);
  EXPECT_EQ(work.area, 32u);
  specplot::SpectrumWork without_image;
  ASSERT_EQ(specplot::prepare_spectrum_work(without_image, 5, 3, false), bmpio::ImageStatus::ok);
  EXPECT_FALSE(without_image.image_buffer);
}

// ---------------------------------------------------------------- padding

// Pads a grey picture of width x height into a canvas of pw x ph placed by
// make_placement.
Plane pad_grey(const Plane& picture, std::uint32_t width, std::uint32_t height,
               std::uint32_t pw, std::uint32_t ph) {
  Plane canvas(std::size_t{pw} * ph, 0xEE);
  specplot::pad_grey_to_canvas(picture.data(), canvas.data(), ph, pw,
                               specplot::make_placement(ph, pw, height, width));
  return canvas;
}

TEST(PadGrey, RowAndColumnExamples) {
  EXPECT_EQ(pad_grey({10, 20, 30}, 3, 1, 4, 1), (Plane{10, 20, 30, 30}));
  EXPECT_EQ(pad_grey({1, 2, 3, 4, 5}, 5, 1, 8, 1), (Plane{1, 1, 2, 3, 4, 5, 5, 5}));
  EXPECT_EQ(pad_grey({7, 8, 9}, 1, 3, 1, 4), (Plane{7, 8, 9, 9}));
}

TEST(PadGrey, HeightFiveInEight) {
  // Width 2, height 5 in a 2 x 8 canvas: top 1, row_end 6.
  const Plane picture = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ(pad_grey(picture, 2, 5, 2, 8),
            (Plane{1, 2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 9, 10, 9, 10}));
}

// Every canvas pixel (Y, X) holds picture pixel
// (clamp(Y - top, 0, h - 1), clamp(X - left, 0, w - 1)), for grey and colour
// alike; the shapes cover no margin, odd and even margins on either axis, a
// single row or column, and colour margins of more than four pixels.
struct PadShape {
  std::uint32_t width, height, pw, ph;
};

class PadAgainstClamp : public ::testing::TestWithParam<PadShape> {};

std::uint32_t clamp_to(std::int64_t v, std::uint32_t size) {
  if (v < 0) return 0;
  if (v >= size) return size - 1;
  return static_cast<std::uint32_t>(v);
}

TEST_P(PadAgainstClamp, GreyAndColour) {
  const PadShape s = GetParam();
  const Placement p = specplot::make_placement(s.ph, s.pw, s.height, s.width);
  const std::size_t pixels = std::size_t{s.width} * s.height;
  Plane grey(pixels);
  Plane rgb(3 * pixels);
  for (std::size_t i = 0; i < pixels; ++i) grey[i] = static_cast<std::uint8_t>(i * 7 + 3);
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 13 + 5);

  Plane canvas(std::size_t{s.pw} * s.ph, 0xEE);
  Plane padded(3 * canvas.size(), 0xEE);
  specplot::pad_grey_to_canvas(grey.data(), canvas.data(), s.ph, s.pw, p);
  specplot::pad_rgb_to_canvas(rgb.data(), padded.data(), s.ph, s.pw, p);

  for (std::uint32_t y = 0; y < s.ph; ++y) {
    for (std::uint32_t x = 0; x < s.pw; ++x) {
      const std::size_t from = std::size_t{clamp_to(std::int64_t{y} - p.top, s.height)} * s.width +
                               clamp_to(std::int64_t{x} - p.left, s.width);
      const std::size_t to = std::size_t{y} * s.pw + x;
      ASSERT_EQ(canvas[to], grey[from]) << "grey at row " << y << ", column " << x;
      for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(padded[3 * to + c], rgb[3 * from + c])
            << "colour at row " << y << ", column " << x << ", byte " << c;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, PadAgainstClamp,
                         ::testing::Values(PadShape{1, 1, 1, 1}, PadShape{3, 5, 4, 8},
                                           PadShape{5, 3, 8, 4}, PadShape{256, 128, 256, 128},
                                           PadShape{1, 3, 1, 4}, PadShape{7, 1, 8, 1},
                                           PadShape{6, 6, 8, 8}, PadShape{5, 13, 8, 16},
                                           PadShape{3, 2, 32, 16}, PadShape{1, 1, 16, 4}),
                         [](const auto& info) {
                           const PadShape& s = info.param;
                           return std::to_string(s.width) + "x" + std::to_string(s.height) + "_in_" +
                                  std::to_string(s.pw) + "x" + std::to_string(s.ph);
                         });

TEST(PadGrey, NoMarginsIsAPlainCopy) {
  Plane picture(16 * 8);
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(pad_grey(picture, 16, 8, 16, 8), picture);
}

// A Placement that is empty, leaves the canvas, or holds a field that is
// negative as a signed number writes nothing.
TEST(Pad, InconsistentPlacementWritesNothing) {
  const Placement bad[] = {
      {0, 0, 0, 4},                    // no rows
      {0, 4, 2, 2},                    // no columns
      {1, 5, 0, 4},                    // rows run past the canvas
      {0, 4, 1, 5},                    // columns run past the canvas
      {3, 2, 0, 4},                    // rows reversed
      {0x80000000u, 0x80000001u, 0, 4},  // top negative as a signed number
      {0, 4, 0xFFFFFFFFu, 1},          // left negative as a signed number
  };
  const Plane picture(64, 9);
  for (const Placement& p : bad) {
    Plane canvas(16, 0xEE);
    Plane padded(48, 0xEE);
    specplot::pad_grey_to_canvas(picture.data(), canvas.data(), 4, 4, p);
    specplot::pad_rgb_to_canvas(picture.data(), padded.data(), 4, 4, p);
    EXPECT_EQ(canvas, Plane(16, 0xEE)) << p.top << " " << p.row_end << " " << p.left << " " << p.col_end;
    EXPECT_EQ(padded, Plane(48, 0xEE)) << p.top << " " << p.row_end << " " << p.left << " " << p.col_end;
  }
}

// ---------------------------------------------------------------- samples

TEST(BytesToCFloat, ScalesByTwoToTheMinusEight) {
  const Plane bytes = {255, 128, 1, 0, 64, 2, 3, 4, 5, 6, 7};
  std::vector<CFloat> samples(bytes.size() + 1, CFloat{-7.0f, -7.0f});
  specplot::bytes_to_cfloat(bytes.data(), samples.data(), bytes.size());
  EXPECT_EQ(samples[0].re, 0.99609375f);
  EXPECT_EQ(samples[1].re, 0.5f);
  EXPECT_EQ(samples[2].re, 0.00390625f);
  EXPECT_EQ(samples[3].re, 0.0f);
  EXPECT_EQ(samples[10].re, 7.0f / 256.0f);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(samples[i].im), 0u) << i;  // +0, not -0
  }
  EXPECT_EQ(samples.back().re, -7.0f);  // nothing past count
}

TEST(Checkerboard, TogglesTheRealSignWhereRowPlusColumnIsOdd) {
  struct Shape {
    std::uint32_t ph, pw;
  };
  for (const Shape s : {Shape{1, 1}, Shape{2, 4}, Shape{3, 5}, Shape{4, 1}, Shape{1, 8}}) {
    std::vector<CFloat> samples(std::size_t{s.ph} * s.pw);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      // +0 in the first sample, then mixed signs; imaginary parts carry
      // values that must survive untouched.
      samples[i] = {i == 0 ? 0.0f : (i % 3 == 0 ? -0.25f : 0.5f) * static_cast<float>(i),
                    static_cast<float>(i) + 0.125f};
    }
    const std::vector<CFloat> before = samples;
    specplot::apply_checkerboard(samples.data(), s.ph, s.pw);
    for (std::uint32_t y = 0; y < s.ph; ++y) {
      for (std::uint32_t x = 0; x < s.pw; ++x) {
        const std::size_t i = std::size_t{y} * s.pw + x;
        const std::uint32_t flip = (x + y) % 2 ? 0x80000000u : 0u;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(samples[i].re),
                  std::bit_cast<std::uint32_t>(before[i].re) ^ flip)
            << s.ph << "x" << s.pw << " at " << y << "," << x;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(samples[i].im),
                  std::bit_cast<std::uint32_t>(before[i].im));
      }
    }
  }
  // +0 at an odd position becomes -0.
  CFloat pair[2] = {{0.0f, 0.0f}, {0.0f, 0.0f}};
  specplot::apply_checkerboard(pair, 1, 2);
  EXPECT_FALSE(std::signbit(pair[0].re));
  EXPECT_TRUE(std::signbit(pair[1].re));
}

TEST(BytesToCFloatCheckerboard, SameBitsAsTheTwoStepsInTurn) {
  struct Shape {
    std::uint32_t ph, pw;
  };
  // Widths below, at and past the sixteen-byte loop, with odd rows and a
  // tail; every byte value occurs, 0 included (it becomes -0 where the sign
  // toggles).
  for (const Shape s : {Shape{1, 1}, Shape{3, 5}, Shape{2, 16}, Shape{5, 32}, Shape{4, 40},
                        Shape{16, 256}}) {
    const std::size_t count = std::size_t{s.ph} * s.pw;
    Plane bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + i / 7);
    std::vector<CFloat> want(count + 1, CFloat{-7.0f, -7.0f});
    specplot::bytes_to_cfloat(bytes.data(), want.data(), count);
    specplot::apply_checkerboard(want.data(), s.ph, s.pw);
    std::vector<CFloat> have(count + 1, CFloat{-7.0f, -7.0f});
    specplot::bytes_to_cfloat_checkerboard(bytes.data(), have.data(), s.ph, s.pw);
    for (std::size_t i = 0; i <= count; ++i) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(have[i]), std::bit_cast<std::uint64_t>(want[i]))
          << s.ph << "x" << s.pw << " at sample " << i;  // the last one: nothing past the canvas
    }
  }
}

TEST(BytesToCFloatCheckerboardPermuted, SameBitsAsTheStepsThenTheBitReversal) {
  struct Shape {
    std::uint32_t log2_h, log2_w;
  };
  // Canvases narrower than the four-sample loop (its plain tail alone), one
  // row or one column, and larger ones, square and not.
  for (const Shape s : {Shape{0, 0}, Shape{0, 1}, Shape{1, 0}, Shape{2, 1}, Shape{3, 2},
                        Shape{1, 5}, Shape{6, 3}, Shape{4, 8}}) {
    const std::uint32_t ph = 1u << s.log2_h, pw = 1u << s.log2_w;
    const std::size_t count = std::size_t{ph} * pw;
    std::vector<std::uint32_t> rows(ph), columns(pw);
    specplot::build_bit_reversal_table(rows.data(), s.log2_h);
    specplot::build_bit_reversal_table(columns.data(), s.log2_w);
    Plane bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + i / 7);
    std::vector<CFloat> samples(count);
    specplot::bytes_to_cfloat(bytes.data(), samples.data(), count);
    specplot::apply_checkerboard(samples.data(), ph, pw);
    std::vector<CFloat> want(count + 1, CFloat{-7.0f, -7.0f});
    specplot::bit_reverse_2d(samples.data(), want.data(), rows.data(), columns.data(), s.log2_h,
                             s.log2_w, ph, pw);
    std::vector<CFloat> have(count + 1, CFloat{-7.0f, -7.0f});
    specplot::bytes_to_cfloat_checkerboard_permuted(bytes.data(), have.data(), rows.data(),
                                                    columns.data(), ph, pw);
    for (std::size_t i = 0; i <= count; ++i) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(have[i]), std::bit_cast<std::uint64_t>(want[i]))
          << ph << "x" << pw << " at sample " << i;  // the last one: nothing past the canvas
    }
  }
}

// ---------------------------------------------------------------- display

Plane to_bytes(const std::vector<CFloat>& spectrum, std::uint32_t ph, std::uint32_t pw) {
  Plane plane(spectrum.size(), 0xAA);
  specplot::spectrum_to_bytes(spectrum.data(), plane.data(), ph, pw);
  return plane;
}

TEST(SpectrumToBytes, AllZeroGivesZero) {
  EXPECT_EQ(to_bytes(std::vector<CFloat>(32), 8, 4), Plane(32, 0));
}

// The centre is row PH >> 1, column PW >> 1: index 18 for 8 x 4 and 2 for
// 1 x 4. Only the centre is large; if another index were taken as the
// centre its level would be 0 and every byte 0.
TEST(SpectrumToBytes, CentreIndex) {
  struct Case {
    std::uint32_t ph, pw;
    std::size_t centre;
  };
  for (const Case c : {Case{8, 4, 18}, Case{1, 4, 2}, Case{1, 1, 0}, Case{4, 4, 10}, Case{2, 1, 1}}) {
    std::vector<CFloat> spectrum(std::size_t{c.ph} * c.pw);
    spectrum[c.centre] = {4.0f, 0.0f};
    if (c.centre != 0) spectrum[0] = {1.0f, 1.0f};
    Plane want(spectrum.size(), 0);
    // 255 ln 17 / ln 17 falls just short of 255 or lands on it.
    const Plane have = to_bytes(spectrum, c.ph, c.pw);
    EXPECT_TRUE(have[c.centre] == 255 || have[c.centre] == 254) << int{have[c.centre]};
    // floor(255 ln 3 / ln 17) = floor(98.88)
    if (c.centre != 0) want[0] = 98;
    want[c.centre] = have[c.centre];
    EXPECT_EQ(have, want) << c.ph << "x" << c.pw;
  }
}

// Hand-computed levels against a centre of (4, 0), ln 17 = 2.8332133:
// magnitudes in both parts, a sign that must not matter, and a coefficient
// larger than the centre, whose truncated value keeps only its low 8 bits.
TEST(SpectrumToBytes, HandComputedLevels) {
  std::vector<CFloat> spectrum(4);
  spectrum[0] = {0.0f, -2.0f};   // floor(255 ln 5 / ln 17) = floor(144.86)
  spectrum[1] = {-3.0f, 0.0f};   // floor(255 ln 10 / ln 17) = floor(207.24)
  spectrum[2] = {4.0f, 0.0f};    // centre of 1 x 4
  spectrum[3] = {8.0f, 8.0f};    // floor(255 ln 129 / ln 17) = floor(437.40) = 437 -> 181
  const Plane have = to_bytes(spectrum, 1, 4);
  EXPECT_EQ(have[0], 144);
  EXPECT_EQ(have[1], 207);
  EXPECT_EQ(have[3], 437 & 0xFF);
}

// The display byte written straight from its rule, one logarithm a pixel.
std::uint8_t rule_byte(const CFloat& c, float scale) {
  const float q = c.re * c.re + c.im * c.im;
  const float level = static_cast<float>(std::log(static_cast<double>(q + 1.0f)));
  const float v = level * scale;
  if (!(v < 2147483648.0f)) return 0;  // multiples of 256, infinity, NaN
  return static_cast<std::uint8_t>(static_cast<std::int32_t>(v));
}

// Every coefficient, at every byte boundary, maps exactly as the rule says:
// for several centres, a dense run of magnitudes around the point where each
// byte value begins (and some beyond the centre, where the byte wraps).
TEST(SpectrumToBytes, AgreesWithTheRuleAtEveryByteBoundary) {
  for (const float centre : {4.0f, 1000.0f, 0.05f, 3.0e5f}) {
    const float centre_level = static_cast<float>(std::log(static_cast<double>(centre * centre + 1.0f)));
    const float scale = 255.0f / centre_level;
    std::vector<CFloat> spectrum;
    for (int b = 1; b <= 300; ++b) {
      // Magnitude where 255 ln(1 + m^2) / L0 = b, then 1500 floats either side.
      const double m = std::sqrt(std::expm1(b * static_cast<double>(centre_level) / 255.0));
      const auto mid = std::bit_cast<std::uint32_t>(static_cast<float>(m));
      for (std::uint32_t bits = mid - 1500; bits != mid + 1500; ++bits) {
        spectrum.push_back({std::bit_cast<float>(bits), (bits & 7) == 0 ? -0.0f : 0.0f});
      }
    }
    spectrum.resize(std::size_t{1} << 20, CFloat{0.0f, 0.0f});
    spectrum[spectrum.size() / 2] = {centre, 0.0f};
    const Plane have = to_bytes(spectrum, 1, static_cast<std::uint32_t>(spectrum.size()));
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < spectrum.size(); ++i) {
      if (have[i] != rule_byte(spectrum[i], scale) && ++wrong <= 5) {
        ADD_FAILURE() << "centre " << centre << ", coefficient " << spectrum[i].re << ": have "
                      << int{have[i]} << ", want " << int{rule_byte(spectrum[i], scale)};
      }
    }
    EXPECT_EQ(wrong, 0u) << "centre " << centre;
  }
}

// The squared magnitude and the added 1 are single precision: a centre of
// 1e-4 gives 1 + 1e-8 == 1 in float, so its level is 0 and nothing shows,
// however large the other coefficients are. A NaN centre shows nothing too.
TEST(SpectrumToBytes, CentreLevelNotAboveZeroGivesZero) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const CFloat centre : {CFloat{1e-4f, 0.0f}, CFloat{0.0f, -1e-4f}, CFloat{nan, 0.0f}}) {
    std::vector<CFloat> spectrum(8, CFloat{100.0f, 3.0f});
    spectrum[(2 >> 1) * 4 + 2] = centre;
    EXPECT_EQ(to_bytes(spectrum, 2, 4), Plane(8, 0));
  }
}

// Against a tiny centre level the others scale far beyond 2^31; every float
// that large is a multiple of 256, so its low byte is 0. Infinite and NaN
// levels give 0 too, without an undefined conversion.
TEST(SpectrumToBytes, HugeInfiniteAndNaNLevelsGiveZero) {
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<CFloat> spectrum = {
      {1000.0f, 0.0f}, {1e20f, 0.0f}, {0.001f, 0.0f}, {inf, 0.0f},
      {std::numeric_limits<float>::quiet_NaN(), 0.0f}, {0.0f, 0.0f}};
  // An infinite centre (index 3 of 1 x 6) scales everything by 0.
  EXPECT_EQ(to_bytes(spectrum, 1, 6), Plane(6, 0));

  // A centre of 0.001: 1 + 1e-6 rounds to 1 + 8 x 2^-23, level 9.5e-7.
  spectrum[3] = {0.001f, 0.0f};
  const Plane tiny = to_bytes(spectrum, 1, 6);
  EXPECT_TRUE(tiny[3] == 255 || tiny[3] == 254);
  EXPECT_EQ(tiny[2], tiny[3]);
  EXPECT_EQ(tiny[0], 0);  // 255 ln(1e6 + 1) / 9.5e-7 = 3.69e9
  EXPECT_EQ(tiny[1], 0);  // 1e20 squared overflows: infinite level
  EXPECT_EQ(tiny[4], 0);  // NaN level
  EXPECT_EQ(tiny[5], 0);
}

// ---------------------------------------------------------------- channels

TEST(StoreChannel, WritesOneByteOfEachPixel) {
  const Plane plane = {1, 2, 3};
  for (std::uint32_t channel : {0u, 1u, 2u, 4u}) {
    Plane rgb(10, 0xEE);
    specplot::store_channel(plane.data(), rgb.data(), channel, 3);
    Plane want(10, 0xEE);
    for (std::size_t i = 0; i < 3; ++i) want[3 * i + channel % 3] = plane[i];
    EXPECT_EQ(rgb, want) << "channel " << channel;
  }
}

// ---------------------------------------------------------------- pipeline

// The pipeline maps each row to display bytes as soon as the transform has
// finished it, on one thread or several; every byte must be the one the
// steps give when run one after the other over the whole canvas. The shapes
// cover one sample, one row, one column, canvases whose columns run in place
// (up to 16 rows) and in blocks, and wide and tall ones.
TEST(DisplaySpectrum, SameBytesAsTheStepsInTurn) {
  struct Shape {
    std::uint32_t width, height;
  };
  const Shape shapes[] = {{1, 1}, {5, 1}, {1, 9}, {7, 3}, {33, 17}, {300, 200},
                          {1000, 700}, {2000, 12}, {9, 1500}};
  std::uint32_t seed = 1;
  for (const Shape& shape : shapes) {
    for (const bmpio::PixelFormat format : {bmpio::PixelFormat::grey, bmpio::PixelFormat::bgr}) {
      bmpio::Image image;
      image.width = shape.width;
      image.height = shape.height;
      image.format = format;
      const std::size_t channels = image.channels();
      const std::size_t bytes = channels * shape.width * shape.height;
      image.storage = bmpio::request_block<std::uint8_t>(bytes);
      ASSERT_NE(image.storage, nullptr);
      image.pixels = image.storage.get();
      for (std::size_t i = 0; i < bytes; ++i) {
        seed = seed * 1103515245u + 12345u;
        image.pixels[i] = static_cast<std::uint8_t>((i / channels) % 251 + (seed >> 28));
      }
      // The steps in turn.
      const std::uint32_t lh = specplot::ceil_log2(shape.height);
      const std::uint32_t lw = specplot::ceil_log2(shape.width);
      const std::uint32_t ph = 1u << lh, pw = 1u << lw;
      const std::size_t area = std::size_t{ph} * pw;
      const Placement placement = specplot::make_placement(ph, pw, shape.height, shape.width);
      const specplot::FftPlanHandle hp = specplot::make_fft_plan(lh);
      const specplot::FftPlanHandle wp = specplot::make_fft_plan(lw);
      ASSERT_TRUE(hp && wp);
      Plane padded(channels * area), plane(area), want(channels * area);
      std::vector<CFloat> spatial(area), spectrum(area);
      if (channels == 1) {
        specplot::pad_grey_to_canvas(image.pixels, padded.data(), ph, pw, placement);
      } else {
        specplot::pad_rgb_to_canvas(image.pixels, padded.data(), ph, pw, placement);
      }
      for (std::size_t c = 0; c < channels; ++c) {
        for (std::size_t i = 0; i < area; ++i) plane[i] = padded[channels * i + c];
        specplot::bytes_to_cfloat_checkerboard(plane.data(), spatial.data(), ph, pw);
        specplot::fft_2d(spatial.data(), spectrum.data(), *hp, *wp);
        specplot::spectrum_to_bytes(spectrum.data(), plane.data(), ph, pw);
        for (std::size_t i = 0; i < area; ++i) want[channels * i + c] = plane[i];
      }
      for (const unsigned threads : {1u, 4u}) {
        const bmpio::ImageResult r = specplot::spectrum_of(image, bmpio::Threads{threads});
        ASSERT_TRUE(r);
        const Plane have(r.image.pixels, r.image.pixels + channels * area);
        EXPECT_EQ(have, want) << shape.width << " x " << shape.height << ", " << channels
                              << " channels, " << threads << " threads";
      }
    }
  }
}

}  // namespace

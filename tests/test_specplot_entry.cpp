#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "program_cases.h"
#include "bmpio/io.h"
#include "bmpio/probe.h"
#include "specplot/entry.h"

namespace {

using bmptest::Bytes;
using bmptest::header_only;
using bmptest::refused_header;
using bmptest::text_file;

int run(const std::vector<std::string>& args) {
  return bmptest::run_program(specplot::run_specplot, args, "specplot");
}

// ---------------------------------------------------------------- failures

using bmptest::FailureCase;

class SpecplotFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SpecplotFailures, StatusAndNoOutput) {
  bmptest::expect_failure_without_output(specplot::run_specplot, "specplot", GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, SpecplotFailures,
    ::testing::Values(
        FailureCase{"no_argument", {}, false, {}, 1},
        FailureCase{"two_arguments", {"in.bmp", "in.bmp"}, true, bmptest::make_bmp(24, 1, 1, {7}), 1},
        // The name is checked before the input is opened.
        FailureCase{"base_of_245", {std::string(245, 'n') + ".bmp"}, false, {}, 1},
        FailureCase{"path_of_260", {std::string(256, 'p') + ".bmp"}, false, {}, 1},
        FailureCase{"missing_file", {"absent.bmp"}, false, {}, 2},
        FailureCase{"empty_file", {"in.bmp"}, true, {}, 2},
        FailureCase{"text_file", {"in.bmp"}, true, text_file(), 2},
        FailureCase{"refused_header", {"in.bmp"}, true, refused_header(), 2},
        FailureCase{"folder_as_input", {"."}, false, {}, 2},
        // A side of 0, a side above 2^20: stopped before any request.
        FailureCase{"width_0", {"in.bmp"}, true, header_only(0, 4, 24), 3},
        FailureCase{"height_0", {"in.bmp"}, true, header_only(4, 0, 8), 3},
        FailureCase{"width_1048577", {"in.bmp"}, true, header_only(1048577, 1, 8), 3},
        FailureCase{"height_1048577", {"in.bmp"}, true, header_only(1, 1048577, 24), 3},
        // A negative side (rows stored top down) is refused as well.
        FailureCase{"negative_height", {"in.bmp"}, true, header_only(4, -4, 24), 3},
        FailureCase{"int32_min_height", {"in.bmp"}, true, header_only(4, INT32_MIN, 24), 3},
        FailureCase{"negative_width", {"in.bmp"}, true, header_only(-1, 4, 24), 3},
        // 16385 x 8193 pads to 32768 x 16384: A = 2^29, so each CFloat array
        // would need 2^32 bytes, one more than a request may hold.
        FailureCase{"complex_arrays_of_2_to_32_bytes", {"in.bmp"}, true, header_only(16385, 8193, 24), 3}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder in the way of the output file stays, and the run says so.
TEST(SpecplotOutput, FolderAtTheOutputNameGivesStatus4) {
  bmptest::TempDir dir;
  dir.enter();
  ASSERT_TRUE(bmptest::write_file("in.bmp", bmptest::make_bmp(8, 2, 2, {1, 2, 3, 4})));
  std::filesystem::create_directory("in Frequency.bmp");
  EXPECT_EQ(run({"in.bmp"}), 4);
  EXPECT_TRUE(std::filesystem::is_directory("in Frequency.bmp"));
  EXPECT_EQ(bmptest::list_dir(dir.path()), (std::vector<std::string>{"in Frequency.bmp", "in.bmp"}));
}

// ---------------------------------------------------------------- end to end

// The output file of one run, checked for its header and unpacked into rows
// of pixel bytes without padding.
struct Output {
  std::int32_t width = 0;
  std::int32_t height = 0;
  unsigned depth = 0;
  Bytes pixels;  // rows back to back, 1 or 3 bytes per pixel
};

Output read_output(const std::string& name) {
  Output out;
  const Bytes file = bmptest::read_file(name);
  if (file.size() < 54) {
    ADD_FAILURE() << name << " has " << file.size() << " bytes";
    return out;
  }
  // Every file written passes our own probe with the size it states.
  {
    std::int32_t h = 0;
    std::int32_t w = 0;
    std::uint32_t bits = 0;
    EXPECT_EQ(bmpio::probe_bmp_file(name.c_str(), &h, &w, &bits), 1);
  }
  out.width = bmpio::read_s32le(&file[18]);
  out.height = bmpio::read_s32le(&file[22]);
  out.depth = bmpio::read_u16le(&file[28]);
  const std::uint32_t offset = bmpio::read_u32le(&file[10]);
  if (out.depth == 8) {
    EXPECT_EQ(offset, 1078u);
    EXPECT_EQ(Bytes(file.begin() + 54, file.begin() + 1078), bmptest::grey_table(256));
  } else {
    EXPECT_EQ(out.depth, 24u);
    EXPECT_EQ(offset, 54u);
  }
  const std::size_t row = out.depth / 8 * static_cast<std::size_t>(out.width);
  const std::size_t stride = (row + 3) & ~std::size_t{3};
  EXPECT_EQ(file.size(), offset + stride * static_cast<std::size_t>(out.height));
  for (std::int32_t y = 0; y < out.height; ++y) {
    const std::size_t at = offset + stride * static_cast<std::size_t>(y);
    if (at + row > file.size()) break;
    out.pixels.insert(out.pixels.end(), file.begin() + at, file.begin() + at + row);
  }
  return out;
}

// Runs the program on one input and returns its output.
Output run_on(const Bytes& input) {
  bmptest::TempDir dir;
  dir.enter();
  EXPECT_TRUE(bmptest::write_file("in.bmp", input));
  EXPECT_EQ(run({"in.bmp"}), 0);
  EXPECT_EQ(bmptest::list_dir(dir.path()), (std::vector<std::string>{"in Frequency.bmp", "in.bmp"}));
  return read_output("in Frequency.bmp");
}

bool is_centre_byte(std::uint8_t b) { return b == 255 || b == 254; }

// Grey values through the 8-bit ramp are the canvas bytes themselves, so the
// expected spectra follow from the transform by hand (stages of length 1, 2
// and 4 are exact): 0, 64, 128 in width 4 pads to 0, 64, 128, 128; with the
// checkerboard that is 0, -0.25, 0.5, -0.5, whose transform is -0.25,
// -0.5 - 0.25i, 1.25, -0.5 + 0.25i. Against ln 2.5625 that gives
// floor(255 ln 1.0625 / ln 2.5625) = 16 and floor(255 ln 1.3125 / ln 2.5625) = 73.
TEST(SpecplotRuns, GreyRowByHand) {
  const Output out = run_on(bmptest::make_bmp(8, 3, 1, {0, 64, 128}));
  EXPECT_EQ(out.width, 4);
  EXPECT_EQ(out.height, 1);
  EXPECT_EQ(out.depth, 8u);
  EXPECT_EQ(out.pixels, (Bytes{16, 73, 255, 73}));
}

// The same along a column: width 1, height 2 holding 128, 64 gives 0.5, -0.25
// and the transform 0.25 (row 0), 0.75 (row 1, the centre):
// floor(255 ln 1.0625 / ln 1.5625) = 34.
TEST(SpecplotRuns, GreyColumnByHand) {
  const Output out = run_on(bmptest::make_bmp(8, 1, 2, {128, 64}));
  EXPECT_EQ(out.width, 1);
  EXPECT_EQ(out.height, 2);
  EXPECT_EQ(out.pixels, (Bytes{34, 255}));
}

// A colour picture: blue as the grey row above, green uniform (all its
// energy in the centre), red all 0. Channels land in their own bytes.
TEST(SpecplotRuns, ColourChannelsByHand) {
  const Output out = run_on(bmptest::make_bmp(24, 3, 1, {0x008000, 0x008040, 0x008080}));
  EXPECT_EQ(out.width, 4);
  EXPECT_EQ(out.height, 1);
  EXPECT_EQ(out.depth, 24u);
  ASSERT_EQ(out.pixels.size(), 12u);
  EXPECT_EQ(out.pixels, (Bytes{16, 0, 0, 73, 0, 0, 255, out.pixels[7], 0, 73, 0, 0}));
  EXPECT_TRUE(is_centre_byte(out.pixels[7]));
}

struct OnePixelCase {
  const char* name;
  Bytes input;
  unsigned depth;
  Bytes want;  // 1 stands for "255 or 254"
};

class SpecplotOnePixel : public ::testing::TestWithParam<OnePixelCase> {};

// A 1 x 1 picture is its own transform: 0 stays 0, any other level becomes
// the centre's 255 or 254.
TEST_P(SpecplotOnePixel, IdentityTransform) {
  const OnePixelCase& c = GetParam();
  const Output out = run_on(c.input);
  EXPECT_EQ(out.width, 1);
  EXPECT_EQ(out.height, 1);
  EXPECT_EQ(out.depth, c.depth);
  ASSERT_EQ(out.pixels.size(), c.want.size());
  for (std::size_t i = 0; i < c.want.size(); ++i) {
    if (c.want[i] == 1) {
      EXPECT_TRUE(is_centre_byte(out.pixels[i])) << "byte " << i << ": " << int{out.pixels[i]};
    } else {
      EXPECT_EQ(out.pixels[i], c.want[i]) << "byte " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpecplotOnePixel,
    ::testing::Values(OnePixelCase{"grey_0", bmptest::make_bmp(8, 1, 1, {0}), 8, {0}},
                      OnePixelCase{"grey_1", bmptest::make_bmp(8, 1, 1, {1}), 8, {1}},
                      OnePixelCase{"grey_255", bmptest::make_bmp(8, 1, 1, {255}), 8, {1}},
                      OnePixelCase{"colour_red_0", bmptest::make_bmp(24, 1, 1, {0x00140A}), 24, {1, 1, 0}},
                      OnePixelCase{"colour_blue_0", bmptest::make_bmp(24, 1, 1, {0xFF0100}), 24, {0, 1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// A 4 x 4 picture of one grey: every level but the centre's (row 2,
// column 2) is 0.
TEST(SpecplotRuns, UniformGreyShowsOnlyTheCentre) {
  const Output out = run_on(bmptest::make_bmp(8, 4, 4, std::vector<std::uint32_t>(16, 77)));
  ASSERT_EQ(out.pixels.size(), 16u);
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 2 * 4 + 2) {
      EXPECT_TRUE(is_centre_byte(out.pixels[i])) << int{out.pixels[i]};
    } else {
      EXPECT_EQ(out.pixels[i], 0) << "pixel " << i;
    }
  }
}

// Shapes: the output has the padded size, the centre sits at row PH >> 1,
// column PW >> 1, and a colour picture with no red keeps red at 0 everywhere.
struct ShapeCase {
  const char* name;
  std::int32_t width, height;
  unsigned bits;
  std::int32_t pw, ph;
};

class SpecplotShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(SpecplotShapes, PaddedSizeAndCentre) {
  const ShapeCase& c = GetParam();
  std::vector<std::uint32_t> values(static_cast<std::size_t>(c.width) * c.height);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::uint32_t level = static_cast<std::uint32_t>((i * 37 + 11) % 251);
    // Grey ramp indices, or colours with red 0 and distinct blue and green.
    values[i] = c.bits == 8 ? level : (level << 8) | ((level * 3 + 5) & 0xFF);
  }
  const Output out = run_on(bmptest::make_bmp(c.bits, c.width, c.height, values));
  EXPECT_EQ(out.width, c.pw);
  EXPECT_EQ(out.height, c.ph);
  const unsigned bytes = c.bits == 8 ? 1 : 3;
  EXPECT_EQ(out.depth, 8 * bytes);
  ASSERT_EQ(out.pixels.size(), std::size_t{bytes} * c.pw * c.ph);
  const std::size_t centre = std::size_t{bytes} * (static_cast<std::size_t>(c.ph / 2) * c.pw + c.pw / 2);
  EXPECT_TRUE(is_centre_byte(out.pixels[centre])) << int{out.pixels[centre]};
  if (bytes == 3) {
    EXPECT_TRUE(is_centre_byte(out.pixels[centre + 1])) << int{out.pixels[centre + 1]};
    for (std::size_t i = 2; i < out.pixels.size(); i += 3) {
      ASSERT_EQ(out.pixels[i], 0) << "red of pixel " << i / 3;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpecplotShapes,
    ::testing::Values(ShapeCase{"grey_3x5", 3, 5, 8, 4, 8}, ShapeCase{"grey_256x128", 256, 128, 8, 256, 128},
                      ShapeCase{"grey_5x3", 5, 3, 8, 8, 4}, ShapeCase{"colour_3x5", 3, 5, 24, 4, 8},
                      ShapeCase{"colour_20x6", 20, 6, 24, 32, 8}, ShapeCase{"colour_1x9", 1, 9, 24, 1, 16}),
    [](const auto& info) { return std::string(info.param.name); });

// The widest side a plan exists for: a header-only 8-bit file of width 2^20
// (its missing colour table reads as zeros, all grey, and so do its pixels).
TEST(SpecplotRuns, WidthOf2To20IsTheLimit) {
  const Output out = run_on(header_only(1048576, 1, 8));
  EXPECT_EQ(out.width, 1048576);
  EXPECT_EQ(out.height, 1);
  EXPECT_EQ(out.pixels, Bytes(1048576, 0));
}

}  // namespace

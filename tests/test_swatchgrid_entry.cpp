/*
 * Runs swatchgrid's entry point on small BMP files built in memory and checks the status it
 * returns and the files it leaves. One parameterised suite covers runs that must fail with status
 * 1, 2 or 3. Another compares a whole chart, byte for byte, with one assembled here from a header,
 * a padded colour table and a swatch formula. The last tests block the output or start the built
 * program as a child process. File names are relative, so the chart and output tests enter their
 * temporary folder before running anything.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "program_cases.h"
#include "swatchgrid/entry.h"

namespace {

using bmptest::Bytes;
using bmptest::cut;
using bmptest::header_only;
using bmptest::refused_header;
using bmptest::text_file;

int run(const std::vector<std::string>& args) {
  return bmptest::run_program(swatchgrid::run_swatchgrid, args, "swatchgrid");
}

using bmptest::FailureCase;

class SwatchgridFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SwatchgridFailures, StatusAndNoOutput) {
  bmptest::expect_failure_without_output(swatchgrid::run_swatchgrid, "swatchgrid", GetParam());
}

// With .bmp the input name has 249 characters, but a base of 245 plus the 12 of " Palette.bmp"
// would make an output name of 257.
const std::string kLongBase(245, 'n');

// Status 1 is for arguments and names, 2 for input that cannot be read as a BMP, 3 for refused
// dimensions. 37838 x 37838 is 1431714244 pixels, which fits in 32 bits, but three bytes for each
// make 4295142732, which would wrap to a harmless-looking 175436.
INSTANTIATE_TEST_SUITE_P(
    Statuses, SwatchgridFailures,
    ::testing::Values(
        FailureCase{"no_argument", {}, false, {}, 1},
        FailureCase{"two_arguments", {"in.bmp", "in.bmp"}, true, bmptest::make_bmp(24, 1, 1, {7}), 1},
        FailureCase{"base_of_245", {kLongBase + ".bmp"}, false, {}, 1},
        FailureCase{"path_of_260", {std::string(256, 'p') + ".bmp"}, false, {}, 1},
        FailureCase{"missing_file", {"absent.bmp"}, false, {}, 2},
        FailureCase{"empty_file", {"in.bmp"}, true, {}, 2},
        FailureCase{"text_file", {"in.bmp"}, true, text_file(), 2},
        FailureCase{"header_cut_at_53", {"in.bmp"}, true, cut(header_only(0, 0, 24), 53), 2},
        FailureCase{"refused_header", {"in.bmp"}, true, refused_header(), 2},
        FailureCase{"folder_as_input", {"."}, false, {}, 2},
        FailureCase{"width_0", {"in.bmp"}, true, header_only(0, 4, 24), 3},
        FailureCase{"height_0", {"in.bmp"}, true, header_only(4, 0, 8), 3},
        FailureCase{"negative_height", {"in.bmp"}, true, header_only(4, -4, 24), 3},
        FailureCase{"int32_min_height", {"in.bmp"}, true, header_only(4, INT32_MIN, 24), 3},
        FailureCase{"product_wraps_32_bits", {"in.bmp"}, true, header_only(37838, 37838, 24), 3},
        FailureCase{"product_above_32_bits", {"in.bmp"}, true, header_only(40000, 40000, 24), 3},
        FailureCase{"widest_width", {"in.bmp"}, true, header_only(0x7FFFFFFF, 0x7FFFFFFF, 8), 3}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// End to end: whole chart files against files built here from the layout
// rules, and the statuses of the output step.

namespace {

namespace fs = std::filesystem;

// The chart file for a depth: the header with the tag bytes and 4000 pixels
// per metre, the table, and the swatch index of every pixel packed by the
// test builder.
Bytes expected_chart(unsigned depth, const Bytes& table,
                     const std::function<std::uint32_t(unsigned y, unsigned x)>& swatch) {
  // A square's side leaves 256 / side squares along each edge: 2, 4 or 16. Depths 4 and 8 so get
  // one square per table entry, 16 or 256, while at depth 1 four squares share two entries.
  const unsigned side = depth == 1 ? 128 : depth == 4 ? 64 : 16;
  bmptest::Header h = bmptest::canonical_header(256, 256, depth);
  h.reserved = {'Z', 'o', 'r', 'v'};
  h.x_pixels_per_metre = 4000;
  h.y_pixels_per_metre = 4000;
  h.colours_used = 1u << depth;
  std::vector<std::uint32_t> indices;
  for (unsigned row = 0; row < 256; ++row) {
    // Dividing by the side turns a pixel position into a square position: at depth 4, row 70 and
    // column 130 give y = 1 and x = 2, which is entry 4 * 1 + 2 = 6.
    for (unsigned column = 0; column < 256; ++column) indices.push_back(swatch(row / side, column / side));
  }
  return bmptest::build_bmp(h, table, bmptest::pack_pixels(depth, 256, 256, indices));
}

// The first n table entries given, then black up to 2^depth entries.
Bytes padded_table(Bytes entries, unsigned depth) {
  // Four bytes per entry make 8, 64 or 1024 bytes for depth 1, 4 or 8. A longer table would be cut
  // here without notice.
  entries.resize(4u << depth, 0);
  return entries;
}

struct ChartCase {
  const char* name;
  Bytes input;
  unsigned depth;
  Bytes table;  // the expected colour table, before padding with black
};

void PrintTo(const ChartCase& c, std::ostream* os) { *os << c.name; }

class SwatchgridCharts : public ::testing::TestWithParam<ChartCase> {};

TEST_P(SwatchgridCharts, WholeFile) {
  const ChartCase& c = GetParam();
  bmptest::TempDir dir;
  dir.enter();
  ASSERT_TRUE(bmptest::write_file("in.bmp", c.input));
  ASSERT_EQ(run({"in.bmp"}), swatchgrid::kStatusCharted);
  const Bytes have = bmptest::read_file("in Palette.bmp");
  std::function<std::uint32_t(unsigned, unsigned)> swatch;
  switch (c.depth) {
    case 1: swatch = [](unsigned y, unsigned x) { return y ^ x; }; break;
    case 4: swatch = [](unsigned y, unsigned x) { return 4 * y + x; }; break;
    default: swatch = [](unsigned y, unsigned x) { return 16 * y + x; }; break;
  }
  const Bytes want = expected_chart(c.depth, padded_table(c.table, c.depth), swatch);
  // Equal sizes are required first, because the loop indexes both buffers by the length of want.
  ASSERT_EQ(have.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(have[i], want[i]) << "byte " << i;
  }
  // The exact listing also shows that the input is still there and no temporary file is left. The
  // chart comes first because a space sorts before a dot.
  EXPECT_EQ(bmptest::list_dir(dir.path()), (std::vector<std::string>{"in Palette.bmp", "in.bmp"}));
}

// The picture that uses this table has only indices 0 to 2, so the other thirteen entries must not
// reach the chart. The fourth bytes are non-zero here, but the chart's must be 0.
Bytes sixteen_colour_table() {
  Bytes t = bmptest::colour_table({{200, 0, 0, 7}, {0, 200, 0, 7}, {0, 0, 200, 7}});
  for (unsigned i = 3; i < 16; ++i) t.insert(t.end(), {std::uint8_t(i), 1, 2, 3});
  return t;
}

// 4 x 2 of RLE8 over the grey table: a run of grey 5, then a row with two
// pixels of grey 9 and an end of line, so its last two pixels stay black.
Bytes rle_with_skipped_pixels() {
  return bmptest::make_rle_bmp(8, 4, 2, {4, 5, 0, 0, 2, 9, 0, 0, 0, 1});
}

// 257 pixels: every grey and (blue, green, red) = (0, 0, 1).
Bytes all_greys_and_one_more() {
  std::vector<std::uint32_t> values;
  for (std::uint32_t i = 0; i < 256; ++i) values.push_back(i * 0x010101);
  values.push_back(0x010000);
  return bmptest::make_bmp(24, 257, 1, values);
}

// The quantised palette of all_greys_and_one_more, worked out by hand from
// the octant and cell means (0..46 and (0,0,1) to entry 0, 47..63 to entry 3,
// and so on).
Bytes quantised_greys_table() {
  struct Span {
    unsigned last;
    std::uint8_t b, g, r;
  };
  // Entry 0 averages 48 pixels: the greys 0..46 sum to 1081, and 1081 / 48 is cut to 22; the extra
  // red makes 1082, which also gives 22. Entry 3 is the mean of 47..63, exactly 55.
  const Span spans[] = {{0, 22, 22, 22},      {1, 63, 31, 31},      {2, 31, 63, 31},
                        {3, 55, 55, 55},      {27, 63, 63, 63},     {28, 103, 103, 103},
                        {29, 63, 95, 95},     {30, 95, 63, 95},     {31, 71, 71, 71},
                        {223, 127, 127, 127}, {224, 151, 151, 151}, {225, 191, 159, 159},
                        {226, 159, 191, 159}, {227, 183, 183, 183}, {251, 191, 191, 191},
                        {252, 231, 231, 231}, {253, 191, 223, 223}, {254, 223, 191, 223},
                        {255, 199, 199, 199}};
  Bytes t;
  unsigned i = 0;
  for (const Span& s : spans) {
    for (; i <= s.last; ++i) t.insert(t.end(), {s.b, s.g, s.r, 0});
  }
  return t;
}

Bytes twenty_greys() {
  std::vector<std::uint32_t> values;
  // 7 and 20 share no factor, so 40 steps visit each grey from 100 to 119 twice and out of order:
  // 100, 107, 114, 101.
  for (std::uint32_t i = 0; i < 40; ++i) values.push_back(100 + (i * 7) % 20);
  return bmptest::make_bmp(8, 8, 5, values);
}

Bytes twenty_greys_table() {
  Bytes t;
  for (std::uint8_t g = 100; g < 120; ++g) t.insert(t.end(), {g, g, g, 0});
  return t;
}

// Unless the palette is quantised, the expected entries ascend with blue compared first, whatever
// the pixel order: red (0, 0, 200) comes before blue (200, 0, 0). Pixel values are 0xRRGGBB, so
// 0x0A141E becomes the entry 30, 20, 10.
INSTANTIATE_TEST_SUITE_P(
    Classes, SwatchgridCharts,
    ::testing::Values(
        ChartCase{"one_pixel_1bit_chart", bmptest::make_bmp(24, 1, 1, {0x0A141E}), 1,
                  bmptest::colour_table({{30, 20, 10, 0}})},
        ChartCase{"three_colours_4bit_chart",
                  bmptest::make_bmp(4, 3, 3, {0, 1, 2, 2, 1, 0, 0, 0, 1}, sixteen_colour_table()), 4,
                  bmptest::colour_table({{0, 0, 200, 0}, {0, 200, 0, 0}, {200, 0, 0, 0}})},
        ChartCase{"twenty_greys_8bit_chart", twenty_greys(), 8, twenty_greys_table()},
        ChartCase{"rle_skipped_pixels_black", rle_with_skipped_pixels(), 4,
                  bmptest::colour_table({{0, 0, 0, 0}, {5, 5, 5, 0}, {9, 9, 9, 0}})},
        ChartCase{"quantised_8bit_chart", all_greys_and_one_more(), 8, quantised_greys_table()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SwatchgridOutput, DirectoryAtTheOutputNameGivesFourAndStays) {
  bmptest::TempDir dir;
  dir.enter();
  ASSERT_TRUE(bmptest::write_file("in.bmp", bmptest::make_bmp(24, 1, 1, {7})));
  fs::create_directory("in Palette.bmp");
  EXPECT_EQ(run({"in.bmp"}), swatchgrid::kStatusOutput);
  EXPECT_TRUE(fs::is_directory("in Palette.bmp"));
  EXPECT_TRUE(fs::is_empty("in Palette.bmp"));
}

TEST(SwatchgridOutput, ReadOnlyFolderGivesFourAndNoFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  bmptest::TempDir dir;
  dir.enter();
  ASSERT_TRUE(bmptest::write_file("in.bmp", bmptest::make_bmp(24, 1, 1, {7})));
  // Without the write right no entry can be created in the folder, while read and execute still
  // let the input be opened.
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  // A failed EXPECT does not leave the test, so the rights are given back below in either case.
  EXPECT_EQ(run({"in.bmp"}), swatchgrid::kStatusOutput);
  fs::permissions(dir.path(), fs::perms::owner_all);
  EXPECT_EQ(bmptest::list_dir(dir.path()), (std::vector<std::string>{"in.bmp"}));
}

// The program itself, next to this test: a charted run's status of -1 is
// 255 to the parent process.
TEST(SwatchgridOutput, ChartedRunExitsWith255) {
  // The link holds the absolute path of the running test, so the program is still found after
  // dir.enter() changes the current folder.
  const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "swatchgrid";
  if (!fs::exists(program)) GTEST_SKIP() << "no swatchgrid program beside the tests";
  bmptest::TempDir dir;
  dir.enter();
  ASSERT_TRUE(bmptest::write_file("in.bmp", bmptest::make_bmp(24, 2, 2, {1, 2, 3, 4})));
  const std::string command = "'" + program.string() + "' in.bmp";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_TRUE(fs::exists("in Palette.bmp"));
}

}  // namespace

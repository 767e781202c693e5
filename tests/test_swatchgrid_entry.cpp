#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bmp_builder.h"
#include "swatchgrid/entry.h"

namespace {

using bmptest::Bytes;

int run(const std::vector<std::string>& args) {
  return bmptest::run_program(swatchgrid::run_swatchgrid, args, "swatchgrid");
}

Bytes header_only(std::int32_t width, std::int32_t height, unsigned bits) {
  bmptest::Header h = bmptest::canonical_header(width, height, bits);
  h.image_size = 0;
  h.file_size = 0;
  return bmptest::header_bytes(h);
}

// Each case writes its input as "in.bmp" (when it has one), runs the program in
// a fresh folder and expects the status and that no other file appears.
struct FailureCase {
  const char* name;
  std::vector<std::string> args;
  bool write_input;
  Bytes input;
  int status;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class SwatchgridFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SwatchgridFailures, StatusAndNoOutput) {
  const FailureCase& c = GetParam();
  bmptest::TempDir dir;
  dir.enter();
  if (c.write_input) {
    ASSERT_TRUE(bmptest::write_file("in.bmp", c.input));
  }
  const auto before = bmptest::list_dir(dir.path());
  EXPECT_EQ(run(c.args), c.status);
  EXPECT_EQ(bmptest::list_dir(dir.path()), before);
}

Bytes text_file() {
  const std::string s = "BMP? no, just some text in a file\n";
  return Bytes(s.begin(), s.end());
}

Bytes cut(Bytes bytes, std::size_t n) {
  bytes.resize(n);
  return bytes;
}

Bytes refused_header() {
  Bytes b = bmptest::make_bmp(24, 2, 2, {1, 2, 3, 4});
  bmptest::patch_u16(b, 26, 2);  // planes
  return b;
}

const std::string kLongBase(245, 'n');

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

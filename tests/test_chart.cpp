#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "bmpio/naming.h"
#include "bmpio/writer.h"
#include "swatchgrid/census.h"
#include "swatchgrid/chart.h"
#include "swatchgrid/palette.h"

namespace {

using bmptest::Bytes;

std::uint8_t at(const Bytes& chart, unsigned row, unsigned column) {
  return chart[row * swatchgrid::kChartSide + column];
}

struct Pixel {
  unsigned row, column;
  std::uint8_t value;
};

struct ChartCase {
  const char* name;
  void (*render)(std::uint8_t* chart);
  std::uint32_t palette_class;  // the class render_chart draws this chart for
  unsigned swatch;  // side of a swatch in pixels
  std::uint8_t (*byte_of)(unsigned y, unsigned x);
  std::vector<Pixel> examples;
};

void PrintTo(const ChartCase& c, std::ostream* os) { *os << c.name; }

class ChartRender : public ::testing::TestWithParam<ChartCase> {};

// The named pixels, then every pixel of the 256 x 256 buffer against the
// swatch index of its row and column, over a buffer that held other bytes.
TEST_P(ChartRender, EveryPixelHoldsItsSwatch) {
  const ChartCase& c = GetParam();
  static_assert(swatchgrid::kChartBytes == 256 * 256);
  Bytes chart(swatchgrid::kChartBytes + 16, 0x5C);
  c.render(chart.data());
  for (const Pixel& p : c.examples) {
    EXPECT_EQ(at(chart, p.row, p.column), p.value) << "row " << p.row << " column " << p.column;
  }
  for (unsigned row = 0; row < 256; ++row) {
    for (unsigned column = 0; column < 256; ++column) {
      ASSERT_EQ(at(chart, row, column), c.byte_of(row / c.swatch, column / c.swatch))
          << "row " << row << " column " << column;
    }
  }
  EXPECT_EQ(Bytes(chart.end() - 16, chart.end()), Bytes(16, 0x5C)) << "written past the chart";

  // render_chart draws the same chart for its class and names the depth
  // it is stored at.
  Bytes by_class(swatchgrid::kChartBytes, 0xA7);
  const std::uint32_t depth = c.palette_class == 1 ? 1u : c.palette_class == 4 ? 4u : 8u;
  EXPECT_EQ(swatchgrid::render_chart(c.palette_class, by_class.data()), depth);
  EXPECT_EQ(by_class, Bytes(chart.begin(), chart.end() - 16));
}

INSTANTIATE_TEST_SUITE_P(
    Charts, ChartRender,
    ::testing::Values(
        ChartCase{"chart_8bit", swatchgrid::render_chart_8bit, 8, 16,
                  [](unsigned y, unsigned x) { return static_cast<std::uint8_t>(16 * y + x); },
                  {{0, 0, 0}, {0, 255, 15}, {15, 16, 1}, {16, 0, 16}, {255, 255, 255}}},
        ChartCase{"chart_4bit", swatchgrid::render_chart_4bit, 4, 64,
                  [](unsigned y, unsigned x) { return static_cast<std::uint8_t>((4 * y + x) * 17); },
                  {{0, 0, 0x00}, {0, 64, 0x11}, {64, 0, 0x44}, {255, 255, 0xFF}}},
        ChartCase{"chart_1bit", swatchgrid::render_chart_1bit, 1, 128,
                  [](unsigned y, unsigned x) { return static_cast<std::uint8_t>((y ^ x) ? 0xFF : 0x00); },
                  {{0, 0, 0x00}, {127, 127, 0x00}, {0, 128, 0xFF}, {128, 0, 0xFF}, {255, 255, 0x00}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A picture of more than 256 colours is charted on the 8-bit chart.
TEST(ChartClass, QuantisedClassUsesTheEightBitChart) {
  Bytes quantised(swatchgrid::kChartBytes), eight(swatchgrid::kChartBytes);
  EXPECT_EQ(swatchgrid::render_chart(24, quantised.data()), 8u);
  swatchgrid::render_chart_8bit(eight.data());
  EXPECT_EQ(quantised, eight);
}

// Drawn and stored as the program does: the first stored bytes of the pixel
// data, and the black entries past a palette of fewer colours than swatches.
TEST(ChartFile, PackedChartsAndShortPalettes) {
  bmptest::TempDir dir;
  dir.enter();
  char output[bmpio::kOutputNameSize];
  ASSERT_EQ(bmpio::make_output_name("chart.bmp", bmpio::kPaletteSuffix, output), 1);
  auto census = std::make_unique<swatchgrid::ColourCensus>();
  std::uint8_t palette[1024];
  Bytes chart(swatchgrid::kChartBytes);

  // Three colours in a 4-bit chart: entries 3 to 15 are black swatches.
  const Bytes three = {255, 0, 0, 0, 255, 0, 0, 0, 255};
  ASSERT_EQ(swatchgrid::classify_palette(*census, three.data(), 1, 3, palette), 4u);
  swatchgrid::render_chart_4bit(chart.data());
  ASSERT_EQ(bmpio::write_bmp(output, chart.data(), 256, 256, 4, palette), 1);
  Bytes f = bmptest::read_file("chart Palette.bmp");
  ASSERT_EQ(f.size(), 32886u);
  EXPECT_EQ(f[118], 0x00);       // row 0, columns 0 and 1
  EXPECT_EQ(f[118 + 32], 0x11);  // row 0, columns 64 and 65
  EXPECT_EQ(f[118 + 64 * 128], 0x44);
  EXPECT_EQ(f[118 + 32768 - 1], 0xFF);
  EXPECT_EQ(Bytes(f.begin() + 54, f.begin() + 66), (Bytes{0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0}));
  EXPECT_EQ(Bytes(f.begin() + 66, f.begin() + 118), Bytes(52, 0));

  // A one-colour image: a checkerboard of that colour (bottom left) and black.
  const Bytes one = {10, 20, 30};
  ASSERT_EQ(swatchgrid::classify_palette(*census, one.data(), 1, 1, palette), 1u);
  swatchgrid::render_chart_1bit(chart.data());
  ASSERT_EQ(bmpio::write_bmp(output, chart.data(), 256, 256, 1, palette), 1);
  f = bmptest::read_file("chart Palette.bmp");
  ASSERT_EQ(f.size(), 8254u);
  EXPECT_EQ(Bytes(f.begin() + 54, f.begin() + 62), (Bytes{10, 20, 30, 0, 0, 0, 0, 0}));
  Bytes bottom(16, 0x00), top(16, 0xFF);
  bottom.insert(bottom.end(), 16, 0xFF);
  top.insert(top.end(), 16, 0x00);
  for (unsigned row = 0; row < 256; ++row) {
    const auto start = f.begin() + 62 + 32 * row;
    ASSERT_EQ(Bytes(start, start + 32), row < 128 ? bottom : top) << "row " << row;
  }
}

}  // namespace

#include "swatchgrid/chart.h"

#include <cstring>

namespace swatchgrid {

namespace {

constexpr std::uint32_t kSide = kChartSide;

// Copies the first pixel row of a band over the band's remaining rows.
void repeat_row(std::uint8_t* band, std::uint32_t rows) {
  for (std::uint32_t r = 1; r < rows; ++r) std::memcpy(band + r * kSide, band, kSide);
}

}  // namespace

// 2 x 2 swatches of 128 x 128: index y XOR x, a checkerboard. The byte is
// 0x00 or 0xFF, the whole byte standing for the one-bit pixel.
void render_chart_1bit(std::uint8_t* chart) {
  std::uint8_t* bottom = chart;
  std::uint8_t* top = chart + 128 * kSide;
  std::memset(bottom, 0x00, 128);
  std::memset(bottom + 128, 0xFF, 128);
  std::memset(top, 0xFF, 128);
  std::memset(top + 128, 0x00, 128);
  repeat_row(bottom, 128);
  repeat_row(top, 128);
}

// 4 x 4 swatches of 64 x 64: index 4y + x, stored in both nibbles (x 17).
void render_chart_4bit(std::uint8_t* chart) {
  for (std::uint32_t y = 0; y < 4; ++y) {
    std::uint8_t* band = chart + y * 64 * kSide;
    for (std::uint32_t x = 0; x < 4; ++x) {
      std::memset(band + 64 * x, static_cast<int>((4 * y + x) * 17), 64);
    }
    repeat_row(band, 64);
  }
}

// 16 x 16 swatches of 16 x 16: index 16y + x. Each 16-pixel run is four
// 32-bit stores of the index repeated in all four bytes.
void render_chart_8bit(std::uint8_t* chart) {
  for (std::uint32_t y = 0; y < 16; ++y) {
    std::uint8_t* band = chart + y * 16 * kSide;
    for (std::uint32_t x = 0; x < 16; ++x) {
      const std::uint32_t word = (16 * y + x) * 0x01010101u;
      std::uint8_t* run = band + 16 * x;
      std::memcpy(run, &word, 4);
      std::memcpy(run + 4, &word, 4);
      std::memcpy(run + 8, &word, 4);
      std::memcpy(run + 12, &word, 4);
    }
    repeat_row(band, 16);
  }
}

}  // namespace swatchgrid

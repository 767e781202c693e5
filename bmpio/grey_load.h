// Grey loading: every accepted layout into a GreyImage (one byte per pixel,
// rows back to back in file order, never flipped), and the grey level of a
// colour.
#pragma once
#include <array>
#include <cstdint>

#include "bmpio/export.h"

namespace bmpio {

// Fixed-point luminance weights: entry i of the table for c thousandths is
// i x c / 1000 x 256 rounded to the nearest integer, computed exactly in
// integers. For 0.299, 0.587 and 0.114 (76.544, 150.272 and 29.184 times i)
// no entry ends in .5, so the rounding of halves never arises.
constexpr std::array<std::uint16_t, 256> make_luma_weights(std::uint32_t thousandths) {
  std::array<std::uint16_t, 256> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    t[i] = static_cast<std::uint16_t>((i * thousandths * 256 + 500) / 1000);
  }
  return t;
}
inline constexpr std::array<std::uint16_t, 256> red_weight = make_luma_weights(299);
inline constexpr std::array<std::uint16_t, 256> green_weight = make_luma_weights(587);
inline constexpr std::array<std::uint16_t, 256> blue_weight = make_luma_weights(114);

static_assert(red_weight[1] == 77 && red_weight[4] == 306 && red_weight[255] == 19519);
static_assert(green_weight[1] == 150 && green_weight[4] == 601 && green_weight[255] == 38319);
static_assert(blue_weight[1] == 29 && blue_weight[4] == 117 && blue_weight[255] == 7442);
// White sums to exactly 255 x 256, so no sum of three weights exceeds 16 bits.
static_assert(red_weight[255] + green_weight[255] + blue_weight[255] == 65280);

// The grey level of a colour: three lookups, two additions, a truncating shift.
constexpr std::uint8_t luma(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
  return static_cast<std::uint8_t>(
      (red_weight[red] + green_weight[green] + blue_weight[blue]) >> 8);
}

// Opens path once and loads it into grey (at least width x height bytes), as
// load_rgb_image does for colour; the same failures.
BMPIO_API int load_grey_image(std::uint8_t* grey, const char* path, std::int32_t height,
                              std::int32_t width);

}  // namespace bmpio

// Colour loading by path, and the colour lookup's expansion for the packed
// layouts.
#include "bmpio/colour_load.h"

#include <cstring>

#include "bmpio/detail/load.h"
#include "bmpio/detail/lookup.h"
#include "bmpio/image.h"

namespace bmpio {

int load_rgb_image(std::uint8_t* rgb, const char* path, std::int32_t height, std::int32_t width) {
  if (rgb == nullptr) return 0;
  Input input;
  if (!detail::open_with_sides(path, height, width, &input)) return 0;
  return load_input_pixels(input, LoadAs::colour, nullptr, rgb) == 3 ? 1 : 0;
}

}  // namespace bmpio

namespace bmpio::detail {

void expand_lookup_1bit(std::uint8_t* lookup) {
  // Entry (byte AND mask) must be colour 1 for every single-bit mask.
  for (unsigned e = 2; e <= 128; e <<= 1) std::memcpy(lookup + 4 * e, lookup + 4, 4);
}

void expand_lookup_2bit(std::uint8_t* lookup) {
  // A 2-bit field v in any of the four positions is v, 4v, 16v or 64v.
  for (unsigned v = 1; v <= 3; ++v) {
    std::memcpy(lookup + 4 * (4 * v), lookup + 4 * v, 4);
    std::memcpy(lookup + 4 * (16 * v), lookup + 4 * v, 4);
    std::memcpy(lookup + 4 * (64 * v), lookup + 4 * v, 4);
  }
}

void expand_lookup_4bit(std::uint8_t* lookup) {
  // A high nibble v masked with 240 is 16v.
  for (unsigned v = 1; v <= 15; ++v) std::memcpy(lookup + 4 * (16 * v), lookup + 4 * v, 4);
}

}  // namespace bmpio::detail

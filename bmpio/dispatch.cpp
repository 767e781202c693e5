#include "bmpio/dispatch.h"

#include "bmpio/layouts.h"

namespace bmpio {
namespace {

inline bool is_grey_pixel(const std::uint8_t* p) { return p[0] == p[1] && p[1] == p[2]; }

// Whether all four pixels of a group are grey, without a branch per pixel:
// the bytes that differ from their neighbour are ORed together.
inline bool is_grey_group(const std::uint8_t* p, std::size_t step) {
  unsigned differ = 0;
  for (std::size_t k = 0; k < 4; ++k, p += step) differ |= (p[0] ^ p[1]) | (p[1] ^ p[2]);
  return differ == 0;
}

}  // namespace

bool is_grey_colour_table(const std::uint8_t* table, std::uint32_t bit_count) {
  const std::size_t entries = table_entries_of(bit_count);
  if (table == nullptr || entries == 0) return false;
  if (entries < 4) {
    for (std::size_t i = 0; i < entries; ++i) {
      if (!is_grey_pixel(table + 4 * i)) return false;
    }
    return true;
  }
  // Four entries per step, stopping after the first group with a colour.
  for (std::size_t i = 0; i < entries; i += 4) {
    const std::uint8_t* e = table + 4 * i;
    if (!is_grey_group(e, 4)) return false;
  }
  return true;
}

bool is_grey_rgb_image(const std::uint8_t* rgb, std::uint32_t height, std::uint32_t width) {
  const std::size_t n = static_cast<std::size_t>(height) * width;
  if (n == 0) return true;
  if (rgb == nullptr) return false;
  // Groups of four pixels, stopping after the first group that holds a
  // colour, then the remaining pixels one at a time.
  const std::uint8_t* p = rgb;
  for (std::size_t g = n / 4; g != 0; --g, p += 12) {
    if (!is_grey_group(p, 3)) return false;
  }
  for (std::size_t r = n % 4; r != 0; --r, p += 3) {
    if (!is_grey_pixel(p)) return false;
  }
  return true;
}

void extract_channel(const std::uint8_t* source, std::uint8_t* destination,
                     std::uint32_t channel, std::size_t count) {
  if (count == 0) return;
  const std::uint8_t* s = source + channel % 3;
  std::uint8_t* d = destination;
  // Eight pixels per step without a branch per pixel, then the rest.
  for (std::size_t g = count / 8; g != 0; --g, s += 24, d += 8) {
    d[0] = s[0];
    d[1] = s[3];
    d[2] = s[6];
    d[3] = s[9];
    d[4] = s[12];
    d[5] = s[15];
    d[6] = s[18];
    d[7] = s[21];
  }
  for (std::size_t r = count % 8; r != 0; --r, s += 3) *d++ = *s;
}

}  // namespace bmpio

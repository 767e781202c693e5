#include "swatchgrid/census.h"

#include <bit>
#include <cstring>

#include "bmpio/io.h"
#include "bmpio/layouts.h"

namespace swatchgrid {

namespace {

// More colours than an indexed chart can list: the census may stop.
constexpr std::uint32_t kTooMany = 257;

// Records one pixel: its colour key (first byte most significant) selects bit
// key mod 8 of byte key div 8. Returns 1 when the colour is new. A census
// meets at most 260 new colours, so the branch is almost never taken and the
// bitmap is only read in the steady state: no chain of read-modify-writes
// through one byte when neighbouring pixels share a colour.
inline std::uint32_t record(std::uint8_t* bitmap, std::uint32_t key) {
  std::uint8_t& byte = bitmap[key >> 3];
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << (key & 7));
  if ((byte & bit) != 0) return 0;
  byte = static_cast<std::uint8_t>(byte | bit);
  return 1;
}

// The bytes of w in the opposite order.
inline std::uint32_t byte_swapped(std::uint32_t w) {
#if defined(__GNUC__)
  return __builtin_bswap32(w);
#else
  return (w << 24) | ((w & 0xFF00u) << 8) | ((w >> 8) & 0xFF00u) | (w >> 24);
#endif
}

// The colour key of the pixel whose bytes are the low three of the
// little-endian word w, and of the pixel in its high three bytes.
inline std::uint32_t key_of_low(std::uint32_t w) { return byte_swapped(w) >> 8; }
inline std::uint32_t key_of_high(std::uint32_t w) { return byte_swapped(w) & 0xFFFFFFu; }

inline std::uint32_t key_of(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
}

// Bit `key` of the census moved to bit 0: byte key div 8, bit key mod 8, is
// bit key mod 32 of the little-endian word key div 32. Higher bits are junk.
inline std::uint32_t seen(const std::uint8_t* bitmap, std::uint32_t key) {
  return bmpio::read_u32le(bitmap + 4 * (key >> 5)) >> (key & 31);
}

// The census of a view's pixels one at a time, the stop test after every
// fourth pixel as in the packed walk: key_of_pixel gives a pixel's key.
template <typename KeyOf>
std::uint32_t census_of_view(std::uint8_t* bitmap, const bmpio::PixelView& view,
                             KeyOf key_of_pixel) {
  std::uint32_t count = 0;
  std::uint32_t in_group = 0;
  for (std::uint32_t r = 0; r < view.height; ++r) {
    const std::uint8_t* p = view.row(r);
    for (std::uint32_t c = 0; c < view.width; ++c, p += view.pixel_stride) {
      count += record(bitmap, key_of_pixel(p));
      if (++in_group == 4) {
        in_group = 0;
        if (count >= kTooMany) return count;
      }
    }
  }
  return count;
}

// The class of a complete census of n colours, with the exact palette
// written for the classes 1, 4 and 8.
std::uint32_t class_of_census(const ColourCensus& census, std::uint32_t n, std::uint8_t* palette,
                              std::uint32_t* colours) {
  if (colours != nullptr) *colours = n;
  if (n > 256) return 24;  // the quantiser fills the whole palette
  // Only the entries the class's chart stores are cleared, so entries past
  // the image's colours are black.
  std::uint32_t bits = 1;
  if (n > 16) {
    bits = 8;
  } else if (n > 2) {
    bits = 4;
  }
  std::memset(palette, 0, bmpio::table_bytes(bmpio::table_entries_of(bits)));
  build_exact_palette(census, n, palette);
  return bits;
}

}  // namespace

std::uint32_t take_colour_census(ColourCensus& census, const std::uint8_t* rgb,
                                 std::uint32_t height, std::uint32_t width) {
  std::uint8_t* const bitmap = census.bitmap;
  std::memset(bitmap, 0, sizeof census.bitmap);
  const std::uint64_t pixels = static_cast<std::uint64_t>(height) * width;
  const std::uint64_t groups = pixels / 4;
  std::uint32_t count = 0;
  const std::uint8_t* p = rgb;
  // The stop test runs once per group of four pixels, so an image of many
  // colours ends the walk with a count from 257 to 260. A group whose four
  // colours are all known already (nearly every group, as an image has at
  // most 260 new ones) is settled by one test and leaves the count as it is;
  // the others are recorded pixel by pixel. The group's 12 bytes are read as
  // words at 0, 3, 6 and 8, none past the group.
  for (std::uint64_t g = 0; g < groups; ++g, p += 12) {
    const std::uint32_t k0 = key_of_low(bmpio::read_u32le(p));
    const std::uint32_t k1 = key_of_low(bmpio::read_u32le(p + 3));
    const std::uint32_t k2 = key_of_low(bmpio::read_u32le(p + 6));
    const std::uint32_t k3 = key_of_high(bmpio::read_u32le(p + 8));
    if ((seen(bitmap, k0) & seen(bitmap, k1) & seen(bitmap, k2) & seen(bitmap, k3) & 1u) != 0) {
      continue;
    }
    count += record(bitmap, k0);
    count += record(bitmap, k1);
    count += record(bitmap, k2);
    count += record(bitmap, k3);
    if (count >= kTooMany) return count;
  }
  // The last 0 to 3 pixels, without a stop test.
  for (std::uint64_t i = groups * 4; i < pixels; ++i, p += 3) count += record(bitmap, key_of(p));
  return count;
}

void build_exact_palette(const ColourCensus& census, std::uint32_t n, std::uint8_t* palette) {
  // A complete census of at most 256 colours; never more entries than fit.
  if (n > 256) n = 256;
  std::uint8_t* entry = palette;
  std::uint32_t written = 0;
  constexpr std::uint32_t kWords = sizeof census.bitmap / 4;
  for (std::uint32_t w = 0; w < kWords && written < n; ++w) {
    // Byte m of the word holds keys 8m to 8m + 7, least significant bit
    // first, so the little-endian value's bit i is key 32w + i and the set
    // bits come out in ascending key order.
    std::uint32_t bits = bmpio::read_u32le(census.bitmap + 4 * w);
    while (bits != 0 && written < n) {
      const std::uint32_t key = 32 * w + static_cast<std::uint32_t>(std::countr_zero(bits));
      bits &= bits - 1;
      entry[0] = static_cast<std::uint8_t>(key >> 16);
      entry[1] = static_cast<std::uint8_t>(key >> 8);
      entry[2] = static_cast<std::uint8_t>(key);
      entry[3] = 0;
      entry += 4;
      ++written;
    }
  }
}

std::uint32_t take_colour_census(ColourCensus& census, const bmpio::PixelView& view) {
  std::uint8_t* const bitmap = census.bitmap;
  switch (view.order) {
    case bmpio::PixelOrder::bgr:
      if (bmpio::is_packed(view) && view.row_stride >= 0) {
        return take_colour_census(census, view.pixels, view.height, view.width);
      }
      std::memset(bitmap, 0, sizeof census.bitmap);
      return census_of_view(bitmap, view, key_of);
    case bmpio::PixelOrder::rgb:
      std::memset(bitmap, 0, sizeof census.bitmap);
      return census_of_view(bitmap, view, [](const std::uint8_t* p) {
        return (static_cast<std::uint32_t>(p[2]) << 16) |
               (static_cast<std::uint32_t>(p[1]) << 8) | p[0];
      });
    case bmpio::PixelOrder::grey:
      break;
  }
  std::memset(bitmap, 0, sizeof census.bitmap);
  return census_of_view(bitmap, view, [](const std::uint8_t* p) { return p[0] * 0x010101u; });
}

std::uint32_t classify_palette(ColourCensus& census, const std::uint8_t* rgb,
                               std::uint32_t height, std::uint32_t width, std::uint8_t* palette,
                               std::uint32_t* colours) {
  return class_of_census(census, take_colour_census(census, rgb, height, width), palette,
                         colours);
}

std::uint32_t classify_palette(ColourCensus& census, const bmpio::PixelView& view,
                               std::uint8_t* palette, std::uint32_t* colours) {
  return class_of_census(census, take_colour_census(census, view), palette, colours);
}

}  // namespace swatchgrid

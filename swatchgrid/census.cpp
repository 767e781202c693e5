#include "swatchgrid/census.h"

#include <bit>
#include <cstring>

#include "bmpio/io.h"

namespace swatchgrid {

alignas(16) thread_local constinit std::uint8_t CensusBitmap[1u << 21];
alignas(16) thread_local constinit std::uint8_t ChartPalette[1024];

namespace {

// More colours than an indexed chart can list: the census may stop.
constexpr std::uint32_t kTooMany = 257;

// Records one pixel: its colour key (first byte most significant) selects bit
// key mod 8 of byte key div 8. Returns 1 when the colour is new. A census
// meets at most 260 new colours, so the branch is almost never taken and the
// bitmap is only read in the steady state: no chain of read-modify-writes
// through one byte when neighbouring pixels share a colour.
inline std::uint32_t record(const std::uint8_t* p) {
  const std::uint32_t key = (static_cast<std::uint32_t>(p[0]) << 16) |
                            (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
  std::uint8_t& byte = CensusBitmap[key >> 3];
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << (key & 7));
  if ((byte & bit) != 0) return 0;
  byte = static_cast<std::uint8_t>(byte | bit);
  return 1;
}

}  // namespace

std::uint32_t take_colour_census(const std::uint8_t* rgb, std::uint32_t height,
                                 std::uint32_t width) {
  std::memset(CensusBitmap, 0, sizeof CensusBitmap);
  const std::uint64_t pixels = static_cast<std::uint64_t>(height) * width;
  const std::uint64_t groups = pixels / 4;
  std::uint32_t count = 0;
  const std::uint8_t* p = rgb;
  // The stop test runs once per group of four pixels, so an image of many
  // colours ends the walk with a count from 257 to 260.
  for (std::uint64_t g = 0; g < groups; ++g, p += 12) {
    count += record(p);
    count += record(p + 3);
    count += record(p + 6);
    count += record(p + 9);
    if (count >= kTooMany) return count;
  }
  // The last 0 to 3 pixels, without a stop test.
  for (std::uint64_t i = groups * 4; i < pixels; ++i, p += 3) count += record(p);
  return count;
}

void build_exact_palette(std::uint32_t n) {
  // A complete census of at most 256 colours; never more entries than fit.
  if (n > 256) n = 256;
  std::uint8_t* entry = ChartPalette;
  std::uint32_t written = 0;
  constexpr std::uint32_t kWords = sizeof CensusBitmap / 4;
  for (std::uint32_t w = 0; w < kWords && written < n; ++w) {
    // Byte m of the word holds keys 8m to 8m + 7, least significant bit
    // first, so the little-endian value's bit i is key 32w + i and the set
    // bits come out in ascending key order.
    std::uint32_t bits = bmpio::read_u32le(CensusBitmap + 4 * w);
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

std::uint32_t classify_palette(const std::uint8_t* rgb, std::uint32_t height,
                               std::uint32_t width, std::uint32_t* colours) {
  const std::uint32_t n = take_colour_census(rgb, height, width);
  if (colours != nullptr) *colours = n;
  if (n > 256) return 24;  // the quantiser fills the whole ChartPalette
  // Only the entries the class's chart stores are cleared, so entries past
  // the image's colours are black.
  std::uint32_t bits = 1;
  std::uint32_t cleared = 8;
  if (n > 16) {
    bits = 8;
    cleared = 1024;
  } else if (n > 2) {
    bits = 4;
    cleared = 64;
  }
  std::memset(ChartPalette, 0, cleared);
  build_exact_palette(n);
  return bits;
}

}  // namespace swatchgrid

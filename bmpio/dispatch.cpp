#include "bmpio/dispatch.h"

#include "bmpio/colour_load.h"
#include "bmpio/detail/lookup.h"
#include "bmpio/detail/read.h"
#include "bmpio/grey_load.h"
#include "bmpio/probe.h"

namespace bmpio {
namespace {

// Bytes of the complete colour table of a paletted bit count, 0 for the rest.
std::size_t table_bytes(std::uint32_t bit_count) {
  switch (bit_count) {
    case 1: return 8;
    case 2: return 16;
    case 4: return 64;
    case 8: return 1024;
    default: return 0;
  }
}

inline bool is_grey_pixel(const std::uint8_t* p) { return p[0] == p[1] && p[1] == p[2]; }

// Whether all four pixels of a group are grey, without a branch per pixel:
// the bytes that differ from their neighbour are ORed together.
inline bool is_grey_group(const std::uint8_t* p, std::size_t step) {
  unsigned differ = 0;
  for (std::size_t k = 0; k < 4; ++k, p += step) differ |= (p[0] ^ p[1]) | (p[1] ^ p[2]);
  return differ == 0;
}

}  // namespace

int load_image(std::uint8_t* grey, std::uint8_t* rgb, const char* path,
               std::int32_t height, std::int32_t width, std::uint32_t bit_count) {
  // Paletted files are decided by their colour table alone, before any pixel
  // is decoded, and then decoded once, straight into the right image.
  if (read_colour_table(ColourLookup, path, bit_count)) {
    if (is_grey_colour_table(ColourLookup, bit_count)) {
      return load_grey_image(grey, path, height, width) ? 1 : 0;
    }
    return load_rgb_image(rgb, path, height, width) ? 3 : 0;
  }
  // No colour table (or a file that did not probe, which fails here): decode
  // as colour and look at the pixels. An all-grey picture is handed on as its
  // blue bytes, and the RgbImage keeps the decoded pixels.
  if (!load_rgb_image(rgb, path, height, width)) return 0;
  const auto h = static_cast<std::uint32_t>(height);
  const auto w = static_cast<std::uint32_t>(width);
  if (!is_grey_rgb_image(rgb, h, w)) return 3;
  if (grey == nullptr) return 0;  // a grey picture with nowhere to put it
  extract_channel(rgb, grey, 0, static_cast<std::size_t>(h) * w);
  return 1;
}

int read_colour_table(std::uint8_t* table, const char* path, std::uint32_t bit_count) {
  if (table == nullptr) return 0;
  BmpHeaderInfo info;
  FileHandle file = open_probed(path, &info);
  if (!file) return 0;
  if (info.bit_count != bit_count) return 0;
  // RLE8 and RLE4 files carry the same table as 8- and 4-bit ones, right
  // after the header, so the compression does not matter here.
  const std::size_t bytes = table_bytes(bit_count);
  if (bytes == 0) return 0;  // 16, 24, 32 bits: no table
  read_bytes(file.get(), table, bytes);
  return 1;
}

bool is_grey_colour_table(const std::uint8_t* table, std::uint32_t bit_count) {
  const std::size_t entries = table_bytes(bit_count) / 4;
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

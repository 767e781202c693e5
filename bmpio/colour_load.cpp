#include "bmpio/colour_load.h"

#include <cstring>

#include "bmpio/detail/decode.h"
#include "bmpio/detail/lookup.h"
#include "bmpio/detail/read.h"
#include "bmpio/detail/rle.h"
#include "bmpio/probe.h"

namespace bmpio {

void expand_lookup_1bit() {
  // Entry (byte AND mask) must be colour 1 for every single-bit mask.
  for (unsigned e = 2; e <= 128; e <<= 1) std::memcpy(ColourLookup + 4 * e, ColourLookup + 4, 4);
}

void expand_lookup_2bit() {
  // A 2-bit field v in any of the four positions is v, 4v, 16v or 64v.
  for (unsigned v = 1; v <= 3; ++v) {
    std::memcpy(ColourLookup + 4 * (4 * v), ColourLookup + 4 * v, 4);
    std::memcpy(ColourLookup + 4 * (16 * v), ColourLookup + 4 * v, 4);
    std::memcpy(ColourLookup + 4 * (64 * v), ColourLookup + 4 * v, 4);
  }
}

void expand_lookup_4bit() {
  // A high nibble v masked with 240 is 16v.
  for (unsigned v = 1; v <= 15; ++v) {
    std::memcpy(ColourLookup + 4 * (16 * v), ColourLookup + 4 * v, 4);
  }
}

int load_rgb_image(std::uint8_t* rgb, const char* path, std::int32_t height,
                   std::int32_t width) {
  if (rgb == nullptr) return 0;
  if (height < 0 || width < 0) return 0;  // no storage can be sized for it
  BmpHeaderInfo info;
  FileHandle file = open_probed(path, &info);
  if (!file) return 0;
  if (info.height != height || info.width != width) return 0;
  const std::uint32_t bit_count = info.bit_count;
  const std::uint32_t compression = info.compression;

  // The file stands at byte 54: the colour table, if any, then the pixels.
  std::FILE* f = file.get();
  const auto h = static_cast<std::uint32_t>(height);
  const auto w = static_cast<std::uint32_t>(width);
  if (compression == 0) {
    switch (bit_count) {
      case 1:
        read_bytes(f, ColourLookup, 8);
        expand_lookup_1bit();
        decode_rgb_1bit(f, rgb, h, w);
        return 1;
      case 2:
        read_bytes(f, ColourLookup, 16);
        expand_lookup_2bit();
        decode_rgb_2bit(f, rgb, h, w);
        return 1;
      case 4:
        read_bytes(f, ColourLookup, 64);
        expand_lookup_4bit();
        decode_rgb_4bit(f, rgb, h, w);
        return 1;
      case 8:
        read_bytes(f, ColourLookup, 1024);
        decode_rgb_8bit(f, rgb, h, w);
        return 1;
      case 16: decode_rgb_16bit(f, rgb, h, w); return 1;
      case 24: decode_rgb_24bit(f, rgb, h, w); return 1;
      case 32: decode_rgb_32bit(f, rgb, h, w, ColourLookup); return 1;
      default: return 0;
    }
  }
  // A run-length stream may pass over pixels; they read as 0.
  const std::size_t image_bytes = 3 * static_cast<std::size_t>(w) * h;
  if (compression == 1 && bit_count == 8) {
    read_bytes(f, ColourLookup, 1024);
    std::memset(rgb, 0, image_bytes);
    decode_rle8_rgb(f, rgb, h, w);
    return 1;
  }
  if (compression == 2 && bit_count == 4) {
    read_bytes(f, ColourLookup, 64);
    expand_lookup_4bit();
    std::memset(rgb, 0, image_bytes);
    decode_rle4_rgb(f, rgb, h, w);
    return 1;
  }
  return 0;
}

}  // namespace bmpio

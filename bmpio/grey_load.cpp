#include "bmpio/grey_load.h"

#include <cstddef>
#include <cstring>

#include "bmpio/detail/decode.h"
#include "bmpio/detail/lookup.h"
#include "bmpio/detail/read.h"
#include "bmpio/detail/rle.h"
#include "bmpio/probe.h"
#include "bmpio/tables.h"

namespace bmpio {

namespace {

// Reads a 256-entry table into the ColourLookup. Only the exact GreyRamp,
// fourth bytes included, lets pixel values through unchanged (returns true);
// any other table is converted to grey bytes entry by entry.
bool read_table_8bit(std::FILE* file) {
  read_bytes(file, ColourLookup, 1024);
  if (std::memcmp(ColourLookup, GreyRamp, 1024) == 0) return true;
  make_grey_lookup_8bit();
  return false;
}

}  // namespace

void make_grey_lookup_1bit() {
  for (unsigned v = 0; v < 2; ++v) {
    std::uint8_t* e = ColourLookup + 4 * v;
    e[0] = luma(e[0], e[1], e[2]);
  }
  for (unsigned m = 2; m <= 128; m <<= 1) ColourLookup[4 * m] = ColourLookup[4];
}

void make_grey_lookup_2bit() {
  for (unsigned v = 0; v < 4; ++v) {
    std::uint8_t* e = ColourLookup + 4 * v;
    e[0] = luma(e[0], e[1], e[2]);
  }
  for (unsigned v = 1; v < 4; ++v) {
    const std::uint8_t g = ColourLookup[4 * v];
    ColourLookup[4 * (4 * v)] = g;
    ColourLookup[4 * (16 * v)] = g;
    ColourLookup[4 * (64 * v)] = g;
  }
}

void make_grey_lookup_4bit() {
  for (unsigned v = 0; v < 16; ++v) {
    std::uint8_t* e = ColourLookup + 4 * v;
    e[0] = luma(e[0], e[1], e[2]);
  }
  for (unsigned v = 1; v < 16; ++v) ColourLookup[4 * (16 * v)] = ColourLookup[4 * v];
}

void make_grey_lookup_8bit() {
  for (unsigned v = 0; v < 256; ++v) {
    std::uint8_t* e = ColourLookup + 4 * v;
    e[0] = luma(e[0], e[1], e[2]);
  }
}

int load_grey_image(std::uint8_t* grey, const char* path, std::int32_t height,
                    std::int32_t width) {
  if (grey == nullptr) return 0;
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
  if (compression == 1) {  // RLE8
    const bool ramp = read_table_8bit(f);
    // The stream may pass over pixels; they read as 0.
    std::memset(grey, 0, static_cast<std::size_t>(w) * h);
    if (ramp) {
      decode_rle8_grey_ramp(f, grey, h, w);
    } else {
      decode_rle8_grey(f, grey, h, w);
    }
    return 1;
  }
  if (compression == 2) {  // RLE4
    read_bytes(f, ColourLookup, 64);
    make_grey_lookup_4bit();
    std::memset(grey, 0, static_cast<std::size_t>(w) * h);
    decode_rle4_grey(f, grey, h, w);
    return 1;
  }
  if (compression != 0) return 0;  // not a layout the probe accepts
  switch (bit_count) {
    case 1:
      read_bytes(f, ColourLookup, 8);
      make_grey_lookup_1bit();
      decode_grey_1bit(f, grey, h, w);
      return 1;
    case 2:
      read_bytes(f, ColourLookup, 16);
      make_grey_lookup_2bit();
      decode_grey_2bit(f, grey, h, w);
      return 1;
    case 4:
      read_bytes(f, ColourLookup, 64);
      make_grey_lookup_4bit();
      decode_grey_4bit(f, grey, h, w);
      return 1;
    case 8:
      if (read_table_8bit(f)) {
        decode_grey_8bit_ramp(f, grey, h, w);
      } else {
        decode_grey_8bit(f, grey, h, w);
      }
      return 1;
    case 16: decode_grey_16bit(f, grey, h, w, ColourLookup); return 1;
    case 24: decode_grey_24bit(f, grey, h, w, ColourLookup); return 1;
    case 32: decode_grey_32bit(f, grey, h, w, ColourLookup); return 1;
    default: return 0;  // not a layout the probe accepts
  }
}

}  // namespace bmpio

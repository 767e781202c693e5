#include "bmpio/grey_load.h"

#include <cstddef>
#include <cstring>

#include "bmpio/io.h"
#include "bmpio/probe.h"
#include "bmpio/rle.h"
#include "bmpio/tables.h"

namespace bmpio {

// The weights are fixed at compile time: entry i is i x c / 1000 x 256 rounded
// to the nearest integer, computed exactly in integers. 0.299, 0.587 and 0.114
// times 256 are 76.544, 150.272 and 29.184; no multiple of them ends in .5, so
// the rounding of halves never arises.
#define BMPIO_W(c, i) std::uint16_t(((i) * (c) * 256 + 500) / 1000)
#define BMPIO_W4(c, i) BMPIO_W(c, i), BMPIO_W(c, i + 1), BMPIO_W(c, i + 2), BMPIO_W(c, i + 3)
#define BMPIO_W16(c, i) \
  BMPIO_W4(c, i), BMPIO_W4(c, i + 4), BMPIO_W4(c, i + 8), BMPIO_W4(c, i + 12)
#define BMPIO_W64(c, i) \
  BMPIO_W16(c, i), BMPIO_W16(c, i + 16), BMPIO_W16(c, i + 32), BMPIO_W16(c, i + 48)
#define BMPIO_W256(c) \
  BMPIO_W64(c, 0), BMPIO_W64(c, 64), BMPIO_W64(c, 128), BMPIO_W64(c, 192)

constexpr std::uint16_t red_weight[256] = {BMPIO_W256(299)};
constexpr std::uint16_t green_weight[256] = {BMPIO_W256(587)};
constexpr std::uint16_t blue_weight[256] = {BMPIO_W256(114)};

#undef BMPIO_W256
#undef BMPIO_W64
#undef BMPIO_W16
#undef BMPIO_W4
#undef BMPIO_W

static_assert(red_weight[1] == 77 && red_weight[4] == 306 && red_weight[255] == 19519);
static_assert(green_weight[1] == 150 && green_weight[4] == 601 && green_weight[255] == 38319);
static_assert(blue_weight[1] == 29 && blue_weight[4] == 117 && blue_weight[255] == 7442);
// White sums to exactly 255 x 256, so no sum of three weights exceeds 16 bits.
static_assert(red_weight[255] + green_weight[255] + blue_weight[255] == 65280);

namespace {

// Pixel data is read in bounded chunks of whole read words rather than one
// 4-byte word per read. A chunk is a multiple of 4, 12 and 16 bytes, so every
// boundary between chunks of a row falls on a boundary of pixels, and the
// decoded pixels are those of word-by-word reading, truncated files included
// (bytes past the end read as 0 either way).
constexpr std::size_t kChunkBytes = 48 * 256;
alignas(16) std::uint8_t g_chunk[kChunkBytes];

// Reads total bytes in chunks and hands each to take(bytes, count).
template <typename Take>
void read_in_chunks(std::FILE* file, std::uint64_t total, Take take) {
  while (total != 0) {
    const std::size_t count =
        total < kChunkBytes ? static_cast<std::size_t>(total) : kChunkBytes;
    read_bytes(file, g_chunk, count);
    take(g_chunk, count);
    total -= count;
  }
}

// The grey byte of a ColourLookup entry: its first byte, once a
// make_grey_lookup_* has run.
inline std::uint8_t grey_byte(unsigned index) { return ColourLookup[4 * index]; }

// The paletted decoders differ only in their masks. A row is
// width / pixels-per-word full read words plus one word for a non-empty tail;
// pixels are taken from the leading bits of each byte first, and a byte masked
// down to one pixel indexes that pixel's grey byte directly.
template <unsigned Bits>
void decode_grey_packed(std::FILE* file, std::uint8_t* grey, std::uint32_t height,
                        std::uint32_t width) {
  constexpr unsigned kPerByte = 8 / Bits;
  constexpr unsigned kPerWord = 4 * kPerByte;
  constexpr unsigned kTop = (0xFFu << (8 - Bits)) & 0xFFu;
  const std::uint64_t words = width / kPerWord + (width % kPerWord != 0 ? 1 : 0);
  const std::uint64_t row_bytes = 4 * words;
  for (std::uint32_t row = 0; row < height; ++row) {
    std::uint8_t* out = grey + static_cast<std::size_t>(row) * width;
    std::uint64_t left = width;  // pixels of this row not yet stored
    read_in_chunks(file, row_bytes, [&](const std::uint8_t* bytes, std::size_t count) {
      const std::uint64_t here = count * kPerByte < left ? count * kPerByte : left;
      const std::size_t whole = static_cast<std::size_t>(here / kPerByte);
      for (std::size_t j = 0; j < whole; ++j) {
        const unsigned b = bytes[j];
        for (unsigned k = 0; k < kPerByte; ++k) *out++ = grey_byte(b & (kTop >> (k * Bits)));
      }
      const unsigned part = static_cast<unsigned>(here % kPerByte);
      for (unsigned k = 0; k < part; ++k) *out++ = grey_byte(bytes[whole] & (kTop >> (k * Bits)));
      left -= here;
    });
  }
}

// Widens a 5-bit channel to a byte, repeating its top bits: 0 -> 0, 16 -> 132,
// 31 -> 255.
inline std::uint8_t widen5(unsigned v) { return static_cast<std::uint8_t>((v << 3) | (v >> 2)); }

inline std::uint8_t luma16(unsigned q) {
  return luma(widen5(q & 31), widen5((q >> 5) & 31), widen5((q >> 10) & 31));
}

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

void decode_grey_1bit(std::FILE* file, std::uint8_t* grey, std::uint32_t height,
                      std::uint32_t width) {
  decode_grey_packed<1>(file, grey, height, width);
}

void decode_grey_2bit(std::FILE* file, std::uint8_t* grey, std::uint32_t height,
                      std::uint32_t width) {
  decode_grey_packed<2>(file, grey, height, width);
}

void decode_grey_4bit(std::FILE* file, std::uint8_t* grey, std::uint32_t height,
                      std::uint32_t width) {
  decode_grey_packed<4>(file, grey, height, width);
}

void decode_grey_8bit(std::FILE* file, std::uint8_t* grey, std::uint32_t height,
                      std::uint32_t width) {
  decode_grey_packed<8>(file, grey, height, width);
}

// The pixel bytes are the grey levels: rows go straight into place, or the
// whole image in one read when rows carry no padding.
void decode_grey_8bit_ramp(std::FILE* file, std::uint8_t* grey, std::uint32_t height,
                           std::uint32_t width) {
  const std::uint32_t padding = (0u - width) & 3u;
  if (padding == 0) {
    read_bytes(file, grey, static_cast<std::size_t>(width) * height);
    return;
  }
  for (std::uint32_t row = 0; row < height; ++row) {
    read_bytes(file, grey + static_cast<std::size_t>(row) * width, width);
    skip_bytes(file, padding);
  }
}

// Two little-endian pixel words per read word; an odd width ends each row
// with a word whose second half is padding. buffer16 is not needed: the
// chunked reads go through the grey decoders' own buffer.
void decode_grey_16bit(std::FILE* file, std::uint8_t* grey, std::uint32_t height,
                       std::uint32_t width, std::uint8_t* /*buffer16*/) {
  const std::uint64_t row_bytes = 4 * (static_cast<std::uint64_t>(width / 2) + (width & 1));
  for (std::uint32_t row = 0; row < height; ++row) {
    std::uint8_t* out = grey + static_cast<std::size_t>(row) * width;
    std::uint64_t left = width;
    read_in_chunks(file, row_bytes, [&](const std::uint8_t* bytes, std::size_t count) {
      const std::uint64_t here = count / 2 < left ? count / 2 : left;
      for (std::size_t i = 0; i < here; ++i) *out++ = luma16(read_u16le(bytes + 2 * i));
      left -= here;
    });
  }
}

// Per row, groups of four pixels (12 bytes), then the last t = width mod 4
// pixels with their t padding bytes (4t bytes): the row's stride in all.
void decode_grey_24bit(std::FILE* file, std::uint8_t* grey, std::uint32_t height,
                       std::uint32_t width, std::uint8_t* /*buffer16*/) {
  const std::uint64_t row_bytes = 12 * static_cast<std::uint64_t>(width / 4) + 4 * (width & 3);
  for (std::uint32_t row = 0; row < height; ++row) {
    std::uint8_t* out = grey + static_cast<std::size_t>(row) * width;
    std::uint64_t left = width;
    read_in_chunks(file, row_bytes, [&](const std::uint8_t* bytes, std::size_t count) {
      const std::uint64_t here = count / 3 < left ? count / 3 : left;
      for (std::size_t i = 0; i < here; ++i, bytes += 3) {
        *out++ = luma(bytes[0], bytes[1], bytes[2]);
      }
      left -= here;
    });
  }
}

// Rows of 4-byte pixels carry no padding, so the image is one run of
// width x height pixels; the fourth byte of each pixel is ignored.
void decode_grey_32bit(std::FILE* file, std::uint8_t* grey, std::uint32_t height,
                       std::uint32_t width, std::uint8_t* /*buffer16*/) {
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
  std::uint8_t* out = grey;
  read_in_chunks(file, 4 * pixels, [&](const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count / 4; ++i, bytes += 4) {
      *out++ = luma(bytes[0], bytes[1], bytes[2]);
    }
  });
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

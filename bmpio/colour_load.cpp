#include "bmpio/colour_load.h"

#include <algorithm>
#include <cstring>

#include "bmpio/io.h"
#include "bmpio/probe.h"
#include "bmpio/rle.h"
#include "bmpio/tables.h"

namespace bmpio {
namespace {

// Pixel data passes through this buffer a bounded chunk at a time: as many
// whole rows as fit, or a wide row in pieces. Every row of a BMP is a whole
// number of 4-byte words and the buffer is a whole number of 16-byte groups,
// so a chunk always ends on a pixel boundary and the row padding is consumed
// by the same reads as the pixels. Bytes that the file does not deliver read
// as 0, exactly as they would with one read per word.
constexpr std::size_t kReadBufferSize = 8192;
alignas(16) std::uint8_t read_buffer[kReadBufferSize];

// The colour of a pixel is the first three bytes of its lookup entry; the
// entry's fourth byte never reaches the image.
inline void put_entry(std::uint8_t* out, unsigned index) {
  std::memcpy(out, ColourLookup + 4 * index, 3);
}

// Row size in bytes of an uncompressed layout: the row's bits rounded up to a
// whole 32-bit word. Formed in 64 bits, so no width can wrap it.
template <unsigned Bits>
std::uint64_t row_stride(std::uint64_t pixels) {
  return (pixels * Bits + 31) / 32 * 4;
}

// Streams height rows of packed pixels through the read buffer and hands each
// piece to convert(source bytes, first output pixel, pixel count).
template <unsigned Bits, typename Convert>
void decode_rows(std::FILE* file, std::uint8_t* rgb, std::uint32_t height,
                 std::uint32_t width, Convert convert) {
  const std::uint64_t stride = row_stride<Bits>(width);
  if (stride == 0 || height == 0) return;
  const std::size_t row_bytes = 3 * static_cast<std::size_t>(width);
  if (stride <= kReadBufferSize) {
    const std::uint32_t rows_per_read =
        static_cast<std::uint32_t>(kReadBufferSize / stride);
    for (std::uint32_t row = 0; row < height;) {
      const std::uint32_t rows = std::min(rows_per_read, height - row);
      read_bytes(file, read_buffer, rows * stride);
      for (std::uint32_t r = 0; r < rows; ++r) {
        convert(read_buffer + r * stride, rgb, width);
        rgb += row_bytes;
      }
      row += rows;
    }
    return;
  }
  // A row wider than the buffer: whole buffers of pixels, then the rest of
  // the row with its padding.
  constexpr std::uint32_t kPiecePixels = kReadBufferSize * 8 / Bits;
  for (std::uint32_t row = 0; row < height; ++row) {
    for (std::uint32_t done = 0; done < width;) {
      const std::uint32_t pixels = std::min(kPiecePixels, width - done);
      read_bytes(file, read_buffer, row_stride<Bits>(pixels));
      convert(read_buffer, rgb + 3 * static_cast<std::size_t>(done), pixels);
      done += pixels;
    }
    rgb += row_bytes;
  }
}

// Masks that isolate each pixel of a byte, leftmost pixel first. With the
// expanded lookup a masked byte indexes its pixel's colour directly, so the
// pixels of a byte need no shifts.
template <std::uint8_t... Masks>
struct Packing {
  static constexpr unsigned kPerByte = sizeof...(Masks);
  static constexpr std::uint8_t kMasks[kPerByte] = {Masks...};
  // Every pixel of one byte, unrolled.
  static void whole_byte(std::uint8_t* out, std::uint8_t b) {
    unsigned k = 0;
    ((put_entry(out + 3 * k++, b & Masks)), ...);
  }
  // count pixels: whole bytes, then the leading pixels of one more byte.
  static void convert(const std::uint8_t* src, std::uint8_t* out, std::uint32_t count) {
    const std::uint32_t whole = count / kPerByte;
    for (std::uint32_t i = 0; i < whole; ++i, out += 3 * kPerByte) whole_byte(out, src[i]);
    const std::uint32_t tail = count % kPerByte;
    for (unsigned k = 0; k < tail; ++k) put_entry(out + 3 * k, src[whole] & kMasks[k]);
  }
};
using Packing1 = Packing<128, 64, 32, 16, 8, 4, 2, 1>;
using Packing2 = Packing<192, 48, 12, 3>;
using Packing4 = Packing<240, 15>;

// 16-bit pixels: bits 0-4 blue, 5-9 green, 10-14 red, bit 15 unused. Each
// 5-bit channel v widens to the byte (v << 3) | (v >> 2), so 0 gives 0, 16
// gives 132 and 31 gives 255. Widening distributes over OR, so the two bytes of
// a pixel word can be widened separately: the low byte holds blue and the low
// three bits of green, the high byte the top two bits of green and red. Each
// table entry holds blue, green, red in bits 0-7, 8-15, 16-23.
constexpr std::uint32_t widen5(std::uint32_t v) { return (v << 3) | (v >> 2); }
struct Widen16 {
  std::uint32_t low[256];
  std::uint32_t high[256];
};
constexpr Widen16 make_widen16() {
  Widen16 t{};
  for (std::uint32_t b = 0; b < 256; ++b) {
    t.low[b] = widen5(b & 31) | widen5((b >> 5) & 7) << 8;
    t.high[b] = widen5((b & 3) << 3) << 8 | widen5((b >> 2) & 31) << 16;
  }
  return t;
}
constexpr Widen16 kWiden16 = make_widen16();

}  // namespace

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

void decode_rgb_1bit(std::FILE* file, std::uint8_t* rgb, std::uint32_t height,
                     std::uint32_t width) {
  decode_rows<1>(file, rgb, height, width,
                 Packing1::convert);
}

void decode_rgb_2bit(std::FILE* file, std::uint8_t* rgb, std::uint32_t height,
                     std::uint32_t width) {
  decode_rows<2>(file, rgb, height, width,
                 Packing2::convert);
}

void decode_rgb_4bit(std::FILE* file, std::uint8_t* rgb, std::uint32_t height,
                     std::uint32_t width) {
  decode_rows<4>(file, rgb, height, width,
                 Packing4::convert);
}

void decode_rgb_8bit(std::FILE* file, std::uint8_t* rgb, std::uint32_t height,
                     std::uint32_t width) {
  decode_rows<8>(file, rgb, height, width,
                 [](const std::uint8_t* src, std::uint8_t* out, std::uint32_t n) {
                   for (std::uint32_t i = 0; i < n; ++i) put_entry(out + 3 * i, src[i]);
                 });
}

void decode_rgb_16bit(std::FILE* file, std::uint8_t* rgb, std::uint32_t height,
                      std::uint32_t width) {
  decode_rows<16>(file, rgb, height, width,
                  [](const std::uint8_t* src, std::uint8_t* out, std::uint32_t n) {
                    for (std::uint32_t i = 0; i < n; ++i) {
                      const std::uint32_t c =
                          kWiden16.low[src[2 * i]] | kWiden16.high[src[2 * i + 1]];
                      out[3 * i + 0] = static_cast<std::uint8_t>(c);
                      out[3 * i + 1] = static_cast<std::uint8_t>(c >> 8);
                      out[3 * i + 2] = static_cast<std::uint8_t>(c >> 16);
                    }
                  });
}

void decode_rgb_24bit(std::FILE* file, std::uint8_t* rgb, std::uint32_t height,
                      std::uint32_t width) {
  // The file's bytes already are blue, green, red: read them into place.
  const std::size_t row_bytes = 3 * static_cast<std::size_t>(width);
  const auto padding = static_cast<std::uint32_t>(row_stride<24>(width) - row_bytes);
  if (padding == 0) {
    read_bytes(file, rgb, row_bytes * height);
    return;
  }
  for (std::uint32_t row = 0; row < height; ++row) {
    read_bytes(file, rgb, row_bytes);
    skip_bytes(file, padding);
    rgb += row_bytes;
  }
}

void decode_rgb_32bit(std::FILE* file, std::uint8_t* rgb, std::uint32_t height,
                      std::uint32_t width, std::uint8_t* /*buffer16*/) {
  // Rows of 4-byte pixels carry no padding, so the image is one run of pixels.
  // They are read in whole 16-byte groups through the larger read buffer
  // rather than the 16-byte one offered; the result is the same.
  std::uint64_t left = static_cast<std::uint64_t>(width) * height;
  constexpr std::uint64_t kChunkPixels = kReadBufferSize / 4;
  while (left != 0) {
    const std::uint64_t pixels = std::min(left, kChunkPixels);
    read_bytes(file, read_buffer, 4 * pixels);
    for (std::uint64_t i = 0; i < pixels; ++i) {
      std::memcpy(rgb + 3 * i, read_buffer + 4 * i, 3);  // fourth byte dropped
    }
    rgb += 3 * pixels;
    left -= pixels;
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

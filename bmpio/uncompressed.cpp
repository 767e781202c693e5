// Uncompressed pixel data, every layout into either image, through one row
// loop.
//
// A row of an uncompressed layout takes its stride in the file: its pixels'
// bits rounded up to a whole 32-bit word. Pixel i of a row always sits at the
// same offset within it, so what a pixel becomes depends on its own bytes
// only, bytes past the end of the file reading as 0. The loop streams the
// rows, padding included, through one read buffer: as many whole rows as fit,
// or a wide row in pieces. The buffer holds a whole number of pixels of every
// layout, so a piece always ends on a pixel boundary.
//
// Once a read comes up short the file has ended, and every pixel still to be
// written is the pixel that zero bytes decode to; the loop writes that one
// pixel over the rest of the image and reads nothing more. The work of a load
// is thus bounded by the bytes in the file plus one fill of the image,
// whatever height the header claims.
//
// A layout says how packed bytes become pixels; a sink says what a pixel
// becomes in the image (three bytes of colour, or one grey byte).

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "bmpio/detail/decode.h"
#include "bmpio/detail/lookup.h"
#include "bmpio/detail/read.h"
#include "bmpio/grey_load.h"

namespace bmpio {
namespace {

// 48 x 256 bytes: a multiple of the 1, 2, 3 and 4 bytes of a pixel and of
// the 4-byte word, so pieces of a row end on pixel boundaries.
constexpr std::size_t kReadBufferBytes = 48 * 256;
alignas(16) thread_local constinit std::uint8_t read_buffer[kReadBufferBytes] = {};

template <unsigned Bits>
constexpr std::uint64_t row_stride(std::uint64_t pixels) {
  return (pixels * Bits + 31) / 32 * 4;
}
static_assert(row_stride<24>(1) == 4 && row_stride<24>(4) == 12 && row_stride<1>(33) == 8);

// --- Sinks -----------------------------------------------------------------

// Colour: blue, green, red; a palette index is looked up in the ColourLookup.
struct RgbSink {
  static constexpr std::size_t kPixelBytes = 3;
  static void index(std::uint8_t* out, unsigned i) { std::memcpy(out, colour_entry(i), 3); }
  static void colour(std::uint8_t* out, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    out[0] = b;
    out[1] = g;
    out[2] = r;
  }
};

// Grey: the grey byte of a palette index, the luma of a colour.
struct GreySink {
  static constexpr std::size_t kPixelBytes = 1;
  static void index(std::uint8_t* out, unsigned i) { *out = grey_byte(i); }
  static void colour(std::uint8_t* out, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    *out = luma(b, g, r);
  }
};

// --- Layouts ---------------------------------------------------------------
// Each has kBits per pixel and convert<Sink>(source, out, count), which
// writes count pixels from the packed bytes at source. A layout whose pixel
// bytes are the sink's pixels exactly sets kCopies.

// Palette indices, several to a byte, leftmost pixel in the high bits. Masks
// isolate each pixel in place; with the expanded lookup a masked byte indexes
// its pixel's entry directly, so the pixels of a byte need no shifts.
template <std::uint8_t... Masks>
struct Indexed {
  static constexpr unsigned kPerByte = sizeof...(Masks);
  static constexpr unsigned kBits = 8 / kPerByte;
  static constexpr bool kCopies = false;
  static constexpr std::uint8_t kMasks[kPerByte] = {Masks...};
  template <typename Sink>
  static void convert(const std::uint8_t* src, std::uint8_t* out, std::uint32_t count) {
    constexpr std::size_t P = Sink::kPixelBytes;
    const std::uint32_t whole = count / kPerByte;
    for (std::uint32_t i = 0; i < whole; ++i, out += P * kPerByte) {
      const std::uint8_t b = src[i];
      unsigned k = 0;
      ((Sink::index(out + P * k++, b & Masks)), ...);
    }
    const std::uint32_t tail = count % kPerByte;
    for (unsigned k = 0; k < tail; ++k) Sink::index(out + P * k, src[whole] & kMasks[k]);
  }
};
using Indexed1 = Indexed<128, 64, 32, 16, 8, 4, 2, 1>;
using Indexed2 = Indexed<192, 48, 12, 3>;
using Indexed4 = Indexed<240, 15>;
using Indexed8 = Indexed<255>;

// 16 bits, little-endian: bits 0-4 blue, 5-9 green, 10-14 red, bit 15
// unused. Each 5-bit channel v widens to the byte (v << 3) | (v >> 2), so 0
// gives 0, 16 gives 132 and 31 gives 255. Widening distributes over OR, so
// the two bytes of a pixel widen separately: the low byte holds blue and the
// low three bits of green, the high byte the top two bits of green and red.
// Each table entry holds blue, green, red in bits 0-7, 8-15, 16-23.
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
static_assert(widen5(0) == 0 && widen5(16) == 132 && widen5(31) == 255);
// 0x7FFF is white; 0x03E0 is pure green, split across both bytes.
static_assert((kWiden16.low[0xFF] | kWiden16.high[0x7F]) == 0xFFFFFF);
static_assert((kWiden16.low[0xE0] | kWiden16.high[0x03]) == 0x00FF00);

struct Direct16 {
  static constexpr unsigned kBits = 16;
  static constexpr bool kCopies = false;
  template <typename Sink>
  static void convert(const std::uint8_t* src, std::uint8_t* out, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i, src += 2, out += Sink::kPixelBytes) {
      const std::uint32_t c = kWiden16.low[src[0]] | kWiden16.high[src[1]];
      Sink::colour(out, static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                   static_cast<std::uint8_t>(c >> 16));
    }
  }
};

// Blue, green, red bytes, then for 32 bits a fourth that never reaches an
// image.
template <unsigned Bytes>
struct DirectBgr {
  static constexpr unsigned kBits = 8 * Bytes;
  static constexpr bool kCopies = false;
  template <typename Sink>
  static void convert(const std::uint8_t* src, std::uint8_t* out, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i, src += Bytes, out += Sink::kPixelBytes) {
      Sink::colour(out, src[0], src[1], src[2]);
    }
  }
};

// Pixel bytes that are the image's bytes: 24 bits into colour, and 8 bits
// whose table is the grey ramp into grey.
template <unsigned Bits>
struct Copied {
  static constexpr unsigned kBits = Bits;
  static constexpr bool kCopies = true;
  template <typename Sink>
  static void convert(const std::uint8_t* src, std::uint8_t* out, std::uint32_t count) {
    static_assert(Sink::kPixelBytes * 8 == Bits);
    std::memcpy(out, src, std::size_t{count} * Sink::kPixelBytes);
  }
};

// --- The row loop ----------------------------------------------------------

// Writes copies of one P-byte pixel over [out, end): one memset when its
// bytes are all equal (black, or any grey), else 16 pixels per copy.
template <std::size_t P>
void fill_pixels(std::uint8_t* out, std::uint8_t* end, const std::uint8_t* pixel) {
  const auto bytes = static_cast<std::size_t>(end - out);
  if (std::all_of(pixel, pixel + P, [&](std::uint8_t b) { return b == pixel[0]; })) {
    std::memset(out, pixel[0], bytes);
    return;
  }
  constexpr std::size_t kGroupPixels = 16;
  std::uint8_t group[P * kGroupPixels];
  for (std::size_t k = 0; k < kGroupPixels; ++k) std::memcpy(group + P * k, pixel, P);
  std::size_t left = bytes;
  for (; left >= sizeof group; left -= sizeof group, out += sizeof group) {
    std::memcpy(out, group, sizeof group);
  }
  std::memcpy(out, group, left);
}

template <typename Layout, typename Sink>
void decode_rows(std::FILE* file, std::uint8_t* image, std::uint32_t height,
                 std::uint32_t width) {
  constexpr std::size_t P = Sink::kPixelBytes;
  const std::uint64_t stride = row_stride<Layout::kBits>(width);
  if (stride == 0 || height == 0) return;
  const std::size_t row_bytes = P * width;
  std::uint8_t* const end = image + row_bytes * height;
  std::uint8_t* out = image;

  if constexpr (Layout::kCopies) {
    if (stride == row_bytes) {  // no padding: the pixel data is the image
      read_bytes(file, image, row_bytes * height);
      return;
    }
  }

  bool ended = false;
  if (stride <= kReadBufferBytes) {
    const std::uint32_t rows_per_read = static_cast<std::uint32_t>(kReadBufferBytes / stride);
    for (std::uint32_t row = 0; row < height && !ended;) {
      const std::uint32_t rows = std::min(rows_per_read, height - row);
      const std::size_t bytes = rows * stride;
      ended = read_bytes(file, read_buffer, bytes) < bytes;
      for (std::uint32_t r = 0; r < rows; ++r, out += row_bytes) {
        Layout::template convert<Sink>(read_buffer + r * stride, out, width);
      }
      row += rows;
    }
  } else {
    // A row wider than the buffer: whole buffers of pixels, then the rest of
    // the row with its padding.
    constexpr std::uint32_t kPiecePixels = kReadBufferBytes * 8 / Layout::kBits;
    static_assert(kPiecePixels * Layout::kBits == kReadBufferBytes * 8);
    for (std::uint32_t row = 0; row < height && !ended; ++row) {
      for (std::uint32_t done = 0; done < width && !ended;) {
        const std::uint32_t pixels = std::min(kPiecePixels, width - done);
        const auto bytes = static_cast<std::size_t>(std::min<std::uint64_t>(
            kReadBufferBytes, stride - row_stride<Layout::kBits>(done)));
        ended = read_bytes(file, read_buffer, bytes) < bytes;
        Layout::template convert<Sink>(read_buffer, out, pixels);
        out += P * pixels;
        done += pixels;
      }
    }
  }
  if (out == end) return;
  // The file has ended: the rest of the image is what zero bytes give.
  static constexpr std::uint8_t kZeroBytes[4] = {};
  std::uint8_t pixel[P];
  Layout::template convert<Sink>(kZeroBytes, pixel, 1);
  fill_pixels<P>(out, end, pixel);
}

}  // namespace

void decode_rgb_1bit(std::FILE* file, std::uint8_t* rgb, std::uint32_t height, std::uint32_t width) {
  decode_rows<Indexed1, RgbSink>(file, rgb, height, width);
}
void decode_rgb_2bit(std::FILE* file, std::uint8_t* rgb, std::uint32_t height, std::uint32_t width) {
  decode_rows<Indexed2, RgbSink>(file, rgb, height, width);
}
void decode_rgb_4bit(std::FILE* file, std::uint8_t* rgb, std::uint32_t height, std::uint32_t width) {
  decode_rows<Indexed4, RgbSink>(file, rgb, height, width);
}
void decode_rgb_8bit(std::FILE* file, std::uint8_t* rgb, std::uint32_t height, std::uint32_t width) {
  decode_rows<Indexed8, RgbSink>(file, rgb, height, width);
}
void decode_rgb_16bit(std::FILE* file, std::uint8_t* rgb, std::uint32_t height,
                      std::uint32_t width) {
  decode_rows<Direct16, RgbSink>(file, rgb, height, width);
}
void decode_rgb_24bit(std::FILE* file, std::uint8_t* rgb, std::uint32_t height,
                      std::uint32_t width) {
  decode_rows<Copied<24>, RgbSink>(file, rgb, height, width);
}
void decode_rgb_32bit(std::FILE* file, std::uint8_t* rgb, std::uint32_t height,
                      std::uint32_t width, std::uint8_t* /*buffer16*/) {
  decode_rows<DirectBgr<4>, RgbSink>(file, rgb, height, width);
}

void decode_grey_1bit(std::FILE* file, std::uint8_t* grey, std::uint32_t height,
                      std::uint32_t width) {
  decode_rows<Indexed1, GreySink>(file, grey, height, width);
}
void decode_grey_2bit(std::FILE* file, std::uint8_t* grey, std::uint32_t height,
                      std::uint32_t width) {
  decode_rows<Indexed2, GreySink>(file, grey, height, width);
}
void decode_grey_4bit(std::FILE* file, std::uint8_t* grey, std::uint32_t height,
                      std::uint32_t width) {
  decode_rows<Indexed4, GreySink>(file, grey, height, width);
}
void decode_grey_8bit(std::FILE* file, std::uint8_t* grey, std::uint32_t height,
                      std::uint32_t width) {
  decode_rows<Indexed8, GreySink>(file, grey, height, width);
}
void decode_grey_8bit_ramp(std::FILE* file, std::uint8_t* grey, std::uint32_t height,
                           std::uint32_t width) {
  decode_rows<Copied<8>, GreySink>(file, grey, height, width);
}
void decode_grey_16bit(std::FILE* file, std::uint8_t* grey, std::uint32_t height,
                       std::uint32_t width, std::uint8_t* /*buffer16*/) {
  decode_rows<Direct16, GreySink>(file, grey, height, width);
}
void decode_grey_24bit(std::FILE* file, std::uint8_t* grey, std::uint32_t height,
                       std::uint32_t width, std::uint8_t* /*buffer16*/) {
  decode_rows<DirectBgr<3>, GreySink>(file, grey, height, width);
}
void decode_grey_32bit(std::FILE* file, std::uint8_t* grey, std::uint32_t height,
                       std::uint32_t width, std::uint8_t* /*buffer16*/) {
  decode_rows<DirectBgr<4>, GreySink>(file, grey, height, width);
}

}  // namespace bmpio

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
#include "bmpio/grey_load.h"
#include "bmpio/layouts.h"

namespace bmpio::detail {
namespace {

template <unsigned Bits>
constexpr std::uint64_t stride_of(std::uint64_t pixels) {
  return row_stride<std::uint64_t>(Bits, pixels);
}

// --- Sinks -----------------------------------------------------------------

// Colour: blue, green, red; a palette index is looked up in the load's lookup.
struct RgbSink {
  static constexpr std::size_t kPixelBytes = 3;
  const std::uint8_t* lookup;
  void index(std::uint8_t* out, unsigned i) const { std::memcpy(out, colour_entry(lookup, i), 3); }
  static void colour(std::uint8_t* out, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    out[0] = b;
    out[1] = g;
    out[2] = r;
  }
};

// Grey: the grey byte of a palette index, the luma of a colour.
struct GreySink {
  static constexpr std::size_t kPixelBytes = 1;
  const std::uint8_t* lookup;
  void index(std::uint8_t* out, unsigned i) const { *out = grey_byte(lookup, i); }
  static void colour(std::uint8_t* out, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    *out = luma(b, g, r);
  }
};

// --- Layouts ---------------------------------------------------------------
// Each has kBits per pixel and convert(sink, source, out, count), which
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
  static void convert(const Sink& sink, const std::uint8_t* src, std::uint8_t* out,
                      std::uint32_t count) {
    constexpr std::size_t P = Sink::kPixelBytes;
    const std::uint32_t whole = count / kPerByte;
    for (std::uint32_t i = 0; i < whole; ++i, out += P * kPerByte) {
      const std::uint8_t b = src[i];
      unsigned k = 0;
      ((sink.index(out + P * k++, b & Masks)), ...);
    }
    const std::uint32_t tail = count % kPerByte;
    for (unsigned k = 0; k < tail; ++k) sink.index(out + P * k, src[whole] & kMasks[k]);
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
  static void convert(const Sink&, const std::uint8_t* src, std::uint8_t* out,
                      std::uint32_t count) {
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
  static void convert(const Sink&, const std::uint8_t* src, std::uint8_t* out,
                      std::uint32_t count) {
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
  static void convert(const Sink& sink, const std::uint8_t* src, std::uint8_t* out,
                      std::uint32_t count) {
    static_assert(Sink::kPixelBytes * 8 == Bits);
    (void)sink;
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
void decode_rows(Source& source, LoadWork& work, const Sink& sink, std::uint8_t* image,
                 std::uint32_t height, std::uint32_t width) {
  constexpr std::size_t P = Sink::kPixelBytes;
  const std::uint64_t stride = stride_of<Layout::kBits>(width);
  if (stride == 0 || height == 0) return;
  const std::size_t row_bytes = P * width;
  std::uint8_t* const end = image + row_bytes * height;
  std::uint8_t* out = image;

  if constexpr (Layout::kCopies) {
    if (stride == row_bytes) {  // no padding: the pixel data is the image
      read_source(source, image, row_bytes * height);
      return;
    }
  }

  bool ended = false;
  if (stride <= kReadBufferBytes) {
    const std::uint32_t rows_per_read = static_cast<std::uint32_t>(kReadBufferBytes / stride);
    for (std::uint32_t row = 0; row < height && !ended;) {
      const std::uint32_t rows = std::min(rows_per_read, height - row);
      const std::size_t bytes = rows * stride;
      std::size_t got = 0;
      const std::uint8_t* data = view_source(source, work.buffer, bytes, &got);
      ended = got < bytes;
      for (std::uint32_t r = 0; r < rows; ++r, out += row_bytes) {
        Layout::convert(sink, data + r * stride, out, width);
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
            kReadBufferBytes, stride - stride_of<Layout::kBits>(done)));
        std::size_t got = 0;
        const std::uint8_t* data = view_source(source, work.buffer, bytes, &got);
        ended = got < bytes;
        Layout::convert(sink, data, out, pixels);
        out += P * pixels;
        done += pixels;
      }
    }
  }
  if (out == end) return;
  // The file has ended: the rest of the image is what zero bytes give, as
  // many as the widest pixel of any layout holds.
  static_assert(Layout::kBits <= 8 * kMaxPixelBytes);
  static constexpr std::uint8_t kZeroBytes[kMaxPixelBytes] = {};
  std::uint8_t pixel[P];
  Layout::convert(sink, kZeroBytes, pixel, 1);
  fill_pixels<P>(out, end, pixel);
}

}  // namespace

// Each decoder is the row loop for its layout and sink.
#define BMPIO_DECODER(name, layout, sink)                                             \
  void name(Source& source, LoadWork& work, std::uint8_t* image, std::uint32_t height, \
            std::uint32_t width) {                                                    \
    decode_rows<layout>(source, work, sink{work.lookup}, image, height, width);       \
  }
BMPIO_DECODER(decode_rgb_1bit, Indexed1, RgbSink)
BMPIO_DECODER(decode_rgb_2bit, Indexed2, RgbSink)
BMPIO_DECODER(decode_rgb_4bit, Indexed4, RgbSink)
BMPIO_DECODER(decode_rgb_8bit, Indexed8, RgbSink)
BMPIO_DECODER(decode_rgb_16bit, Direct16, RgbSink)
BMPIO_DECODER(decode_rgb_24bit, Copied<24>, RgbSink)
BMPIO_DECODER(decode_rgb_32bit, DirectBgr<4>, RgbSink)
BMPIO_DECODER(decode_grey_1bit, Indexed1, GreySink)
BMPIO_DECODER(decode_grey_2bit, Indexed2, GreySink)
BMPIO_DECODER(decode_grey_4bit, Indexed4, GreySink)
BMPIO_DECODER(decode_grey_8bit, Indexed8, GreySink)
BMPIO_DECODER(decode_grey_8bit_ramp, Copied<8>, GreySink)
BMPIO_DECODER(decode_grey_16bit, Direct16, GreySink)
BMPIO_DECODER(decode_grey_24bit, DirectBgr<3>, GreySink)
BMPIO_DECODER(decode_grey_32bit, DirectBgr<4>, GreySink)
#undef BMPIO_DECODER

}  // namespace bmpio::detail

// The decoder of the bit-field rows: 16- or 32-bit words whose red, green and
// blue channels the masks after the header locate, each channel of n bits
// widened to the nearest of the 256 levels. Inline, so that a library built
// on the public calls (the repair) decodes through the very function the
// codec table names.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "bmpio/detail/lookup.h"
#include "bmpio/io.h"
#include "bmpio/layouts.h"
#include "bmpio/source.h"

namespace bmpio::detail {

// The position of a mask's bits: the lowest one and how many are set.
struct MaskShape {
  std::uint32_t shift = 0;
  std::uint32_t bits = 0;
};

// Contiguous non-zero masks only; {0, 0} otherwise.
constexpr MaskShape mask_shape(std::uint32_t mask) {
  if (mask == 0) return {};
  std::uint32_t shift = 0;
  while (((mask >> shift) & 1u) == 0) ++shift;
  const std::uint64_t run = static_cast<std::uint64_t>(mask) >> shift;
  if ((run & (run + 1)) != 0) return {};  // not one run of ones
  std::uint32_t bits = 0;
  for (std::uint64_t r = run; r != 0; r >>= 1) ++bits;
  return {shift, bits};
}
static_assert(mask_shape(0x7C00).shift == 10 && mask_shape(0x7C00).bits == 5 &&
              mask_shape(0xFF000000u).bits == 8 && mask_shape(0x0500).bits == 0);

// A channel of n bits, v from 0 to 2^n - 1, at the nearest of the 256 levels:
// round(v x 255 / (2^n - 1)), halves up, as (2 x 255 v + d) / 2d in integers.
// A channel without a shape (no mask) is 0.
constexpr std::uint8_t widen_channel(std::uint32_t word, const MaskShape& shape) {
  if (shape.bits == 0) return 0;
  const std::uint64_t top = (std::uint64_t{1} << shape.bits) - 1;
  const std::uint64_t v = (word >> shape.shift) & top;
  return static_cast<std::uint8_t>((510 * v + top) / (2 * top));
}
static_assert(widen_channel(1, {0, 1}) == 255 && widen_channel(1, {0, 2}) == 85 &&
              widen_channel(15, {0, 5}) == 123 && widen_channel(16, {0, 5}) == 132);

// The red, green and blue masks of a bit-field row, as its extra header
// bytes store them (then, with compression 6, the alpha mask, which no
// picture shows).
struct ChannelScale {
  MaskShape shape[3];  // red, green, blue
};
inline ChannelScale channel_scale(const std::uint8_t* extra) {
  ChannelScale scale;
  for (int i = 0; i < 3; ++i) scale.shape[i] = mask_shape(read_u32le(extra + 4 * i));
  return scale;
}

// One row of width words (WordBytes each) into 3-byte pixels: blue, green, red.
template <std::uint32_t WordBytes>
void bit_fields_row(const std::uint8_t* in, std::uint32_t width, const ChannelScale& scale,
                    std::uint8_t* out) {
  for (std::uint32_t x = 0; x < width; ++x, in += WordBytes, out += 3) {
    const std::uint32_t word = WordBytes == 2 ? read_u16le(in) : read_u32le(in);
    out[0] = widen_channel(word, scale.shape[2]);
    out[1] = widen_channel(word, scale.shape[1]);
    out[2] = widen_channel(word, scale.shape[0]);
  }
}

// The colour decoder of a bit-field row: as the uncompressed decoders, the
// rows in file order, each its stride in the file, bytes past the end of the
// source reading as 0 (black); the masks are read from work.extra.
template <std::uint32_t WordBytes>
void decode_rgb_bit_fields(Source& source, LoadWork& work, std::uint8_t* rgb,
                           std::uint32_t height, std::uint32_t width) {
  static_assert(kReadBufferBytes % WordBytes == 0);
  const ChannelScale scale = channel_scale(work.extra);
  const std::uint64_t stride = row_stride<std::uint64_t>(8 * WordBytes, width);
  constexpr std::uint32_t kPiecePixels = kReadBufferBytes / WordBytes;
  std::uint8_t* const end = rgb + std::size_t{3} * width * height;
  bool ended = false;
  // Whole pieces of the buffer never end inside a row's padding (the buffer
  // is whole 32-bit words), and the last piece of a row, padding included,
  // is never more than the buffer.
  static_assert(kReadBufferBytes % 4 == 0);
  for (std::uint32_t row = 0; row < height && !ended; ++row) {
    std::uint64_t taken = 0;
    for (std::uint32_t done = 0; done < width && !ended;) {
      const std::uint32_t pixels = std::min(kPiecePixels, width - done);
      const std::size_t bytes = done + pixels == width
                                    ? static_cast<std::size_t>(stride - taken)
                                    : std::size_t{WordBytes} * pixels;
      std::size_t got = 0;
      const std::uint8_t* data = view_source(source, work.buffer, bytes, &got);
      ended = got < bytes;
      bit_fields_row<WordBytes>(data, pixels, scale, rgb);
      rgb += std::size_t{3} * pixels;
      done += pixels;
      taken += bytes;
    }
  }
  // The source has ended: every pixel still to come is zero bytes, black.
  if (rgb != end) std::memset(rgb, 0, static_cast<std::size_t>(end - rgb));
}

}  // namespace bmpio::detail

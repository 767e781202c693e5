#include <algorithm>
#include <cstring>

#include "bmpio/detail/decode.h"
#include "bmpio/layouts.h"

// The run-length stream is a sequence of two-byte items, a count byte and a
// value byte:
//
//   count 1-255, any value   encoded run of count pixels
//   00 00                    end of line
//   00 01                    end of bitmap
//   00 02 dx dy              delta
//   00 n (n = 3-255)         absolute run of n pixels; its data is padded to
//                            an even number of bytes
//
// The decoder keeps two pixel indices counted over the whole image: the write
// position, and the line start, the first pixel of the row in which the
// current line of the stream began. Runs advance only the write position and
// carry on into the next row when they pass the end of one; end of line moves
// the line start on by one row and returns the write position to it; a delta
// moves both by dy rows and the write position by dx pixels more. Decoding
// ends at end of bitmap, or once the write position reaches the image's end.
//
// All five decoders share that loop. They differ only in how a pixel value
// becomes output, which a small policy supplies: an encoded run and the data
// of an absolute run.

namespace bmpio {
namespace detail {
namespace {

// An absolute run holds at most 255 pixels: 256 bytes of RLE8 data with its
// padding, 128 of RLE4.
constexpr std::size_t kAbsoluteMax = 256;

// Reads the data of an absolute run of n pixels, with its padding, into data.
inline void read_absolute_rle8(Source& source, std::uint8_t* data, unsigned n) {
  read_source(source, data, n + (n & 1));
}
// RLE4: (n + 1) / 2 bytes of nibbles, padded to an even count: 3 pixels take
// 2 bytes, 5 take 4, 9 take 6. The low nibble left by an odd n is ignored.
inline void read_absolute_rle4(Source& source, std::uint8_t* data, unsigned n) {
  read_source(source, data, 2 * ((n + 3) / 4));
}

// The nibble of pixel i of RLE4 data, left masked in place (high nibbles
// first) so that it indexes the expanded lookup without a shift.
inline unsigned nibble_entry(const std::uint8_t* data, unsigned i) {
  return data[i >> 1] & ((i & 1) ? 15u : 240u);
}

// count copies of the three-byte pixels a, b, a, b, ... starting at out,
// four pixels per store.
void fill_rgb_alternating(std::uint8_t* out, std::size_t count,
                          const std::uint8_t* a, const std::uint8_t* b) {
  std::uint8_t group[12];
  std::memcpy(group + 0, a, 3);
  std::memcpy(group + 3, b, 3);
  std::memcpy(group + 6, a, 3);
  std::memcpy(group + 9, b, 3);
  for (; count >= 4; count -= 4, out += 12) std::memcpy(out, group, 12);
  std::memcpy(out, group, 3 * count);
}

// Pixel conversions. encoded(out, count, value) writes an encoded run;
// absolute(file, out, n, keep) reads the data of an absolute run of n pixels
// and writes its first keep pixels (fewer than n only when the run is cut at
// the image's end, after which decoding stops and the rest is not needed).

// RLE8 into an RgbImage: entry p of the colour table as read from the file.
struct Rle8Rgb {
  static constexpr std::size_t kPixelBytes = 3;
  const std::uint8_t* lookup;
  void encoded(std::uint8_t* out, std::size_t count, std::uint8_t value) const {
    const std::uint8_t* c = lookup + 4 * value;
    fill_rgb_alternating(out, count, c, c);
  }
  void absolute(Source& source, std::uint8_t* out, unsigned n, unsigned keep) const {
    std::uint8_t data[kAbsoluteMax];
    read_absolute_rle8(source, data, n);
    for (unsigned i = 0; i < keep; ++i) std::memcpy(out + 3 * i, lookup + 4 * data[i], 3);
  }
};

// RLE4 into an RgbImage, through the lookup of expand_lookup_4bit: a high
// nibble is entry (byte AND 240), a low one entry (byte AND 15). Every
// encoded run starts again with the high nibble.
struct Rle4Rgb {
  static constexpr std::size_t kPixelBytes = 3;
  const std::uint8_t* lookup;
  void encoded(std::uint8_t* out, std::size_t count, std::uint8_t value) const {
    fill_rgb_alternating(out, count, lookup + 4 * (value & 240),
                         lookup + 4 * (value & 15));
  }
  void absolute(Source& source, std::uint8_t* out, unsigned n, unsigned keep) const {
    std::uint8_t data[kAbsoluteMax];
    read_absolute_rle4(source, data, n);
    for (unsigned i = 0; i < keep; ++i) {
      std::memcpy(out + 3 * i, lookup + 4 * nibble_entry(data, i), 3);
    }
  }
};

// RLE8 absolute data straight into a GreyImage in one read. Only a byte that
// shares its two-byte unit with the padding passes through a small buffer.
void read_absolute_rle8_in_place(Source& source, std::uint8_t* out, unsigned n,
                                 unsigned keep) {
  const unsigned direct = std::min(keep, n & ~1u);
  read_source(source, out, direct);
  if (keep > direct) {  // keep == n, n odd: the last pixel and the padding
    std::uint8_t last[2];
    read_source(source, last, 2);
    out[direct] = last[0];
  }
}

// RLE8 into a GreyImage whose colour table is the grey ramp: the pixel value
// is the grey level.
struct Rle8GreyRamp {
  static constexpr std::size_t kPixelBytes = 1;
  void encoded(std::uint8_t* out, std::size_t count, std::uint8_t value) const {
    std::memset(out, value, count);
  }
  void absolute(Source& source, std::uint8_t* out, unsigned n, unsigned keep) const {
    read_absolute_rle8_in_place(source, out, n, keep);
  }
};

// RLE8 into a GreyImage through the grey bytes of any other colour table;
// absolute data is read into place and converted there.
struct Rle8Grey {
  static constexpr std::size_t kPixelBytes = 1;
  const std::uint8_t* lookup;
  void encoded(std::uint8_t* out, std::size_t count, std::uint8_t value) const {
    std::memset(out, grey_byte(lookup, value), count);
  }
  void absolute(Source& source, std::uint8_t* out, unsigned n, unsigned keep) const {
    read_absolute_rle8_in_place(source, out, n, keep);
    for (unsigned i = 0; i < keep; ++i) out[i] = grey_byte(lookup, out[i]);
  }
};

// RLE4 into a GreyImage through the grey bytes of the 4-bit grey lookup. An
// encoded run is one block fill when both nibbles give the same grey.
struct Rle4Grey {
  static constexpr std::size_t kPixelBytes = 1;
  const std::uint8_t* lookup;
  void encoded(std::uint8_t* out, std::size_t count, std::uint8_t value) const {
    const std::uint8_t high = grey_byte(lookup, value & 240);
    const std::uint8_t low = grey_byte(lookup, value & 15);
    if (high == low) {
      std::memset(out, high, count);
      return;
    }
    for (; count >= 2; count -= 2, out += 2) {
      out[0] = high;
      out[1] = low;
    }
    if (count != 0) out[0] = high;
  }
  void absolute(Source& source, std::uint8_t* out, unsigned n, unsigned keep) const {
    std::uint8_t data[kAbsoluteMax];
    read_absolute_rle4(source, data, n);
    for (unsigned i = 0; i < keep; ++i) out[i] = grey_byte(lookup, nibble_entry(data, i));
  }
};

// Reads absolute data as the decoders do and writes nothing: the stream's
// shape without an image.
template <bool kRle4>
struct RleScan {
  static constexpr std::size_t kPixelBytes = 0;
  void encoded(std::uint8_t*, std::size_t, std::uint8_t) const {}
  void absolute(Source& source, std::uint8_t*, unsigned n, unsigned) const {
    std::uint8_t data[kAbsoluteMax];
    if (kRle4) {
      read_absolute_rle4(source, data, n);
    } else {
      read_absolute_rle8(source, data, n);
    }
  }
};

// The stream loop. Positions are 64-bit: no delta, end of line or run of any
// stream can wrap them, and nothing is written at or beyond end.
template <typename Policy>
RleOutcome decode_stream(Source& source, const Policy& policy, std::uint8_t* image,
                         std::uint32_t height, std::uint32_t width) {
  const std::uint64_t end = static_cast<std::uint64_t>(width) * height;
  std::uint64_t position = 0;    // next pixel to be written
  std::uint64_t line_start = 0;  // first pixel of the current line's row
  while (position < end) {
    std::uint8_t item[2];
    // A stream that has ended reads as zeros, that is as end-of-line items,
    // which write nothing more: the decoding is complete.
    if (read_source(source, item, 2) == 0) return RleOutcome::kStreamEnded;
    const unsigned count = item[0];
    const unsigned value = item[1];
    std::uint8_t* out = image + position * Policy::kPixelBytes;  // null image: scan
    const std::uint64_t left = end - position;
    if (count != 0) {  // encoded run, cut at the image's end
      policy.encoded(out, static_cast<std::size_t>(std::min<std::uint64_t>(count, left)),
                     static_cast<std::uint8_t>(value));
      position += count;
      continue;
    }
    switch (value) {
      case 0:  // end of line: the row after the line's own row
        line_start += width;
        position = line_start;
        break;
      case 1:  // end of bitmap
        return RleOutcome::kEndOfBitmap;
      case 2: {  // delta: dx pixels right, dy rows on
        std::uint8_t offset[2];
        read_source(source, offset, 2);
        const std::uint64_t rows = static_cast<std::uint64_t>(offset[1]) * width;
        line_start += rows;
        position += rows + offset[0];
        break;
      }
      default:  // absolute run of value pixels, cut at the image's end
        policy.absolute(source, out, value,
                        static_cast<unsigned>(std::min<std::uint64_t>(value, left)));
        position += value;
        break;
    }
  }
  return position == end ? RleOutcome::kFilled : RleOutcome::kOverrun;
}

}  // namespace

RleOutcome decode_rle8_rgb(Source& source, LoadWork& work, std::uint8_t* rgb,
                           std::uint32_t height, std::uint32_t width) {
  return decode_stream(source, Rle8Rgb{work.lookup}, rgb, height, width);
}

RleOutcome decode_rle4_rgb(Source& source, LoadWork& work, std::uint8_t* rgb,
                           std::uint32_t height, std::uint32_t width) {
  return decode_stream(source, Rle4Rgb{work.lookup}, rgb, height, width);
}

RleOutcome decode_rle8_grey_ramp(Source& source, LoadWork&, std::uint8_t* grey,
                                 std::uint32_t height, std::uint32_t width) {
  return decode_stream(source, Rle8GreyRamp{}, grey, height, width);
}

RleOutcome decode_rle8_grey(Source& source, LoadWork& work, std::uint8_t* grey,
                            std::uint32_t height, std::uint32_t width) {
  return decode_stream(source, Rle8Grey{work.lookup}, grey, height, width);
}

RleOutcome decode_rle4_grey(Source& source, LoadWork& work, std::uint8_t* grey,
                            std::uint32_t height, std::uint32_t width) {
  return decode_stream(source, Rle4Grey{work.lookup}, grey, height, width);
}

}  // namespace detail

RleOutcome scan_rle_stream(Source& source, std::uint32_t compression, std::uint32_t height,
                           std::uint32_t width) {
  const CompressionKind* kind = find_compression(compression);
  switch (kind != nullptr ? kind->kind : Compression::none) {
    case Compression::rle8:
      return detail::decode_stream(source, detail::RleScan<false>{}, nullptr, height, width);
    case Compression::rle4:
      return detail::decode_stream(source, detail::RleScan<true>{}, nullptr, height, width);
    case Compression::none:
    case Compression::bitfields:
    case Compression::bitfields_alpha:
      break;
  }
  return RleOutcome::kStreamEnded;  // no stream: nothing is read
}

RleOutcome decode_rle_indices(Source& source, std::uint32_t compression, std::uint8_t* indices,
                              std::uint32_t height, std::uint32_t width) {
  // Entry i holds i: an RLE8 byte indexes it whole; an RLE4 high nibble
  // indexes entry (byte AND 240), so entry 16n holds n as well.
  std::uint8_t identity[detail::kLookupBytes] = {};
  for (unsigned i = 0; i < 256; ++i) identity[4 * i] = static_cast<std::uint8_t>(i);
  const CompressionKind* kind = find_compression(compression);
  switch (kind != nullptr ? kind->kind : Compression::none) {
    case Compression::rle8:
      return detail::decode_stream(source, detail::Rle8Grey{identity}, indices, height, width);
    case Compression::rle4:
      for (unsigned n = 0; n < 16; ++n) identity[4 * (n << 4)] = static_cast<std::uint8_t>(n);
      return detail::decode_stream(source, detail::Rle4Grey{identity}, indices, height, width);
    case Compression::none:
    case Compression::bitfields:
    case Compression::bitfields_alpha:
      break;
  }
  return RleOutcome::kStreamEnded;  // no stream: nothing is read
}

}  // namespace bmpio

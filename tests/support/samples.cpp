/*
 * Computes a fixed list of BMP files from arithmetic patterns and seeded noise. A pattern function
 * makes one value per pixel, with row 0 the first row in the file; the values are then either
 * packed raw by with_header or turned into a run-length stream that rle_file wraps. Each pattern
 * starts its own generator, so a new sample leaves the others unchanged. Within a pattern, the
 * number and order of draws decide the bytes, so reordering them changes the sample.
 */
#include "samples.h"

#include <cmath>
#include <cstdlib>

namespace bmptest {
namespace {

using Values = std::vector<std::uint32_t>;

// Channels wrap instead of clamping: 256 becomes 0.
std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return (r & 255) << 16 | (g & 255) << 8 | (b & 255);
}

// Palette index patterns: rings, bands and noise, so every index appears and
// neighbouring pixels differ in every bit position of a packed byte.
Values index_pattern(std::uint32_t w, std::uint32_t h, unsigned bits, std::uint32_t seed) {
  // The seed must not be 0: xorshift never leaves that state, and every draw would be 0.
  Rng rng{seed};
  const std::uint32_t n = 1u << bits;
  Values v(static_cast<std::size_t>(w) * h);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint32_t ring = (x * x + y * y) / (w + 1);
      // At x 10, y 4 in a 33-pixel row the ring is 116 / 34 = 3, and 3 + 10 / 3 = 6, which is
      // index 0 with 1 bit.
      std::uint32_t value = (ring + x / 3) % n;
      // The second draw happens only on a hit, so the noise of later pixels depends on the hits
      // before them.
      if (rng.below(8) == 0) value = rng.below(n);
      v[static_cast<std::size_t>(y) * w + x] = value;
    }
  }
  return v;
}

// A colourful 24-bit scene: gradients, a disc and stripes.
Values scene(std::uint32_t w, std::uint32_t h, std::uint32_t seed, bool noise) {
  Rng rng{seed};
  Values v(static_cast<std::size_t>(w) * h);
  const double cx = w * 0.62, cy = h * 0.58, radius = (w < h ? w : h) * 0.22;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      // The gradients run from 40 to 220, 90 to 190 and 200 down to 80. The divisor falls back to
      // 1 for a single row or column, which would otherwise divide by 0.
      std::uint32_t r = 40 + 180 * y / (h > 1 ? h - 1 : 1);
      std::uint32_t g = 90 + 100 * x / (w > 1 ? w - 1 : 1);
      std::uint32_t b = 200 - 120 * y / (h > 1 ? h - 1 : 1);
      const double dx = x - cx, dy = y - cy;
      if (dx * dx + dy * dy < radius * radius) {
        r = 250, g = 200, b = 40;
      }
      // Later shapes paint over earlier ones: stripes over the disc, then the light bands over
      // both. Below four rows h / 4 is 0 and there are no stripes.
      if (y < h / 4 && (x / 6) % 2 == 0) {
        r = 30, g = 60 + (x % 50), b = 30;
      }
      if (x + 2 * y > w + h && (x + y) % 11 < 3) {
        r = 240, g = 240, b = 240;
      }
      if (noise) {
        // Noise adds 0 to 4 to a channel of at most 250, so the sum stays within a byte.
        r = (r + rng.below(5)) & 255;
        g = (g + rng.below(5)) & 255;
        b = (b + rng.below(5)) & 255;
      }
      v[static_cast<std::size_t>(y) * w + x] = rgb(r, g, b);
    }
  }
  return v;
}

// Keeps the top five bits of each channel and leaves bit 15 clear: (200, 100, 50) becomes 25, 12,
// 6, stored as 0x6586.
std::uint32_t to_16bit(std::uint32_t colour) {
  const std::uint32_t r = (colour >> 16) & 255, g = (colour >> 8) & 255, b = colour & 255;
  return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
}

Values map_values(const Values& in, std::uint32_t (*f)(std::uint32_t)) {
  Values out(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) out[i] = f(in[i]);
  return out;
}

// Truncated mean of the channels: (200, 100, 50) gives 350 / 3 = 116 in all three.
std::uint32_t to_grey24(std::uint32_t colour) {
  const std::uint32_t g = ((colour >> 16 & 255) + (colour >> 8 & 255) + (colour & 255)) / 3;
  return rgb(g, g, g);
}

// n must be at least 1, since a count byte of 0 starts an escape. RLE4 takes its pixels from the
// two halves of the byte in turn, so index 5 is stored as 0x55.
void put_run(Bytes& out, const std::uint32_t* px, std::uint32_t n, bool four_bit) {
  // Encoded run of n equal pixels (n <= 255).
  const auto value = static_cast<std::uint8_t>(four_bit ? (px[0] << 4 | px[0]) : px[0]);
  out.push_back(static_cast<std::uint8_t>(n));
  out.push_back(value);
}

void put_absolute(Bytes& out, const std::uint32_t* px, std::uint32_t n, bool four_bit) {
  // Absolute run of n >= 3 pixels, padded to a whole number of 16-bit words.
  out.push_back(0);
  // The count is in pixels, not bytes. Counts 0, 1 and 2 here would be read as end of line, end of
  // bitmap and delta, hence the minimum of three.
  out.push_back(static_cast<std::uint8_t>(n));
  Bytes data;
  if (four_bit) {
    for (std::uint32_t i = 0; i < n; i += 2) {
      const std::uint32_t lo = i + 1 < n ? px[i + 1] : 0;
      data.push_back(static_cast<std::uint8_t>(px[i] << 4 | lo));
    }
  } else {
    for (std::uint32_t i = 0; i < n; ++i) data.push_back(static_cast<std::uint8_t>(px[i]));
  }
  // Five 4-bit pixels take three bytes, the last low half being 0, and one more byte pads them to
  // four.
  if (data.size() % 2) data.push_back(0);
  out.insert(out.end(), data.begin(), data.end());
}

// Encodes each row by itself, so no run crosses a row end. A last row of 7 7 7 1 2 3 3 3 in RLE8
// gives the pairs 3 7, 1 1, 1 2, 3 3 and then 0 1: the two literals are too few for an absolute
// run.
Bytes encode_rle(std::uint32_t w, std::uint32_t h, const Values& values, bool four_bit) {
  Bytes out;
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint32_t* row = values.data() + static_cast<std::size_t>(y) * w;
    std::uint32_t x = 0;
    while (x < w) {
      std::uint32_t same = 1;
      while (x + same < w && same < 255 && row[x + same] == row[x]) ++same;
      // With fewer than three pixels left, no absolute run is possible, so they go out one at a
      // time, even an equal pair.
      if (same >= 3 || w - x < 3) {
        const std::uint32_t n = same >= 3 ? same : 1;
        put_run(out, row + x, n, four_bit);
        x += n;
        continue;
      }
      // Gather literal pixels until a run of three begins.
      std::uint32_t n = 0;
      while (x + n < w && n < 255) {
        // The look-ahead stays inside the row, so an equal pair at its end is gathered with the
        // literals.
        if (x + n + 2 < w && row[x + n] == row[x + n + 1] && row[x + n] == row[x + n + 2]) break;
        ++n;
      }
      if (n < 3) {
        for (std::uint32_t i = 0; i < n; ++i) put_run(out, row + x + i, 1, four_bit);
      } else {
        put_absolute(out, row + x, n, four_bit);
      }
      // n is at least 1 here: a run of three starting at x was handled above, so the gathering
      // loop cannot stop at once, and x always advances.
      x += n;
    }
    out.push_back(0);
    out.push_back(y + 1 == h ? 1 : 0);  // end of line, or end of bitmap
  }
  return out;
}

// h must be positive, because the cast would turn -4 into 4294967292 rows; the top-down sample
// therefore calls build_bmp itself.
Bytes with_header(unsigned bits, std::int32_t w, std::int32_t h, const Bytes& table,
                  const Values& values) {
  return build_bmp(canonical_header(w, h, bits), table,
                   pack_pixels(bits, static_cast<std::uint32_t>(w),
                               static_cast<std::uint32_t>(h), values));
}

// The stream's length goes into the header, as it cannot be worked out from width and height. Any
// depth other than 8 is labelled RLE4.
Bytes rle_file(unsigned bits, std::int32_t w, std::int32_t h, const Bytes& table,
               const Bytes& stream) {
  return build_bmp(canonical_header(w, h, bits, bits == 8 ? 1 : 2,
                                    static_cast<std::uint32_t>(stream.size())),
                   table, stream);
}

}  // namespace

Bytes colourful_table(unsigned n, std::uint32_t seed) {
  Rng rng{seed};
  Bytes t;
  for (unsigned i = 0; i < n; ++i) {
    t.push_back(static_cast<std::uint8_t>(i * 37 + rng.below(7)));
    // 11 is odd, so this byte alone differs between any two of up to 256 entries. It wraps below
    // 0: entry 24 gives 255 - 264, stored as 247.
    t.push_back(static_cast<std::uint8_t>(255 - i * 11));
    t.push_back(static_cast<std::uint8_t>(i * 73 + 19));
    t.push_back(static_cast<std::uint8_t>(rng.below(256)));
  }
  return t;
}

Bytes encode_rle8(std::uint32_t width, std::uint32_t height, const Values& values) {
  return encode_rle(width, height, values, false);
}
Bytes encode_rle4(std::uint32_t width, std::uint32_t height, const Values& values) {
  return encode_rle(width, height, values, true);
}

Bytes bundled_sample() {
  return with_header(24, 256, 192, {}, scene(256, 192, 7, true));
}

std::vector<Sample> sample_set() {
  std::vector<Sample> s;
  auto add = [&](std::string name, Bytes bytes) { s.push_back({std::move(name), std::move(bytes)}); };

  // 1 bit: black and white, and two colours.
  add("bw_1bit_33x17.bmp", with_header(1, 33, 17, grey_table(2, 255), index_pattern(33, 17, 1, 1)));
  add("duo_1bit_40x9.bmp", with_header(1, 40, 9, colour_table({{0, 0, 255, 0}, {255, 255, 255, 9}}),
                                       index_pattern(40, 9, 1, 2)));
  add("one_1bit_1x1.bmp", with_header(1, 1, 1, colour_table({{10, 200, 30, 0}, {0, 0, 0, 0}}), {0}));
  // 2 bits.
  add("grey_2bit_18x11.bmp", with_header(2, 18, 11, grey_table(4, 85), index_pattern(18, 11, 2, 3)));
  add("colour_2bit_19x7.bmp", with_header(2, 19, 7, colourful_table(4, 4), index_pattern(19, 7, 2, 4)));
  // 4 bits.
  add("grey_4bit_45x31.bmp", with_header(4, 45, 31, grey_table(16, 17), index_pattern(45, 31, 4, 5)));
  add("colour_4bit_5x3.bmp", with_header(4, 5, 3, colourful_table(16, 6), index_pattern(5, 3, 4, 6)));
  add("colour_4bit_64x64.bmp", with_header(4, 64, 64, colourful_table(16, 7), index_pattern(64, 64, 4, 7)));
  // 8 bits: the grey ramp, a reversed ramp (greys, converted), colours.
  add("ramp_8bit_64x48.bmp", with_header(8, 64, 48, grey_table(256), index_pattern(64, 48, 8, 8)));
  {
    Bytes reversed;
    // Entry 0 is white and entry 255 black, so index i stands for grey 255 - i.
    for (int i = 255; i >= 0; --i) reversed.insert(reversed.end(), {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 0});
    add("reversed_8bit_37x21.bmp", with_header(8, 37, 21, reversed, index_pattern(37, 21, 8, 9)));
  }
  add("colour_8bit_61x37.bmp", with_header(8, 61, 37, colourful_table(256, 10), index_pattern(61, 37, 8, 10)));
  // 16 bits: colours (many) and greys.
  add("rgb16_47x29.bmp", with_header(16, 47, 29, {}, map_values(scene(47, 29, 11, true), to_16bit)));
  add("grey16_8x8.bmp", with_header(16, 8, 8, {}, map_values(map_values(scene(8, 8, 12, false), to_grey24), to_16bit)));
  // 24 bits: several shapes, many and few colours, all grey, one pixel.
  add("rgb24_97x61.bmp", with_header(24, 97, 61, {}, scene(97, 61, 13, true)));
  add("rgb24_256x128.bmp", with_header(24, 256, 128, {}, scene(256, 128, 14, true)));
  add("rgb24_3x5.bmp", with_header(24, 3, 5, {}, scene(3, 5, 15, true)));
  add("rgb24_1x1.bmp", with_header(24, 1, 1, {}, {rgb(200, 100, 50)}));
  add("few24_30x20.bmp", with_header(24, 30, 20, {}, scene(30, 20, 16, false)));
  add("grey24_50x30.bmp", with_header(24, 50, 30, {}, map_values(scene(50, 30, 17, true), to_grey24)));
  // 32 bits, with a fourth byte that must not matter.
  {
    Values v = scene(33, 20, 18, true);
    Rng rng{99};
    // Only bits 24 to 31 change; the colour below them stays as scene made it.
    for (auto& p : v) p |= rng.below(256) << 24;
    add("rgb32_33x20.bmp", with_header(32, 33, 20, {}, v));
  }
  // RLE8 and RLE4, colour and grey tables.
  add("rle8_60x40.bmp", rle_file(8, 60, 40, colourful_table(256, 19),
                                 encode_rle8(60, 40, index_pattern(60, 40, 5, 19))));
  add("rle8_ramp_32x16.bmp", rle_file(8, 32, 16, grey_table(256),
                                      encode_rle8(32, 16, index_pattern(32, 16, 8, 20))));
  add("rle4_45x21.bmp", rle_file(4, 45, 21, colourful_table(16, 21),
                                 encode_rle4(45, 21, index_pattern(45, 21, 4, 21))));
  add("rle4_grey_20x10.bmp", rle_file(4, 20, 10, grey_table(16, 17),
                                      encode_rle4(20, 10, index_pattern(20, 10, 4, 22))));
  {
    // Deltas and an early end of line leave pixels that the stream passes over.
    Bytes stream = {0x05, 0x03, 0x00, 0x02, 0x02, 0x01, 0x00, 0x04, 0x07, 0x08, 0x09, 0x0A,
                    0x00, 0x00, 0x10, 0x0C, 0x00, 0x02, 0x00, 0x02, 0x03, 0x0E, 0x00, 0x01};
    // The stream writes five pixels of index 3, then its delta moves 2 across and 1 row on, to x 7
    // of row 1. Four literals fill x 7 to 10, and the end of line leaves the rest of that row
    // unwritten before 16 pixels of index 12 fill row 2.
    add("rle8_delta_16x8.bmp", rle_file(8, 16, 8, colourful_table(256, 23), stream));
  }
  // The bundled picture, and one the programs refuse (rows stored top down).
  add("sample.bmp", bundled_sample());
  {
    // The height is negative only in the header; pack_pixels gets the plain row count of 4.
    Header h = canonical_header(4, -4, 24);
    h.image_size = 0;
    h.file_size = 0;
    add("topdown_24bit_4x4.bmp", build_bmp(h, {}, pack_pixels(24, 4, 4, scene(4, 4, 24, false))));
  }
  return s;
}

}  // namespace bmptest

#include "specplot/spectrum.h"
#include "specplot/float_eval.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "bmpio/detail/bit_cast.h"
#include "bmpio/memory.h"
#include "bmpio/threads.h"

#if defined(__SSE2__) && !defined(SPECPLOT_PORTABLE_LOOPS)
#define SPECPLOT_SPECTRUM_SSE2 1
#include <emmintrin.h>
#else
#define SPECPLOT_SPECTRUM_SSE2 0
#endif

namespace specplot {
namespace {

using bmpio::detail::bit_cast;

// Bit position of each power of two, indexed by the top five bits of its
// product with the De Bruijn multiplier 0x077CB531: entry
// ((0x077CB531 << k) mod 2^32) >> 27 is k.
constexpr std::uint8_t kDeBruijnPosition[32] = {
    0,  1,  28, 2,  29, 14, 24, 3,  30, 22, 20, 15, 25, 17, 4,  8,
    31, 27, 13, 23, 21, 19, 16, 7,  26, 12, 18, 6,  11, 5,  10, 9};

// The padding operations accept only a Placement that lies inside the
// canvas and holds at least one row and one column. Its fields are read as
// signed numbers, so a value at or above 2^31 never passes.
bool placement_fits(const Placement& p, std::uint32_t padded_height,
                    std::uint32_t padded_width) {
  const std::int64_t top = static_cast<std::int32_t>(p.top);
  const std::int64_t row_end = static_cast<std::int32_t>(p.row_end);
  const std::int64_t left = static_cast<std::int32_t>(p.left);
  const std::int64_t col_end = static_cast<std::int32_t>(p.col_end);
  if (top < 0) return false;                     // top
  if (row_end <= top) return false;              // at least one row
  if (row_end > padded_height) return false;     // rows inside the canvas
  if (left < 0) return false;                    // left
  if (col_end <= left) return false;             // at least one column
  if (col_end > padded_width) return false;      // columns inside the canvas
  return true;
}

// One canvas row of a grey picture: the left margin repeats the first pixel,
// the right margin the last one.
// The margins of a canvas row whose picture part is in place.
void fill_grey_margins(std::uint8_t* row, std::uint32_t left, std::uint32_t width,
                       std::uint32_t padded_width) {
  const std::uint32_t col_end = left + width;
  std::memset(row, row[left], left);
  std::memset(row + col_end, row[col_end - 1], padded_width - col_end);
}

void assemble_grey_row(const std::uint8_t* source, std::uint8_t* row,
                       std::uint32_t left, std::uint32_t width,
                       std::uint32_t padded_width) {
  std::memcpy(row + left, source, width);
  fill_grey_margins(row, left, width, padded_width);
}

// Fills count three-byte pixels with copies of pixel: four pixels (12 bytes)
// at a time, then one by one.
void fill_pixels(std::uint8_t* destination, const std::uint8_t* pixel,
                 std::uint32_t count) {
  std::uint8_t quad[12];
  for (int i = 0; i < 12; i += 3) std::memcpy(quad + i, pixel, 3);
  std::uint32_t i = 0;
  for (; i + 4 <= count; i += 4) std::memcpy(destination + 3 * std::size_t{i}, quad, 12);
  for (; i < count; ++i) std::memcpy(destination + 3 * std::size_t{i}, pixel, 3);
}

void fill_rgb_margins(std::uint8_t* row, std::uint32_t left, std::uint32_t width,
                      std::uint32_t padded_width) {
  const std::uint32_t col_end = left + width;
  fill_pixels(row, row + 3 * std::size_t{left}, left);
  fill_pixels(row + 3 * std::size_t{col_end}, row + 3 * (std::size_t{col_end} - 1),
              padded_width - col_end);
}

void assemble_rgb_row(const std::uint8_t* source, std::uint8_t* row,
                      std::uint32_t left, std::uint32_t width,
                      std::uint32_t padded_width) {
  std::memcpy(row + 3 * std::size_t{left}, source, 3 * std::size_t{width});
  fill_rgb_margins(row, left, width, padded_width);
}

// The shared row plan of both padding operations, for pixels of pixel_size
// bytes: picture row 0 is assembled in canvas row 0 and copied down to row
// top, every further picture row is assembled in its own canvas row, and the
// last assembled row is copied into every row below the picture.
// assemble(r, row) assembles picture row r into the canvas row at row.
template <typename AssembleRow>
void pad_rows(std::uint8_t* canvas, std::uint32_t padded_height, std::uint32_t padded_width,
              const Placement& p, std::size_t pixel_size, AssembleRow assemble) {
  const std::uint32_t height = p.row_end - p.top;
  const std::size_t canvas_row = pixel_size * padded_width;

  assemble(0, canvas);
  for (std::uint32_t y = 1; y <= p.top; ++y) {
    std::memcpy(canvas + canvas_row * y, canvas, canvas_row);
  }
  for (std::uint32_t r = 1; r < height; ++r) assemble(r, canvas + canvas_row * (p.top + r));
  const std::uint8_t* last = canvas + canvas_row * (p.row_end - 1);
  for (std::uint32_t y = p.row_end; y < padded_height; ++y) {
    std::memcpy(canvas + canvas_row * y, last, canvas_row);
  }
}

// Whether a view holds the picture a placement places, in the pixel form of
// the padding operation (grey, or three channels).
bool view_fits(const bmpio::PixelView& view, const Placement& p, bool grey) {
  if (view.pixels == nullptr) return false;
  if ((view.order == bmpio::PixelOrder::grey) != grey) return false;
  return view.height == p.row_end - p.top && view.width == p.col_end - p.left;
}

// Rows a thread takes at a time: some 2^15 samples' worth.
std::uint32_t rows_per_part_of(std::uint32_t padded_width) {
  constexpr std::uint32_t kPartSamples = std::uint32_t{1} << 15;
  return padded_width >= kPartSamples ? 1 : kPartSamples / padded_width;
}

// The same canvas on several threads: every canvas row is assembled from its
// clamped picture row itself, which gives the bytes the copies give.
// assemble(r, row) is called from several threads at once.
template <typename AssembleRow>
void pad_rows_shared(std::uint8_t* canvas, std::uint32_t padded_height,
                     std::uint32_t padded_width, const Placement& p, std::size_t pixel_size,
                     const AssembleRow& assemble, const bmpio::Threads& threads) {
  const std::uint32_t height = p.row_end - p.top;
  const std::size_t canvas_row = pixel_size * padded_width;
  const std::uint32_t rows_per_part = rows_per_part_of(padded_width);
  auto rows_part = [&](std::size_t part, unsigned) {
    const std::uint32_t first = static_cast<std::uint32_t>(part) * rows_per_part;
    const std::uint32_t end =
        first + rows_per_part < padded_height ? first + rows_per_part : padded_height;
    for (std::uint32_t y = first; y < end; ++y) {
      const std::uint32_t r = y < p.top ? 0 : y >= p.row_end ? height - 1 : y - p.top;
      assemble(r, canvas + canvas_row * y);
    }
  };
  bmpio::run_parts(threads, bmpio::usable_threads(threads),
                   (padded_height + rows_per_part - 1) / rows_per_part, rows_part);
}

// pad_rows on one thread, pad_rows_shared on more.
template <typename AssembleRow>
void pad_canvas(std::uint8_t* canvas, std::uint32_t padded_height, std::uint32_t padded_width,
                const Placement& p, std::size_t pixel_size, const AssembleRow& assemble,
                const bmpio::Threads& threads) {
  if (bmpio::usable_threads(threads) > 1) {
    pad_rows_shared(canvas, padded_height, padded_width, p, pixel_size, assemble, threads);
    return;
  }
  pad_rows(canvas, padded_height, padded_width, p, pixel_size, assemble);
}

// Bit pattern of 1.0f, the least value of 1 + |F|^2, and the number of
// 65536-float blocks from it up to the largest finite float.
constexpr std::uint32_t kOneBits = 0x3F800000u;
constexpr std::uint32_t kDisplayBlocks = (0x7F800000u - kOneBits) >> 16;
// Below this many coefficients the rule is evaluated directly: building the
// display table costs about as much as some ten thousand logarithms.
constexpr std::size_t kDisplayTableMinimum = std::size_t{1} << 14;

float level_of(float q1) { return static_cast<float>(std::log(static_cast<double>(q1))); }

// 1 + |c|^2, both steps in single precision.
float one_plus_power(const CFloat& c) {
  const float q = c.re * c.re + c.im * c.im;
  return q + 1.0f;
}

// ln(1 + |c|^2): the squared magnitude and the 1 added in single precision,
// the logarithm taken in double precision and rounded back to single.
float level(const CFloat& c) { return level_of(one_plus_power(c)); }

// The low eight bits of v truncated toward zero. Every float of magnitude
// 2^31 or more is a multiple of 256, so its low eight bits are 0; infinities
// and NaN give 0 as well. Inside that range the conversion is exact, and no
// out-of-range float ever reaches a float-to-integer conversion.
std::uint8_t low_byte_of_truncation(float v) {
  if (!(v > -2147483648.0f && v < 2147483648.0f)) return 0;
  return static_cast<std::uint8_t>(static_cast<std::uint32_t>(static_cast<std::int32_t>(v)));
}

// The display byte as a step function of x = 1 + |F|^2. For a fixed scale
// the product level_of(x) * scale never decreases as x grows: the logarithm
// of a float widened to double is monotonic (adjacent floats lie far further
// apart than the logarithm's rounding error), and so are the rounding back to
// single precision, the multiplication by a positive scale and truncation.
// So the byte is the number of thresholds at or below x, threshold b being
// the least float at which the product reaches b, and a coefficient costs a
// table lookup instead of a logarithm, with exactly the same result.
struct DisplaySteps {
  // steps[b] for b = 1 to 256: the least x >= 1 whose product is at least b,
  // or +infinity when no finite float gets there.
  float steps[257];
  // For each block of 65536 floats sharing the top 16 bits of x, from 1 up to
  // the largest finite float: the byte, when the whole block has one byte
  // below 256; otherwise 256 + the number of thresholds at or below the
  // block's first float, from which the byte is counted up.
  std::uint16_t blocks[kDisplayBlocks];
};

// Number of thresholds 1 to 256 at or below x (a NaN is below all of them).
unsigned thresholds_at_or_below(const DisplaySteps& d, float x) {
  unsigned b = 0;
  for (unsigned step = 128; step != 0; step >>= 1) {
    b += (d.steps[b + step] <= x) ? step : 0;
  }
  return b == 255 && d.steps[256] <= x ? 256 : b;
}

void make_display_steps(DisplaySteps& d, float scale) {
  d.steps[0] = 0.0f;
  // Positive floats order like their bit patterns, so each threshold is a
  // binary search over bit patterns, starting where the previous one ended.
  std::uint32_t lo = kOneBits;
  const std::uint32_t top = bit_cast<std::uint32_t>(std::numeric_limits<float>::max());
  for (unsigned b = 1; b <= 256; ++b) {
    const float target = static_cast<float>(b);
    auto reaches = [&](std::uint32_t bits) {
      return level_of(bit_cast<float>(bits)) * scale >= target;
    };
    if (!reaches(top)) {
      for (; b <= 256; ++b) d.steps[b] = std::numeric_limits<float>::infinity();
      break;
    }
    std::uint32_t hi = top;  // reaches(hi) holds; find the least such pattern
    while (lo < hi) {
      const std::uint32_t mid = lo + (hi - lo) / 2;
      if (reaches(mid)) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    d.steps[b] = bit_cast<float>(lo);
  }
  for (std::uint32_t k = 0; k < kDisplayBlocks; ++k) {
    const std::uint32_t first = kOneBits + (k << 16);
    const unsigned at_first = thresholds_at_or_below(d, bit_cast<float>(first));
    const unsigned at_last = thresholds_at_or_below(d, bit_cast<float>(first | 0xFFFFu));
    d.blocks[k] = static_cast<std::uint16_t>(
        at_first == at_last && at_last < 256 ? at_last : 256 + at_first);
  }
}

// The byte of one coefficient. A count of 256 thresholds or more (which a
// spectrum of non-negative pictures never reaches), an infinity and a NaN
// take the rule itself, with its wrap to 8 bits.
std::uint8_t display_byte(const DisplaySteps& d, float scale, const CFloat& c) {
  const float x = one_plus_power(c);
  const std::uint32_t k = (bit_cast<std::uint32_t>(x) - kOneBits) >> 16;
  if (k >= kDisplayBlocks) return low_byte_of_truncation(level_of(x) * scale);
  unsigned b = d.blocks[k];
  if (b < 256) return static_cast<std::uint8_t>(b);
  for (b -= 256; b < 256 && d.steps[b + 1] <= x; ++b) {
  }
  if (b == 256) return low_byte_of_truncation(level_of(x) * scale);
  return static_cast<std::uint8_t>(b);
}

// Rows first to end - 1 of bytes_to_cfloat_checkerboard_permuted. Its own
// function, so that the values its loops read stay in registers (a lambda's
// captures are memory, which every vector store might alias).
void permuted_sample_rows(const std::uint8_t* bytes, CFloat* samples,
                          const std::uint32_t* row_table, const std::uint32_t* column_table,
                          std::uint32_t padded_width, std::uint32_t first, std::uint32_t end) {
  for (std::uint32_t y = first; y < end; ++y) {
    const std::uint32_t r = row_table[y];
    const std::uint8_t* in = bytes + std::size_t{padded_width} * r;
    CFloat* out = samples + std::size_t{padded_width} * y;
    std::uint32_t x = 0;
#if SPECPLOT_SPECTRUM_SSE2
    // Four samples at a time: the bytes gathered through the column table,
    // converted and scaled together, the sign from each column's parity.
    const __m128 scale = _mm_set1_ps(0.00390625f);
    const __m128i row_parity = _mm_set1_epi32(static_cast<int>(r & 1));
    const __m128i one = _mm_set1_epi32(1);
    const __m128 zero_im = _mm_setzero_ps();
    float* f = reinterpret_cast<float*>(out);
    for (; x + 4 <= padded_width; x += 4) {
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column_table + x));
      const __m128i b = _mm_setr_epi32(in[column_table[x]], in[column_table[x + 1]],
                                       in[column_table[x + 2]], in[column_table[x + 3]]);
      const __m128 sign = _mm_castsi128_ps(
          _mm_slli_epi32(_mm_and_si128(_mm_xor_si128(c, row_parity), one), 31));
      const __m128 re = _mm_xor_ps(_mm_mul_ps(_mm_cvtepi32_ps(b), scale), sign);
      _mm_storeu_ps(f + 2 * x, _mm_unpacklo_ps(re, zero_im));
      _mm_storeu_ps(f + 2 * x + 4, _mm_unpackhi_ps(re, zero_im));
    }
#endif
    for (; x < padded_width; ++x) {
      const std::uint32_t c = column_table[x];
      const std::uint32_t flip = ((c ^ r) & 1) << 31;
      const float v = static_cast<float>(in[c]) * 0.00390625f;
      out[x].re = bit_cast<float>(bit_cast<std::uint32_t>(v) ^ flip);
      out[x].im = 0.0f;
    }
  }
}

}  // namespace

std::uint32_t ceil_log2(std::uint32_t v) {
  std::uint32_t u = v - 1;
  u |= u >> 1;
  u |= u >> 2;
  u |= u >> 4;
  u |= u >> 8;
  u |= u >> 16;
  const std::uint32_t p = u + 1;
  return kDeBruijnPosition[(p * 0x077CB531u) >> 27];
}

Placement make_placement(std::uint32_t padded_height, std::uint32_t padded_width,
                         std::uint32_t height, std::uint32_t width) {
  Placement p;
  p.top = (padded_height - height) >> 1;
  p.row_end = p.top + height;
  p.left = (padded_width - width) >> 1;
  p.col_end = p.left + width;
  return p;
}

void pad_grey_to_canvas(const bmpio::PixelView& grey, std::uint8_t* canvas_plane,
                        std::uint32_t padded_height, std::uint32_t padded_width,
                        const Placement& placement, const bmpio::Threads& threads) {
  if (!placement_fits(placement, padded_height, padded_width)) return;
  if (!view_fits(grey, placement, true)) return;
  const std::uint32_t left = placement.left;
  const std::uint32_t width = grey.width;
  const bool packed = grey.pixel_stride == 1;
  pad_canvas(canvas_plane, padded_height, padded_width, placement, 1,
             [&](std::uint32_t r, std::uint8_t* row) {
               if (packed) {
                 assemble_grey_row(grey.row(r), row, left, width, padded_width);
                 return;
               }
               // Gathered into place; the margins repeat its end pixels.
               bmpio::pack_row(grey, r, row + left);
               fill_grey_margins(row, left, width, padded_width);
             },
             threads);
}

void pad_rgb_to_canvas(const bmpio::PixelView& rgb, std::uint8_t* padded_rgb,
                       std::uint32_t padded_height, std::uint32_t padded_width,
                       const Placement& placement, const bmpio::Threads& threads) {
  if (!placement_fits(placement, padded_height, padded_width)) return;
  if (!view_fits(rgb, placement, false)) return;
  const std::uint32_t left = placement.left;
  const std::uint32_t width = rgb.width;
  const bool packed = rgb.order == bmpio::PixelOrder::bgr && rgb.pixel_stride == 3;
  pad_canvas(padded_rgb, padded_height, padded_width, placement, 3,
             [&](std::uint32_t r, std::uint8_t* row) {
               if (packed) {
                 assemble_rgb_row(rgb.row(r), row, left, width, padded_width);
                 return;
               }
               bmpio::pack_row(rgb, r, row + 3 * std::size_t{left});
               fill_rgb_margins(row, left, width, padded_width);
             },
             threads);
}

void pad_grey_to_canvas(const std::uint8_t* grey, std::uint8_t* canvas_plane,
                        std::uint32_t padded_height, std::uint32_t padded_width,
                        const Placement& placement, const bmpio::Threads& threads) {
  if (!placement_fits(placement, padded_height, padded_width)) return;
  pad_grey_to_canvas(bmpio::packed_view(grey, placement.col_end - placement.left,
                                        placement.row_end - placement.top,
                                        bmpio::PixelOrder::grey),
                     canvas_plane, padded_height, padded_width, placement, threads);
}

void pad_rgb_to_canvas(const std::uint8_t* rgb, std::uint8_t* padded_rgb,
                       std::uint32_t padded_height, std::uint32_t padded_width,
                       const Placement& placement, const bmpio::Threads& threads) {
  if (!placement_fits(placement, padded_height, padded_width)) return;
  pad_rgb_to_canvas(bmpio::packed_view(rgb, placement.col_end - placement.left,
                                       placement.row_end - placement.top,
                                       bmpio::PixelOrder::bgr),
                    padded_rgb, padded_height, padded_width, placement, threads);
}

void bytes_to_cfloat(const std::uint8_t* bytes, CFloat* samples, std::size_t count) {
  // 2^-8 is a power of two, so every product is exact: 255 -> 0.99609375.
  for (std::size_t i = 0; i < count; ++i) {
    samples[i].re = static_cast<float>(bytes[i]) * 0.00390625f;
    samples[i].im = 0.0f;
  }
}

void bytes_to_cfloat_checkerboard(const std::uint8_t* bytes, CFloat* samples,
                                  std::uint32_t padded_height, std::uint32_t padded_width) {
  // The same two steps per sample as bytes_to_cfloat and then
  // apply_checkerboard: the exact product by 2^-8, then the sign bit of the
  // real part toggled where row plus column is odd.
  for (std::uint32_t y = 0; y < padded_height; ++y) {
    const std::uint8_t* in = bytes + std::size_t{padded_width} * y;
    CFloat* out = samples + std::size_t{padded_width} * y;
    const std::uint32_t odd_row = y & 1;
    std::uint32_t x = 0;
#if SPECPLOT_SPECTRUM_SSE2
    // Sixteen bytes at a time: widened to 32-bit integers, converted and
    // scaled four at a time, then interleaved with the zero imaginary parts.
    // The sign pattern of a row starts with column 0 and alternates.
    const __m128 scale = _mm_set1_ps(0.00390625f);
    const __m128 sign = odd_row ? _mm_castsi128_ps(_mm_set_epi32(0, INT32_MIN, 0, INT32_MIN))
                                : _mm_castsi128_ps(_mm_set_epi32(INT32_MIN, 0, INT32_MIN, 0));
    const __m128i zero = _mm_setzero_si128();
    const __m128 zero_im = _mm_setzero_ps();
    float* f = reinterpret_cast<float*>(out);
    for (; x + 16 <= padded_width; x += 16) {
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
      const __m128i lo = _mm_unpacklo_epi8(b, zero);
      const __m128i hi = _mm_unpackhi_epi8(b, zero);
      const __m128i words[4] = {_mm_unpacklo_epi16(lo, zero), _mm_unpackhi_epi16(lo, zero),
                                _mm_unpacklo_epi16(hi, zero), _mm_unpackhi_epi16(hi, zero)};
      for (int k = 0; k < 4; ++k) {
        const __m128 re = _mm_xor_ps(_mm_mul_ps(_mm_cvtepi32_ps(words[k]), scale), sign);
        _mm_storeu_ps(f + 2 * (x + 4 * k), _mm_unpacklo_ps(re, zero_im));
        _mm_storeu_ps(f + 2 * (x + 4 * k) + 4, _mm_unpackhi_ps(re, zero_im));
      }
    }
#endif
    for (; x < padded_width; ++x) {
      const std::uint32_t flip = ((x ^ odd_row) & 1) << 31;
      const float v = static_cast<float>(in[x]) * 0.00390625f;
      out[x].re = bit_cast<float>(bit_cast<std::uint32_t>(v) ^ flip);
      out[x].im = 0.0f;
    }
  }
}

void apply_checkerboard(CFloat* samples, std::uint32_t padded_height,
                        std::uint32_t padded_width) {
  // Toggling the sign bit multiplies a real sample by -1 exactly (+0 becomes
  // -0), which moves the zero frequency to the centre of the transform.
  for (std::uint32_t y = 0; y < padded_height; ++y) {
    CFloat* row = samples + std::size_t{padded_width} * y;
    for (std::uint32_t x = (y & 1) ^ 1; x < padded_width; x += 2) {
      row[x].re = bit_cast<float>(bit_cast<std::uint32_t>(row[x].re) ^ 0x80000000u);
    }
  }
}

void bytes_to_cfloat_checkerboard_permuted(const std::uint8_t* bytes, CFloat* samples,
                                           const std::uint32_t* row_table,
                                           const std::uint32_t* column_table,
                                           std::uint32_t padded_height,
                                           std::uint32_t padded_width,
                                           const bmpio::Threads& threads) {
  // Sample (y, x) is canvas byte (r, c) = (row_table[y], column_table[x])
  // under the same two steps as bytes_to_cfloat_checkerboard: the exact
  // product by 2^-8, then the real part's sign bit toggled where r + c is odd.
  // Each output row depends on one canvas row only; rows go to the threads
  // in runs.
  const std::uint32_t rows_per_part = rows_per_part_of(padded_width);
  auto rows_part = [&](std::size_t part, unsigned) {
    const std::uint32_t first = static_cast<std::uint32_t>(part) * rows_per_part;
    const std::uint32_t end =
        first + rows_per_part < padded_height ? first + rows_per_part : padded_height;
    permuted_sample_rows(bytes, samples, row_table, column_table, padded_width, first, end);
  };
  if (bmpio::usable_threads(threads) == 1) {
    permuted_sample_rows(bytes, samples, row_table, column_table, padded_width, 0, padded_height);
    return;
  }
  bmpio::run_parts(threads, bmpio::usable_threads(threads),
                   (padded_height + rows_per_part - 1) / rows_per_part, rows_part);
}

void prepare_display_map(const CFloat& centre, std::size_t count, DisplayMap& map) {
  // Every level is measured against the zero-frequency coefficient; when it
  // is too small to lift 1 in single precision (or NaN) nothing can be shown.
  const float centre_level = level(centre);
  map.blank = !(centre_level > 0.0f);
  map.table.reset();
  if (map.blank) return;
  map.scale = 255.0f / centre_level;
  // The table (33 KiB) lives on the heap, so that the call needs little
  // stack; where it cannot be had the rule itself gives the same bytes.
  if (count >= kDisplayTableMinimum) {
    map.table = bmpio::request_block<std::uint8_t>(sizeof(DisplaySteps));
  }
  if (map.table) make_display_steps(*reinterpret_cast<DisplaySteps*>(map.table.get()), map.scale);
}

void map_display_bytes(const DisplayMap& map, const CFloat* coefficients, std::uint8_t* bytes,
                       std::size_t count) {
  if (map.blank) {
    std::memset(bytes, 0, count);
    return;
  }
  const float scale = map.scale;
  if (!map.table) {
    for (std::size_t i = 0; i < count; ++i) {
      bytes[i] = low_byte_of_truncation(level(coefficients[i]) * scale);
    }
    return;
  }
  const DisplaySteps& steps = *reinterpret_cast<const DisplaySteps*>(map.table.get());
  for (std::size_t i = 0; i < count; ++i) bytes[i] = display_byte(steps, scale, coefficients[i]);
}

void spectrum_to_bytes(const CFloat* spectrum, std::uint8_t* canvas_plane,
                       std::uint32_t padded_height, std::uint32_t padded_width,
                       const bmpio::Threads& threads) {
  const std::size_t count = std::size_t{padded_height} * padded_width;
  const std::size_t centre =
      std::size_t{padded_height >> 1} * padded_width + (padded_width >> 1);
  // The table is built once and read by every thread; each byte depends on
  // its own coefficient alone, so rows go to the threads in runs.
  DisplayMap map;
  prepare_display_map(spectrum[centre], count, map);
  if (map.blank) {
    std::memset(canvas_plane, 0, count);
    return;
  }
  const std::uint32_t rows_per_part = rows_per_part_of(padded_width);
  auto rows_part = [&](std::size_t part, unsigned) {
    const std::size_t first = part * rows_per_part * std::size_t{padded_width};
    const std::size_t run = std::size_t{rows_per_part} * padded_width;
    const std::size_t end = first + run < count ? first + run : count;
    map_display_bytes(map, spectrum + first, canvas_plane + first, end - first);
  };
  bmpio::run_parts(threads, bmpio::usable_threads(threads),
                   (padded_height + rows_per_part - 1) / rows_per_part, rows_part);
}

void store_channel(const std::uint8_t* canvas_plane, std::uint8_t* padded_rgb,
                   std::uint32_t channel, std::size_t count) {
  std::uint8_t* target = padded_rgb + channel % 3;
  for (std::size_t i = 0; i < count; ++i) target[3 * i] = canvas_plane[i];
}

}  // namespace specplot

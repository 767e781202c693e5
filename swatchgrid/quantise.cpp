#include "swatchgrid/quantise.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "swatchgrid/census.h"

namespace swatchgrid {
namespace {

// Channel sums and pixel count of a set of pixels. 64 bits wide, so that no
// image the entry can load (fewer than 2^32 bytes) overflows them.
struct ColourSum {
  std::uint64_t sum[3];
  std::uint64_t count;
};

// Per channel sum div count, truncated; the sums hold byte values, so the
// mean fits a byte. The caller makes sure count is not zero.
inline void mean_of(const ColourSum& s, std::uint8_t* out) {
  for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(s.sum[c] / s.count);
}

// The centre of a set of pixels: their mean, or the given colour when the set
// is empty (an empty octant takes the mean colour, an empty cell its octant's
// centre).
inline void centre_of(const ColourSum& s, const std::uint8_t* if_empty, std::uint8_t* out) {
  if (s.count != 0) {
    mean_of(s, out);
  } else {
    std::memcpy(out, if_empty, 3);
  }
}

#if !defined(__SSE2__)
// The helpers of the plain version, one pixel at a time.

inline void add_pixel(ColourSum& s, const std::uint8_t* p) {
  s.sum[0] += p[0];
  s.sum[1] += p[1];
  s.sum[2] += p[2];
  s.count += 1;
}

// 1 when x > r, from the sign of r - x (no branch).
inline std::uint32_t greater(std::uint8_t x, std::uint8_t r) {
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(r) - x) >> 31;
}

// [x0 > r0] + 2 [x1 > r1] + 4 [x2 > r2]: equal counts as not greater.
inline std::uint32_t octant_of(const std::uint8_t* x, const std::uint8_t* r) {
  return greater(x[0], r[0]) | (greater(x[1], r[1]) << 1) | (greater(x[2], r[2]) << 2);
}

// Cell 8 o + s of a pixel: o its octant relative to the mean colour, s its
// octant relative to that octant's centre.
inline std::uint32_t cell_of(const std::uint8_t* p, const std::uint8_t* mean,
                             const std::uint8_t* octant_centres) {
  const std::uint32_t o = octant_of(p, mean);
  return 8 * o + octant_of(p, octant_centres + 3 * o);
}

inline std::int32_t distance(const std::uint8_t* p, const std::uint8_t* entry) {
  const std::int32_t d0 = static_cast<std::int32_t>(p[0]) - entry[0];
  const std::int32_t d1 = static_cast<std::int32_t>(p[1]) - entry[1];
  const std::int32_t d2 = static_cast<std::int32_t>(p[2]) - entry[2];
  return d0 * d0 + d1 * d1 + d2 * d2;
}

// All ones when a < 0, else 0.
inline std::uint32_t negative_mask(std::int32_t a) {
  return static_cast<std::uint32_t>(a >> 31);
}

// The nearest of a cell's four variants. The second replaces the first only
// when strictly nearer; the third and fourth replace the choice so far also
// when equally near. Decided from signs of distance differences.
inline std::uint32_t nearest_variant(const std::uint8_t* p, const std::uint8_t* variants) {
  const std::int32_t d0 = distance(p, variants);
  const std::int32_t d1 = distance(p, variants + 4);
  const std::int32_t d2 = distance(p, variants + 8);
  const std::int32_t d3 = distance(p, variants + 12);
  std::uint32_t take = negative_mask(d1 - d0);  // d1 < d0
  std::uint32_t v = take & 1;
  std::int32_t best = static_cast<std::int32_t>((take & static_cast<std::uint32_t>(d1)) |
                                                (~take & static_cast<std::uint32_t>(d0)));
  take = ~negative_mask(best - d2);  // d2 <= best
  v = (take & 2) | (~take & v);
  best = static_cast<std::int32_t>((take & static_cast<std::uint32_t>(d2)) |
                                   (~take & static_cast<std::uint32_t>(best)));
  take = ~negative_mask(best - d3);  // d3 <= best
  return (take & 3) | (~take & v);
}
#endif

}  // namespace

void write_cell_variants(const std::uint8_t* octant_centres, const std::uint8_t* cell_centres) {
  for (std::uint32_t j = 0; j < 64; ++j) {
    const std::uint8_t* k = cell_centres + 3 * j;
    const std::uint8_t* p = octant_centres + 3 * (j / 8);
    std::uint8_t* e = ChartPalette + 16 * j;
    // The centre, then the centre with channel 0, 1 or 2 of the octant centre.
    const std::uint8_t variants[16] = {
        k[0], k[1], k[2], 0,
        p[0], k[1], k[2], 0,
        k[0], p[1], k[2], 0,
        k[0], k[1], p[2], 0,
    };
    std::memcpy(e, variants, sizeof variants);
  }
}

#if defined(__SSE2__)

namespace {

// The passes below hold one pixel as 16-bit lanes (c0, c1, c2, 0, 0, 0, 0, 0)
// and add it to 32-bit lane sums (c0, c1, c2, 1) kept in SSE registers. The
// 32-bit lanes are exact over a chunk of kChunk pixels (kChunk x 255 < 2^32)
// and are folded into the 64-bit ColourSums after every chunk.
constexpr std::uint64_t kChunk = std::uint64_t{1} << 20;

// Pixel at p as 16-bit lanes. Reads four bytes and drops the fourth, which
// belongs to the next pixel; the caller uses it only when one follows.
inline __m128i load_pixel_wide(const std::uint8_t* p) {
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(w & 0xFFFFFFu)), _mm_setzero_si128());
}

// The same for the last pixel of a run, reading exactly its three bytes.
inline __m128i load_pixel_last(const std::uint8_t* p) {
  const std::uint32_t w = p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(w)), _mm_setzero_si128());
}

// Lane sums (c0, c1, c2, 1) of a pixel given as 16-bit lanes.
inline __m128i sum_lanes(__m128i px) {
  return _mm_or_si128(_mm_unpacklo_epi16(px, _mm_setzero_si128()), _mm_set_epi32(1, 0, 0, 0));
}

// Reference colour as 16-bit lanes; lanes 3 to 7 hold 255, which no lane of a
// pixel exceeds, so they never set an octant bit.
inline __m128i reference_lanes(const std::uint8_t* r) {
  return _mm_set_epi16(255, 255, 255, 255, 255, r[2], r[1], r[0]);
}

// Octant of a pixel relative to a reference, both as 16-bit lanes: lane c
// compares channel c; packing to bytes puts the results in mask bits 0 to 2.
inline std::uint32_t octant_wide(__m128i px, __m128i ref) {
  const __m128i gt = _mm_cmpgt_epi16(px, ref);
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(gt, gt))) & 7u;
}

// Calls visit(pixel, lane) for count pixels from p, lane alternating 0, 1 so
// that consecutive pixels update separate tables.
template <typename Visit>
inline void visit_run(const std::uint8_t* p, std::uint64_t count, Visit&& visit) {
  std::uint64_t i = 0;
  for (; i + 3 <= count; i += 2, p += 6) {
    visit(load_pixel_wide(p), 0);
    visit(load_pixel_wide(p + 3), 1);
  }
  for (; i + 1 < count; ++i, p += 3) visit(load_pixel_wide(p), 0);
  if (i < count) visit(load_pixel_last(p), 0);
}

// Adds the 32-bit lane sums of two tables of `bins` to the 64-bit sums and
// clears them.
inline void fold(__m128i (*lanes)[256], std::uint32_t bins, ColourSum* sums) {
  for (std::uint32_t b = 0; b < bins; ++b) {
    alignas(16) std::uint32_t a[4];
    alignas(16) std::uint32_t c[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(a), lanes[0][b]);
    _mm_store_si128(reinterpret_cast<__m128i*>(c), lanes[1][b]);
    sums[b].sum[0] += std::uint64_t{a[0]} + c[0];
    sums[b].sum[1] += std::uint64_t{a[1]} + c[1];
    sums[b].sum[2] += std::uint64_t{a[2]} + c[2];
    sums[b].count += std::uint64_t{a[3]} + c[3];
    lanes[0][b] = _mm_setzero_si128();
    lanes[1][b] = _mm_setzero_si128();
  }
}

// One pass over the image: for each pixel, bin(pixel) picks the sum it joins.
template <typename Bin>
void sum_into(const std::uint8_t* rgb, std::uint64_t n, std::uint32_t bins, ColourSum* sums, Bin&& bin) {
  __m128i lanes[2][256];
  for (std::uint32_t b = 0; b < bins; ++b) lanes[0][b] = lanes[1][b] = _mm_setzero_si128();
  for (std::uint64_t start = 0; start < n; start += kChunk) {
    const std::uint64_t count = n - start < kChunk ? n - start : kChunk;
    visit_run(rgb + 3 * start, count, [&](__m128i px, int lane) {
      __m128i& s = lanes[lane][bin(px)];
      s = _mm_add_epi32(s, sum_lanes(px));
    });
    fold(lanes, bins, sums);
  }
}

// Choice among four distances by the tie rules: with m the least of them,
// variant 3 when d3 = m, else 2 when d2 = m, else 1 when d1 = m < d0, else 0.
// Indexed by the mask of the distances equal to m (bit v for d(v)).
constexpr std::uint8_t kNearest[16] = {0, 0, 1, 0, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3};

}  // namespace

void build_quantised_palette(const std::uint8_t* rgb, std::uint32_t height, std::uint32_t width) {
  const std::uint64_t n = static_cast<std::uint64_t>(height) * width;

  // Mean colour M of all pixels, summed in two registers.
  ColourSum total{};
  for (std::uint64_t start = 0; start < n; start += kChunk) {
    const std::uint64_t count = n - start < kChunk ? n - start : kChunk;
    __m128i acc[2] = {_mm_setzero_si128(), _mm_setzero_si128()};
    visit_run(rgb + 3 * start, count,
              [&](__m128i px, int lane) { acc[lane] = _mm_add_epi32(acc[lane], sum_lanes(px)); });
    alignas(16) std::uint32_t a[4];
    alignas(16) std::uint32_t c[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(a), acc[0]);
    _mm_store_si128(reinterpret_cast<__m128i*>(c), acc[1]);
    for (int k = 0; k < 3; ++k) total.sum[k] += std::uint64_t{a[k]} + c[k];
    total.count += std::uint64_t{a[3]} + c[3];
  }
  std::uint8_t mean[3] = {0, 0, 0};
  if (total.count != 0) mean_of(total, mean);
  const __m128i mean_ref = reference_lanes(mean);

  // First split: octants relative to M; an empty octant is centred on M.
  ColourSum octants[8] = {};
  sum_into(rgb, n, 8, octants, [&](__m128i px) { return octant_wide(px, mean_ref); });
  std::uint8_t octant_centres[8 * 3];
  __m128i octant_refs[8];
  for (std::uint32_t o = 0; o < 8; ++o) {
    centre_of(octants[o], mean, octant_centres + 3 * o);
    octant_refs[o] = reference_lanes(octant_centres + 3 * o);
  }
  auto cell_wide = [&](__m128i px) {
    const std::uint32_t o = octant_wide(px, mean_ref);
    return 8 * o + octant_wide(px, octant_refs[o]);
  };

  // Second split: each octant into 8 cells relative to its centre; an empty
  // cell is centred on its octant's centre.
  ColourSum cells[64] = {};
  sum_into(rgb, n, 64, cells, cell_wide);
  std::uint8_t cell_centres[64 * 3];
  for (std::uint32_t j = 0; j < 64; ++j) {
    centre_of(cells[j], octant_centres + 3 * (j / 8), cell_centres + 3 * j);
  }

  write_cell_variants(octant_centres, cell_centres);

  // The four variants of each cell as 16-bit lanes, two to a register:
  // (variant 0, variant 1) and (variant 2, variant 3), fourth lanes 0.
  __m128i variants[64][2];
  for (std::uint32_t j = 0; j < 64; ++j) {
    for (std::uint32_t h = 0; h < 2; ++h) {
      const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(ChartPalette + 16 * j + 8 * h));
      variants[j][h] = _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
    }
  }

  // One assignment pass against the candidates as they stand, then every
  // candidate that received pixels moves to their mean. The squared
  // distances come from multiply-adds of the lane differences; as floats they
  // are exact (below 2^18), so the least of them and the lanes equal to it
  // are found exactly.
  ColourSum entries[256] = {};
  sum_into(rgb, n, 256, entries, [&](__m128i px) {
    const std::uint32_t j = cell_wide(px);
    const __m128i twice = _mm_unpacklo_epi64(px, px);
    const __m128i a = _mm_sub_epi16(twice, variants[j][0]);
    const __m128i b = _mm_sub_epi16(twice, variants[j][1]);
    const __m128 sa = _mm_castsi128_ps(_mm_madd_epi16(a, a));  // d0 parts, d1 parts
    const __m128 sb = _mm_castsi128_ps(_mm_madd_epi16(b, b));  // d2 parts, d3 parts
    const __m128i first = _mm_castps_si128(_mm_shuffle_ps(sa, sb, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i second = _mm_castps_si128(_mm_shuffle_ps(sa, sb, _MM_SHUFFLE(3, 1, 3, 1)));
    const __m128 d = _mm_cvtepi32_ps(_mm_add_epi32(first, second));
    __m128 m = _mm_min_ps(d, _mm_shuffle_ps(d, d, _MM_SHUFFLE(2, 3, 0, 1)));
    m = _mm_min_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
    const int equal = _mm_movemask_ps(_mm_cmpeq_ps(d, m));
    return 4 * j + kNearest[equal];
  });
  for (std::uint32_t i = 0; i < 256; ++i) {
    if (entries[i].count != 0) mean_of(entries[i], ChartPalette + 4 * i);
  }
}

#else  // plain version, one pixel at a time

void build_quantised_palette(const std::uint8_t* rgb, std::uint32_t height, std::uint32_t width) {
  const std::uint64_t n = static_cast<std::uint64_t>(height) * width;
  const std::uint8_t* end = rgb + 3 * n;

  // Mean colour M of all pixels.
  ColourSum total{};
  for (const std::uint8_t* p = rgb; p != end; p += 3) add_pixel(total, p);
  std::uint8_t mean[3] = {0, 0, 0};
  if (total.count != 0) mean_of(total, mean);

  // First split: octants relative to M; an empty octant is centred on M.
  ColourSum octants[8] = {};
  for (const std::uint8_t* p = rgb; p != end; p += 3) add_pixel(octants[octant_of(p, mean)], p);
  std::uint8_t octant_centres[8 * 3];
  for (std::uint32_t o = 0; o < 8; ++o) {
    centre_of(octants[o], mean, octant_centres + 3 * o);
  }

  // Second split: each octant into 8 cells relative to its centre; an empty
  // cell is centred on its octant's centre.
  ColourSum cells[64] = {};
  for (const std::uint8_t* p = rgb; p != end; p += 3) {
    add_pixel(cells[cell_of(p, mean, octant_centres)], p);
  }
  std::uint8_t cell_centres[64 * 3];
  for (std::uint32_t j = 0; j < 64; ++j) {
    centre_of(cells[j], octant_centres + 3 * (j / 8), cell_centres + 3 * j);
  }

  write_cell_variants(octant_centres, cell_centres);

  // One assignment pass against the candidates as they stand, then every
  // candidate that received pixels moves to their mean.
  ColourSum entries[256] = {};
  for (const std::uint8_t* p = rgb; p != end; p += 3) {
    const std::uint32_t j = cell_of(p, mean, octant_centres);
    add_pixel(entries[4 * j + nearest_variant(p, ChartPalette + 16 * j)], p);
  }
  for (std::uint32_t i = 0; i < 256; ++i) {
    if (entries[i].count != 0) mean_of(entries[i], ChartPalette + 4 * i);
  }
}

#endif

}  // namespace swatchgrid

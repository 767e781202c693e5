// The quantised palette: the two-level mean split, one assignment pass and
// one refinement. The pixel passes (quantise_passes.inc) are written once
// over a lane type and built three times: eight pixels to a register (AVX2)
// and four (SSE4.1), chosen when the program runs, and one pixel at a time,
// used where neither is available and everywhere when
// SWATCHGRID_PORTABLE_LOOPS is defined. SWATCHGRID_NO_AVX2 leaves the
// eight-wide loops out. Every set of loops gives the same palette: all
// arithmetic is on integers and exact.
#include "swatchgrid/quantise.h"
#include "swatchgrid/detail/quantise.h"

#include <cstdint>
#include <cstring>

#include "bmpio/memory.h"
#include "bmpio/threads.h"

#if !defined(SWATCHGRID_PORTABLE_LOOPS) && defined(__GNUC__) && \
    (defined(__x86_64__) || defined(__i386__))
#define SWATCHGRID_SSE41 1
#include <immintrin.h>
#else
#define SWATCHGRID_SSE41 0
#endif

#if SWATCHGRID_SSE41 && !defined(SWATCHGRID_NO_AVX2)
#define SWATCHGRID_AVX2 1
#else
#define SWATCHGRID_AVX2 0
#endif

namespace swatchgrid {
namespace {

// Channel sums and pixel count of a set of pixels. 64 bits wide, so that no
// image the entry can load (fewer than 2^32 bytes) overflows them.
struct ColourSum {
  std::uint64_t sum[3];
  std::uint64_t count;
};

// Pixels summed in 32-bit lanes before they are added into ColourSums.
constexpr std::uint64_t kChunk = std::uint64_t{1} << 20;

// Pixels of each part that a thread takes at a time when a pass runs on
// several (a whole number of parts makes a chunk).
constexpr std::uint64_t kPartPixels = std::uint64_t{1} << 18;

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

}  // namespace

void write_cell_variants(const std::uint8_t* octant_centres, const std::uint8_t* cell_centres,
                         std::uint8_t* palette) {
  for (std::uint32_t j = 0; j < 64; ++j) {
    const std::uint8_t* k = cell_centres + 3 * j;
    const std::uint8_t* p = octant_centres + 3 * (j / 8);
    std::uint8_t* e = palette + 16 * j;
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

namespace {

// ---- One pixel at a time ----------------------------------------------------

namespace plain {

struct Lanes {
  using V = std::int32_t;
  struct Table8 {
    std::int32_t value[8];
  };
  static constexpr std::uint64_t kWidth = 1;
  static constexpr std::uint64_t kOverread = 0;

  static V splat(std::int32_t a) { return a; }
  static void load(const std::uint8_t* p, V* x) {
    x[0] = p[0];
    x[1] = p[1];
    x[2] = p[2];
  }
  static V lane_numbers() { return 0; }
  static void store(std::uint32_t* out, V a) { *out = static_cast<std::uint32_t>(a); }
  static void store(std::int32_t* out, V a) { *out = a; }
  static V add(V a, V b) { return a + b; }
  static V sub(V a, V b) { return a - b; }
  static V multiply(V a, V b) { return a * b; }
  static V min(V a, V b) { return a < b ? a : b; }
  // All ones when a > b, else 0.
  static V greater(V a, V b) { return -static_cast<V>(a > b); }
  static V bit_and(V a, V b) { return a & b; }
  static V bit_or(V a, V b) { return a | b; }
  // a where the mask is set, b elsewhere.
  static V select(V mask, V a, V b) { return (mask & a) | (~mask & b); }
  template <int k>
  static V shift_left(V a) { return a << k; }
  template <int k>
  static V shift_right(V a) { return static_cast<V>(static_cast<std::uint32_t>(a) >> k); }
  static Table8 table8(const std::int32_t* v) {
    Table8 t;
    std::memcpy(t.value, v, sizeof t.value);
    return t;
  }
  static V lookup8(const Table8& t, V i) { return t.value[i]; }
  // Entry 8 o + s of a table of 64.
  static V lookup64(const std::int32_t* t, V o, V s) { return t[8 * o + s]; }
  // The pixels of a block, ready to be added to lane sums: here the one
  // pixel's channels.
  struct Pixels {
    V x[3];
  };
  static Pixels pixel_sums(const V* x) { return {{x[0], x[1], x[2]}}; }
  // Adds (c0, c1, c2, 1) of pixel k to the four lanes at sum.
  static void add_sums(std::uint32_t* sum, const Pixels& pixels, std::uint64_t) {
    sum[0] += static_cast<std::uint32_t>(pixels.x[0]);
    sum[1] += static_cast<std::uint32_t>(pixels.x[1]);
    sum[2] += static_cast<std::uint32_t>(pixels.x[2]);
    sum[3] += 1;
  }  // The pixels that the octant pass sums ahead of its table: none here.
  static std::uint64_t sum_octant_groups(const std::uint8_t*, std::uint64_t, const std::uint8_t*,
                                         ColourSum*) {
    return 0;
  }
};

#include "swatchgrid/quantise_passes.inc"

}  // namespace plain

// ---- Four pixels at a time (SSE4.1) ---------------------------------------

#if SWATCHGRID_SSE41
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("sse4.1"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("sse4.1")
#endif

namespace sse41 {

struct Lanes {
  using V = __m128i;
  using Table8 = __m128i;
  static constexpr std::uint64_t kWidth = 4;
  // A block's 12 bytes are read as 16.
  static constexpr std::uint64_t kOverread = 2;

  // Bytes c, c + 3, c + 6, c + 9 to the low bytes of the four lanes.
  static V channel_bytes(int c) {
    return _mm_setr_epi8(static_cast<char>(c), -1, -1, -1, static_cast<char>(c + 3), -1, -1, -1,
                         static_cast<char>(c + 6), -1, -1, -1, static_cast<char>(c + 9), -1, -1, -1);
  }
  static V splat(std::int32_t a) { return _mm_set1_epi32(a); }
  static void load(const std::uint8_t* p, V* x) {
    const V bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    x[0] = _mm_shuffle_epi8(bytes, channel_bytes(0));
    x[1] = _mm_shuffle_epi8(bytes, channel_bytes(1));
    x[2] = _mm_shuffle_epi8(bytes, channel_bytes(2));
  }
  static V lane_numbers() { return _mm_setr_epi32(0, 1, 2, 3); }
  static void store(std::int32_t* out, V a) { _mm_store_si128(reinterpret_cast<__m128i*>(out), a); }
  static void store(std::uint32_t* out, V a) { _mm_store_si128(reinterpret_cast<__m128i*>(out), a); }
  static V add(V a, V b) { return _mm_add_epi32(a, b); }
  static V sub(V a, V b) { return _mm_sub_epi32(a, b); }
  static V multiply(V a, V b) { return _mm_mullo_epi32(a, b); }
  static V min(V a, V b) { return _mm_min_epi32(a, b); }
  static V greater(V a, V b) { return _mm_cmpgt_epi32(a, b); }
  static V bit_and(V a, V b) { return _mm_and_si128(a, b); }
  static V bit_or(V a, V b) { return _mm_or_si128(a, b); }
  static V select(V mask, V a, V b) { return _mm_blendv_epi8(b, a, mask); }
  template <int k>
  static V shift_left(V a) { return _mm_slli_epi32(a, k); }
  template <int k>
  static V shift_right(V a) { return _mm_srli_epi32(a, k); }
  // Eight byte values, looked up by the low byte of each lane; the control's
  // other bytes have their top bit set and give zero.
  static Table8 table8(const std::int32_t* v) {
    alignas(16) std::uint8_t bytes[16] = {};
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(v[i]);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
  }
  static V lookup8(Table8 t, V i) {
    return _mm_shuffle_epi8(t, _mm_or_si128(i, _mm_set1_epi32(static_cast<int>(0x80808000u))));
  }
  static V lookup64(const std::int32_t* t, V o, V s) {
    alignas(16) std::int32_t at[4];
    store(at, bit_or(shift_left<3>(o), s));
    return _mm_setr_epi32(t[at[0]], t[at[1]], t[at[2]], t[at[3]]);
  }
  // The lane sums (c0, c1, c2, 1) of each pixel: the channel lanes and a
  // lane of ones, transposed.
  struct Pixels {
    __m128i p[4];
  };
  static Pixels pixel_sums(const V* x) {
    const V ones = splat(1);
    const V a = _mm_unpacklo_epi32(x[0], x[1]);
    const V b = _mm_unpackhi_epi32(x[0], x[1]);
    const V c = _mm_unpacklo_epi32(x[2], ones);
    const V d = _mm_unpackhi_epi32(x[2], ones);
    return {{_mm_unpacklo_epi64(a, c), _mm_unpackhi_epi64(a, c), _mm_unpacklo_epi64(b, d),
             _mm_unpackhi_epi64(b, d)}};
  }
  static void add_sums(std::uint32_t* sum, const Pixels& pixels, std::uint64_t k) {
    add_lanes(sum, pixels.p[k]);
  }
  static void add_lanes(std::uint32_t* sum, __m128i a) {
    __m128i* s = reinterpret_cast<__m128i*>(sum);
    _mm_store_si128(s, _mm_add_epi32(_mm_load_si128(s), a));
  }
  // The pixels that the octant pass sums ahead of its table: none here.
  static std::uint64_t sum_octant_groups(const std::uint8_t*, std::uint64_t, const std::uint8_t*,
                                         ColourSum*) {
    return 0;
  }
};

#include "swatchgrid/quantise_passes.inc"

}  // namespace sse41

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

bool detect_sse41() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse4.1");
}

const bool sse41_loops = detect_sse41();
#endif

// ---- Eight pixels at a time (AVX2) ----------------------------------------

#if SWATCHGRID_AVX2
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,popcnt")
#endif

namespace avx2 {

struct Lanes {
  using V = __m256i;
  using Table8 = __m256i;
  static constexpr std::uint64_t kWidth = 8;
  // A block's 24 bytes are read as 16 from its start and 16 from its fifth
  // pixel.
  static constexpr std::uint64_t kOverread = 2;

  static V splat(std::int32_t a) { return _mm256_set1_epi32(a); }
  // Pixels 0 to 3 in the low half, 4 to 7 in the high half; each half's
  // channel bytes go to its four lanes as in the four-wide loops.
  static void load(const std::uint8_t* p, V* x) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12));
    const V bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
    x[0] = _mm256_shuffle_epi8(bytes, _mm256_broadcastsi128_si256(sse41::Lanes::channel_bytes(0)));
    x[1] = _mm256_shuffle_epi8(bytes, _mm256_broadcastsi128_si256(sse41::Lanes::channel_bytes(1)));
    x[2] = _mm256_shuffle_epi8(bytes, _mm256_broadcastsi128_si256(sse41::Lanes::channel_bytes(2)));
  }
  static V lane_numbers() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
  static void store(std::int32_t* out, V a) { _mm256_store_si256(reinterpret_cast<__m256i*>(out), a); }
  static void store(std::uint32_t* out, V a) { _mm256_store_si256(reinterpret_cast<__m256i*>(out), a); }
  static V add(V a, V b) { return _mm256_add_epi32(a, b); }
  static V sub(V a, V b) { return _mm256_sub_epi32(a, b); }
  static V multiply(V a, V b) { return _mm256_mullo_epi32(a, b); }
  static V min(V a, V b) { return _mm256_min_epi32(a, b); }
  static V greater(V a, V b) { return _mm256_cmpgt_epi32(a, b); }
  static V bit_and(V a, V b) { return _mm256_and_si256(a, b); }
  static V bit_or(V a, V b) { return _mm256_or_si256(a, b); }
  static V select(V mask, V a, V b) { return _mm256_blendv_epi8(b, a, mask); }
  template <int k>
  static V shift_left(V a) { return _mm256_slli_epi32(a, k); }
  template <int k>
  static V shift_right(V a) { return _mm256_srli_epi32(a, k); }
  static Table8 table8(const std::int32_t* v) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v));
  }
  static V lookup8(Table8 t, V i) { return _mm256_permutevar8x32_epi32(t, i); }
  // Entry 8 o + s of a table of 64: the eight entries of each o are one
  // register, indexed by s; bits 0, 1, 2 of o then choose among them.
  static V lookup64(const std::int32_t* t, V o, V s) {
    V row[8];
    for (int r = 0; r < 8; ++r) {
      row[r] = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + 8 * r)), s);
    }
    const __m256 bit0 = _mm256_castsi256_ps(_mm256_slli_epi32(o, 31));
    const __m256 bit1 = _mm256_castsi256_ps(_mm256_slli_epi32(o, 30));
    const __m256 bit2 = _mm256_castsi256_ps(_mm256_slli_epi32(o, 29));
    V pair[4];
    for (int r = 0; r < 4; ++r) pair[r] = pick(bit0, row[2 * r + 1], row[2 * r]);
    return pick(bit2, pick(bit1, pair[3], pair[2]), pick(bit1, pair[1], pair[0]));
  }
  // a where the sign bit of the lane of mask is set, b elsewhere.
  static V pick(__m256 mask, V a, V b) {
    return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(b), _mm256_castsi256_ps(a), mask));
  }
  // As in the four-wide loops; 128-bit half h of pair k holds pixel k + 4 h.
  struct Pixels {
    __m128i p[8];
  };
  static Pixels pixel_sums(const V* x) {
    const V ones = splat(1);
    const V a = _mm256_unpacklo_epi32(x[0], x[1]);
    const V b = _mm256_unpackhi_epi32(x[0], x[1]);
    const V c = _mm256_unpacklo_epi32(x[2], ones);
    const V d = _mm256_unpackhi_epi32(x[2], ones);
    const V pair[4] = {_mm256_unpacklo_epi64(a, c), _mm256_unpackhi_epi64(a, c),
                       _mm256_unpacklo_epi64(b, d), _mm256_unpackhi_epi64(b, d)};
    Pixels pixels;
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      pixels.p[k] = _mm256_castsi256_si128(pair[k]);
      pixels.p[k + 4] = _mm256_extracti128_si256(pair[k], 1);
    }
    return pixels;
  }
  static void add_sums(std::uint32_t* sum, const Pixels& pixels, std::uint64_t k) {
    sse41::Lanes::add_lanes(sum, pixels.p[k]);
  }

  // The octant pass 32 pixels at a time, without a table: the channels of
  // four blocks packed to bytes (in the same order in every channel), then,
  // for each octant, the bytes of its pixels summed by _mm256_sad_epu8 (eight
  // bytes to a 64-bit lane, at most 8 x 255 a group) and its pixels counted
  // from the comparison's byte mask. A 64-bit lane holds two such sums in its
  // halves and is added into the ColourSums after every kOctantRun groups,
  // before a half could reach 2^32. Returns the pixels summed: whole groups,
  // while kOverread more pixels follow.
  static constexpr std::uint64_t kOctantGroup = 32;
  static constexpr std::uint64_t kOctantRun = std::uint64_t{1} << 15;
  // Byte sums of a where in_a is set, in the low halves of the 64-bit lanes,
  // and of b where in_b is set, in the high halves.
  static V sad_pair(V a, V in_a, V b, V in_b) {
    const V zero = _mm256_setzero_si256();
    return _mm256_add_epi64(_mm256_sad_epu8(_mm256_and_si256(a, in_a), zero),
                            _mm256_slli_epi64(_mm256_sad_epu8(_mm256_and_si256(b, in_b), zero), 32));
  }
  static std::uint64_t bytes_in(V in) {
    return static_cast<unsigned>(__builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(in))));
  }
  // 2^bit where byte x is above byte r, both unsigned (compared as signed
  // bytes with their top bits flipped), else 0.
  static V bit_above(V x, V r, int bit) {
    const V flip = _mm256_set1_epi8(static_cast<char>(0x80));
    return _mm256_and_si256(_mm256_cmpgt_epi8(_mm256_xor_si256(x, flip), r),
                            _mm256_set1_epi8(static_cast<char>(1 << bit)));
  }
  static std::uint64_t sum_octant_groups(const std::uint8_t* p, std::uint64_t n, const std::uint8_t* mean,
                                         ColourSum* sums) {
    V reference[3];
    for (int c = 0; c < 3; ++c) reference[c] = _mm256_set1_epi8(static_cast<char>(mean[c] ^ 0x80));
    std::uint64_t done = 0;
    while (done + kOctantGroup + kOverread <= n) {
      // Channels 0 and 1 of octant o in low[o]; channel 2 of octants 2 h and
      // 2 h + 1 in high[h]; the count of octant o in count[o].
      V low[8];
      V high[4];
      std::uint64_t count[8] = {};
      for (V& l : low) l = _mm256_setzero_si256();
      for (V& h : high) h = _mm256_setzero_si256();
      for (std::uint64_t g = 0; g < kOctantRun && done + kOctantGroup + kOverread <= n; ++g) {
        V x[4][3];
        for (int b = 0; b < 4; ++b) load(p + 24 * b, x[b]);
        V w[3];
        for (int c = 0; c < 3; ++c) {
          w[c] = _mm256_packus_epi16(_mm256_packus_epi32(x[0][c], x[1][c]),
                                     _mm256_packus_epi32(x[2][c], x[3][c]));
        }
        const V octant = _mm256_or_si256(_mm256_or_si256(bit_above(w[0], reference[0], 0),
                                                         bit_above(w[1], reference[1], 1)),
                                         bit_above(w[2], reference[2], 2));
#pragma GCC unroll 4
        for (int h = 0; h < 4; ++h) {
          const V in0 = _mm256_cmpeq_epi8(octant, _mm256_set1_epi8(static_cast<char>(2 * h)));
          const V in1 = _mm256_cmpeq_epi8(octant, _mm256_set1_epi8(static_cast<char>(2 * h + 1)));
          count[2 * h] += bytes_in(in0);
          count[2 * h + 1] += bytes_in(in1);
          low[2 * h] = _mm256_add_epi64(low[2 * h], sad_pair(w[0], in0, w[1], in0));
          low[2 * h + 1] = _mm256_add_epi64(low[2 * h + 1], sad_pair(w[0], in1, w[1], in1));
          high[h] = _mm256_add_epi64(high[h], sad_pair(w[2], in0, w[2], in1));
        }
        done += kOctantGroup;
        p += 3 * kOctantGroup;
      }
      for (int o = 0; o < 8; ++o) {
        alignas(32) std::uint64_t lanes[2][4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[0]), low[o]);
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[1]), high[o / 2]);
        for (int k = 0; k < 4; ++k) {
          sums[o].sum[0] += lanes[0][k] & 0xFFFFFFFFu;
          sums[o].sum[1] += lanes[0][k] >> 32;
          sums[o].sum[2] += o % 2 == 0 ? lanes[1][k] & 0xFFFFFFFFu : lanes[1][k] >> 32;
        }
        sums[o].count += count[o];
      }
    }
    return done;
  }
};

#include "swatchgrid/quantise_passes.inc"

}  // namespace avx2

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

bool detect_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}

const bool avx2_loops = detect_avx2();
#endif

}  // namespace

void build_quantised_palette(const std::uint8_t* rgb, std::uint32_t height, std::uint32_t width,
                             std::uint8_t* palette, const bmpio::Threads& threads) {
  const std::uint64_t n = static_cast<std::uint64_t>(height) * width;
  // Threads are started once for the four passes.
  const bmpio::CallThreads call = bmpio::call_threads(threads);
#if SWATCHGRID_AVX2
  if (avx2_loops) return avx2::build_palette(rgb, n, palette, call.threads);
#endif
#if SWATCHGRID_SSE41
  if (sse41_loops) return sse41::build_palette(rgb, n, palette, call.threads);
#endif
  plain::build_palette(rgb, n, palette, call.threads);
}

int quantise_lane_count() {
#if SWATCHGRID_AVX2
  if (avx2_loops) return 8;
#endif
#if SWATCHGRID_SSE41
  if (sse41_loops) return 4;
#endif
  return 1;
}

}  // namespace swatchgrid

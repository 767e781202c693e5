// The forward two-dimensional FFT: a bit-reversal permutation of the whole
// canvas, then radix-2 decimation-in-time transforms along every column and
// then along every row.
//
// Every output sample is defined bit for bit by the butterfly rules below, so
// the code may choose where intermediate results live and in which order the
// butterflies of one stage run, but never the order of the float operations
// inside one output:
//   stage 1:   out[2j]   = in[2j] + in[2j+1]
//              out[2j+1] = in[2j] - in[2j+1]
//   stage 2:   out[j]   = in[j] + in[j+2]        out[j+2] = in[j] - in[j+2]
//              out[j+1] = (in[j+1].re + in[j+3].im, in[j+1].im - in[j+3].re)
//              out[j+3] = (in[j+1].re - in[j+3].im, in[j+1].im + in[j+3].re)
//   stage s:   out[k] = in[k & ~m] + twiddles[(k * b) mod n] * in[k | m]
//              (m = 2^(s-1), b = n >> s; the product t * x is formed as
//              (t.re x.re - t.im x.im, t.re x.im + t.im x.re) and then added)
// The factor table covers the whole circle and is read for both halves of a
// butterfly: its upper half is not exactly the negated lower half, so the
// two products of a butterfly are formed separately.
//
// Each butterfly is written once, as a template on its lane type: a value of
// the lane type holds one, two, four or eight samples, and its add, sub,
// add_product, add_minus_i and sub_minus_i perform in every lane exactly the
// scalar operations of the rules, in the same order. The plain, four-wide
// (SSE2) and eight-wide (AVX) loops are instantiations of the same text.
//
// How the work is laid out (none of it changes a bit of the result):
// - The permutation copies the canvas row by row into `spectrum`.
// - A canvas far larger than the caches is written around them, whole
//   cache lines at a time, by the permutation and by the column blocks
//   below: those lines would leave the caches before they are read again.
// - Columns: their transforms run in lockstep on strips of 32 adjacent
//   columns (four cache lines of every row), so that a butterfly of rows j
//   and j + m is a pair of contiguous row segments with one factor. A canvas
//   row is a power of two samples long, which maps all rows of a strip onto
//   the same few cache sets; so blocks of n/16 rows of a strip are copied
//   into the height plan's two working vectors (2 n samples, back to back)
//   and run there through the first L - 4 stages, which combine rows within
//   such a block only (narrower canvases: fewer columns per strip, fewer
//   stages left; a block always takes stages 1 and 2).
// - The last four column stages combine rows j + k n/16, k = 0..15; they
//   run on these sixteen whole rows, two stages per sweep, and the rows are
//   then finished at once by their row transforms while they are in cache.
// - Rows run in place, three stages per sweep where three or more are left
//   (but not four), then two, with their factors copied once per transform
//   into the width plan's working vectors in the order the wide loops read
//   them. The eight-wide (AVX) loops run stages 1 to 3 of a row in
//   registers, eight samples at a time, and then the later stages from
//   stage 4. (The column pass keeps to two stages per sweep: there the
//   fourteen shared factors of a three-stage sweep do not stay in
//   registers, and three at a time measured slower.) Between its first and last sweep a row is kept in the
//   order its lanes hold it (real parts, then imaginary parts, of every
//   block of four or eight samples), so only those two sweeps shuffle.
#include "specplot/fft2d.h"
#include "specplot/detail/fft2d.h"
#include "specplot/float_eval.h"

#include "bmpio/memory.h"
#include "bmpio/threads.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// The four-wide loops use SSE2, which every x86-64 processor has; elsewhere,
// or with SPECPLOT_PORTABLE_LOOPS defined, the plain loops do all the work
// (they also finish the few samples a wider loop leaves).
#if defined(__SSE2__) && !defined(SPECPLOT_PORTABLE_LOOPS)
#define SPECPLOT_SSE2 1
#include <emmintrin.h>
#else
#define SPECPLOT_SSE2 0
#endif

// Eight-wide loops for processors with AVX, chosen when the program runs:
// only the functions marked SPECPLOT_AVX_CODE are compiled for AVX (and
// never with fused multiply-add, which would round each product and sum
// once instead of twice). SPECPLOT_NO_AVX leaves them out, so that the
// four-wide loops do the work everywhere.
#if SPECPLOT_SSE2 && !defined(SPECPLOT_NO_AVX) && defined(__GNUC__) && \
    (defined(__x86_64__) || defined(__i386__))
#define SPECPLOT_AVX 1
#include <immintrin.h>
#define SPECPLOT_AVX_CODE __attribute__((target("avx")))
#else
#define SPECPLOT_AVX 0
#endif

// The kernel templates are always inlined into their caller, so that an
// instantiation for AVX lanes is compiled inside an AVX function and the
// others never see an AVX instruction.
#if defined(__GNUC__)
#define SPECPLOT_KERNEL [[gnu::always_inline]] inline
#else
#define SPECPLOT_KERNEL inline
#endif

namespace specplot {

namespace {

// ---- Scalar arithmetic of one output -------------------------------------

inline CFloat add(CFloat a, CFloat b) { return {a.re + b.re, a.im + b.im}; }
inline CFloat sub(CFloat a, CFloat b) { return {a.re - b.re, a.im - b.im}; }

// a + t * x, the product formed first.
inline CFloat add_product(CFloat a, CFloat t, CFloat x) {
  const float pr = t.re * x.re - t.im * x.im;
  const float pi = t.re * x.im + t.im * x.re;
  return {a.re + pr, a.im + pi};
}

// a + (-i) x and a - (-i) x, the odd outputs of stage 2.
inline CFloat add_minus_i(CFloat a, CFloat x) { return {a.re + x.im, a.im - x.re}; }
inline CFloat sub_minus_i(CFloat a, CFloat x) { return {a.re - x.im, a.im + x.re}; }

// ---- Lane types ------------------------------------------------------------
//
// Every lane type L has L::kWidth (samples per value), L::load and L::store
// (kWidth consecutive samples), a factor type L::Factor with L::broadcast
// (one factor in every lane) or, for the split types, L::factors (one
// factor per lane from the row tables' arrays of real and imaginary parts),
// and the operations its kernels use: add_product for all, and add, sub,
// add_minus_i and sub_minus_i for the lanes of stages 1 and 2 (Plain and
// the packed types).
//
// Split types (Plain, Quad, Oct) keep real parts in one register and
// imaginary parts in another, so that each lane performs exactly the scalar
// operations. Between the stages of a row they may also be stored as they
// are held (load_blocked, store_blocked): each block of kWidth samples as
// its kWidth real parts and then its kWidth imaginary parts, in the same
// bytes, which saves the shuffles to and from the interleaved order. Packed types (Packed2, Packed4) keep samples interleaved as in
// memory; they serve butterflies whose lanes all share one factor, and form
// a product with it as below (PackedFactor2), again with the scalar bits.

// One sample.
struct Plain {
  using Factor = CFloat;
  static constexpr std::uint32_t kWidth = 1;
  CFloat v;
  static Plain load(const CFloat* p) { return {*p}; }
  static void store(CFloat* p, Plain x) { *p = x.v; }
  static Plain load_blocked(const CFloat* p) { return {*p}; }
  static void store_blocked(CFloat* p, Plain x) { *p = x.v; }
  static Factor broadcast(CFloat t) { return t; }
  static Factor factors(const float* re, const float* im) { return {*re, *im}; }
};

inline Plain add(Plain a, Plain b) { return {add(a.v, b.v)}; }
inline Plain sub(Plain a, Plain b) { return {sub(a.v, b.v)}; }
inline Plain add_product(Plain a, CFloat t, Plain x) { return {add_product(a.v, t, x.v)}; }
inline Plain add_minus_i(Plain a, Plain x) { return {add_minus_i(a.v, x.v)}; }
inline Plain sub_minus_i(Plain a, Plain x) { return {sub_minus_i(a.v, x.v)}; }

#if SPECPLOT_SSE2

// Four samples, split.
struct Quad {
  using Factor = Quad;
  static constexpr std::uint32_t kWidth = 4;
  __m128 re;
  __m128 im;

  static Quad load(const CFloat* p) {
    const float* f = reinterpret_cast<const float*>(p);
    const __m128 lo = _mm_loadu_ps(f);      // re0 im0 re1 im1
    const __m128 hi = _mm_loadu_ps(f + 4);  // re2 im2 re3 im3
    return {_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)),
            _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1))};
  }
  static void store(CFloat* p, Quad v) {
    float* f = reinterpret_cast<float*>(p);
    _mm_storeu_ps(f, _mm_unpacklo_ps(v.re, v.im));
    _mm_storeu_ps(f + 4, _mm_unpackhi_ps(v.re, v.im));
  }
  static Quad load_blocked(const CFloat* p) {
    const float* f = reinterpret_cast<const float*>(p);
    return {_mm_loadu_ps(f), _mm_loadu_ps(f + 4)};
  }
  static void store_blocked(CFloat* p, Quad v) {
    float* f = reinterpret_cast<float*>(p);
    _mm_storeu_ps(f, v.re);
    _mm_storeu_ps(f + 4, v.im);
  }
  static Factor broadcast(CFloat t) { return {_mm_set1_ps(t.re), _mm_set1_ps(t.im)}; }
  static Factor factors(const float* re, const float* im) {
    return {_mm_loadu_ps(re), _mm_loadu_ps(im)};
  }
};

inline Quad add_product(Quad a, Quad t, Quad x) {
  const __m128 pr = _mm_sub_ps(_mm_mul_ps(t.re, x.re), _mm_mul_ps(t.im, x.im));
  const __m128 pi = _mm_add_ps(_mm_mul_ps(t.re, x.im), _mm_mul_ps(t.im, x.re));
  return {_mm_add_ps(a.re, pr), _mm_add_ps(a.im, pi)};
}

// One factor t for interleaved samples: re holds t.re in every lane and im
// holds (-t.im, t.im) for every sample, so that re * x + im * swap(x) is
// (t.re x.re - t.im x.im, t.re x.im + t.im x.re). Adding the negated
// product t.im x.im is the subtraction itself in IEEE arithmetic, so every
// lane gets the bits of the scalar rule. Likewise a - b is a + (-b), the
// sign bit of b flipped, which the packed stage-2 operations use.
struct PackedFactor2 {
  __m128 re;
  __m128 im;
};

// Two samples, interleaved.
struct Packed2 {
  using Factor = PackedFactor2;
  static constexpr std::uint32_t kWidth = 2;
  __m128 v;
  static Packed2 load(const CFloat* p) { return {_mm_loadu_ps(reinterpret_cast<const float*>(p))}; }
  static void store(CFloat* p, Packed2 x) { _mm_storeu_ps(reinterpret_cast<float*>(p), x.v); }
  // t.im in every lane, its sign bit flipped in the even (real) lanes.
  static Factor broadcast(CFloat t) {
    const __m128 negate_even = _mm_castsi128_ps(_mm_set_epi32(0, INT32_MIN, 0, INT32_MIN));
    return {_mm_set1_ps(t.re), _mm_xor_ps(_mm_set1_ps(t.im), negate_even)};
  }
};

// (re0 im0 re1 im1) -> (im0 re0 im1 re1).
inline __m128 swap_parts(__m128 x) { return _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 0, 1)); }

inline Packed2 add(Packed2 a, Packed2 b) { return {_mm_add_ps(a.v, b.v)}; }
inline Packed2 sub(Packed2 a, Packed2 b) { return {_mm_sub_ps(a.v, b.v)}; }
inline Packed2 add_product(Packed2 a, Packed2::Factor t, Packed2 x) {
  return {_mm_add_ps(a.v, _mm_add_ps(_mm_mul_ps(t.re, x.v), _mm_mul_ps(t.im, swap_parts(x.v))))};
}
// (a.re + x.im, a.im + (-x.re)) and (a.re + (-x.im), a.im + x.re).
inline Packed2 add_minus_i(Packed2 a, Packed2 x) {
  return {_mm_add_ps(a.v, _mm_xor_ps(swap_parts(x.v), _mm_set_ps(-0.0f, 0.0f, -0.0f, 0.0f)))};
}
inline Packed2 sub_minus_i(Packed2 a, Packed2 x) {
  return {_mm_add_ps(a.v, _mm_xor_ps(swap_parts(x.v), _mm_set_ps(0.0f, -0.0f, 0.0f, -0.0f)))};
}

#endif

#if SPECPLOT_AVX

// Whether the processor and its operating system run AVX code, asked once
// at start-up (the feature table must be filled in first at that point).
bool detect_avx() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx");
}

const bool avx_loops = detect_avx();

// Eight samples, split, both registers in sample order.
struct Oct {
  using Factor = Oct;
  static constexpr std::uint32_t kWidth = 8;
  __m256 re;
  __m256 im;

  SPECPLOT_AVX_CODE static Oct load(const CFloat* p) {
    const float* f = reinterpret_cast<const float*>(p);
    // Samples 0 1 | 4 5 and 2 3 | 6 7, so that the in-lane shuffles give
    // parts 0 1 2 3 | 4 5 6 7.
    const __m256 a =
        _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(f)), _mm_loadu_ps(f + 8), 1);
    const __m256 b =
        _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(f + 4)), _mm_loadu_ps(f + 12), 1);
    return {_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)),
            _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))};
  }
  SPECPLOT_AVX_CODE static void store(CFloat* p, Oct v) {
    float* f = reinterpret_cast<float*>(p);
    const __m256 a = _mm256_unpacklo_ps(v.re, v.im);  // samples 0 1 | 4 5
    const __m256 b = _mm256_unpackhi_ps(v.re, v.im);  // samples 2 3 | 6 7
    _mm256_storeu_ps(f, _mm256_permute2f128_ps(a, b, 0x20));
    _mm256_storeu_ps(f + 8, _mm256_permute2f128_ps(a, b, 0x31));
  }
  SPECPLOT_AVX_CODE static Oct load_blocked(const CFloat* p) {
    const float* f = reinterpret_cast<const float*>(p);
    return {_mm256_loadu_ps(f), _mm256_loadu_ps(f + 8)};
  }
  SPECPLOT_AVX_CODE static void store_blocked(CFloat* p, Oct v) {
    float* f = reinterpret_cast<float*>(p);
    _mm256_storeu_ps(f, v.re);
    _mm256_storeu_ps(f + 8, v.im);
  }
  SPECPLOT_AVX_CODE static Factor factors(const float* re, const float* im) {
    return {_mm256_loadu_ps(re), _mm256_loadu_ps(im)};
  }
};

SPECPLOT_AVX_CODE inline Oct add_product(Oct a, Oct t, Oct x) {
  const __m256 pr = _mm256_sub_ps(_mm256_mul_ps(t.re, x.re), _mm256_mul_ps(t.im, x.im));
  const __m256 pi = _mm256_add_ps(_mm256_mul_ps(t.re, x.im), _mm256_mul_ps(t.im, x.re));
  return {_mm256_add_ps(a.re, pr), _mm256_add_ps(a.im, pi)};
}

// Four samples, interleaved, with their factor as PackedFactor2.
struct PackedFactor4 {
  __m256 re;
  __m256 im;
};

struct Packed4 {
  using Factor = PackedFactor4;
  static constexpr std::uint32_t kWidth = 4;
  __m256 v;
  SPECPLOT_AVX_CODE static Packed4 load(const CFloat* p) {
    return {_mm256_loadu_ps(reinterpret_cast<const float*>(p))};
  }
  SPECPLOT_AVX_CODE static void store(CFloat* p, Packed4 x) {
    _mm256_storeu_ps(reinterpret_cast<float*>(p), x.v);
  }
  SPECPLOT_AVX_CODE static Factor broadcast(CFloat t) {
    const __m256 negate_even = _mm256_castsi256_ps(
        _mm256_set_epi32(0, INT32_MIN, 0, INT32_MIN, 0, INT32_MIN, 0, INT32_MIN));
    return {_mm256_set1_ps(t.re), _mm256_xor_ps(_mm256_set1_ps(t.im), negate_even)};
  }
};

SPECPLOT_AVX_CODE inline __m256 swap_parts(__m256 x) {
  return _mm256_permute_ps(x, _MM_SHUFFLE(2, 3, 0, 1));
}

SPECPLOT_AVX_CODE inline Packed4 add(Packed4 a, Packed4 b) { return {_mm256_add_ps(a.v, b.v)}; }
SPECPLOT_AVX_CODE inline Packed4 sub(Packed4 a, Packed4 b) { return {_mm256_sub_ps(a.v, b.v)}; }
SPECPLOT_AVX_CODE inline Packed4 add_product(Packed4 a, Packed4::Factor t, Packed4 x) {
  return {_mm256_add_ps(
      a.v, _mm256_add_ps(_mm256_mul_ps(t.re, x.v), _mm256_mul_ps(t.im, swap_parts(x.v))))};
}
SPECPLOT_AVX_CODE inline Packed4 add_minus_i(Packed4 a, Packed4 x) {
  const __m256 negate_odd = _mm256_set_ps(-0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f);
  return {_mm256_add_ps(a.v, _mm256_xor_ps(swap_parts(x.v), negate_odd))};
}
// (a.re - x.im, a.im + x.re): subtract in even lanes, add in odd ones.
SPECPLOT_AVX_CODE inline Packed4 sub_minus_i(Packed4 a, Packed4 x) {
  return {_mm256_addsub_ps(a.v, swap_parts(x.v))};
}

#endif

// ---- The butterflies, once for every lane type ---------------------------
//
// Each works in place on L::kWidth samples at each of its pointers, reading
// them in the order In and writing them in the order Out.

struct Interleaved {
  template <typename L>
  SPECPLOT_KERNEL static L load(const CFloat* p) {
    return L::load(p);
  }
  template <typename L>
  SPECPLOT_KERNEL static void store(CFloat* p, const L& v) {
    L::store(p, v);
  }
};

struct Blocked {
  template <typename L>
  SPECPLOT_KERNEL static L load(const CFloat* p) {
    return L::load_blocked(p);
  }
  template <typename L>
  SPECPLOT_KERNEL static void store(CFloat* p, const L& v) {
    L::store_blocked(p, v);
  }
};

// Stage 1 on two rows (or any two vectors one stage apart).
template <typename L>
SPECPLOT_KERNEL void butterfly_stage1(CFloat* p0, CFloat* p1) {
  const L a = L::load(p0);
  const L b = L::load(p1);
  L::store(p0, add(a, b));
  L::store(p1, sub(a, b));
}

// Stages 1 and 2 on four vectors, consecutive within their group.
template <typename L>
SPECPLOT_KERNEL void butterfly_stages12(CFloat* p0, CFloat* p1, CFloat* p2, CFloat* p3) {
  const L x0 = L::load(p0);
  const L x1 = L::load(p1);
  const L x2 = L::load(p2);
  const L x3 = L::load(p3);
  const L u0 = add(x0, x1);
  const L u1 = sub(x0, x1);
  const L u2 = add(x2, x3);
  const L u3 = sub(x2, x3);
  L::store(p0, add(u0, u2));
  L::store(p1, add_minus_i(u1, u3));
  L::store(p2, sub(u0, u2));
  L::store(p3, sub_minus_i(u1, u3));
}

// One general stage: lo = lo + t_lo * hi, hi = lo + t_hi * hi.
template <typename L, typename In = Interleaved, typename Out = Interleaved>
SPECPLOT_KERNEL void butterfly(CFloat* lo, CFloat* hi, const typename L::Factor& t_lo,
                               const typename L::Factor& t_hi) {
  const L a = In::template load<L>(lo);
  const L x = In::template load<L>(hi);
  Out::store(lo, add_product(a, t_lo, x));
  Out::store(hi, add_product(a, t_hi, x));
}

// Stages s and s + 1 together on p0, p1, p2, p3 (m = 2^(s-1) apart, p0 at
// offset j of its group of 4m): stage s pairs p0 with p1 and p2 with p3,
// both at offset j (factors a_lo, a_hi); stage s + 1 then pairs p0 with p2
// at offset j (factors b_lo, b_hi) and p1 with p3 at offset j + m (factors
// c_lo, c_hi).
template <typename L, typename In = Interleaved, typename Out = Interleaved>
SPECPLOT_KERNEL void butterfly_radix4(CFloat* p0, CFloat* p1, CFloat* p2, CFloat* p3,
                                      const typename L::Factor& a_lo,
                                      const typename L::Factor& a_hi,
                                      const typename L::Factor& b_lo,
                                      const typename L::Factor& b_hi,
                                      const typename L::Factor& c_lo,
                                      const typename L::Factor& c_hi) {
  const L x0 = In::template load<L>(p0);
  const L x1 = In::template load<L>(p1);
  const L x2 = In::template load<L>(p2);
  const L x3 = In::template load<L>(p3);
  const L u0 = add_product(x0, a_lo, x1);
  const L u1 = add_product(x0, a_hi, x1);
  const L u2 = add_product(x2, a_lo, x3);
  const L u3 = add_product(x2, a_hi, x3);
  Out::store(p0, add_product(u0, b_lo, u2));
  Out::store(p2, add_product(u0, b_hi, u2));
  Out::store(p1, add_product(u1, c_lo, u3));
  Out::store(p3, add_product(u1, c_hi, u3));
}

// Stages s, s + 1 and s + 2 together on p[0] to p[7] (m = 2^(s-1) apart, p[0]
// at offset j of its group of 8m): each output goes through exactly the
// three butterflies of the rules, in their order. factor.get<k>() gives the
// factors in this order: k = 0, 1: stage s at offset j (lower, upper);
// k = 2 + 2 q, 3 + 2 q: stage s + 1 at offset j + q m (q < 2); k = 6 + 2 q,
// 7 + 2 q: stage s + 2 at offset j + q m (q < 4).
template <typename L, typename In, typename Out, typename FactorOf>
SPECPLOT_KERNEL void butterfly_radix8(CFloat* const p[8], const FactorOf& factor) {
  const L x0 = In::template load<L>(p[0]);
  const L x1 = In::template load<L>(p[1]);
  const L x2 = In::template load<L>(p[2]);
  const L x3 = In::template load<L>(p[3]);
  const L x4 = In::template load<L>(p[4]);
  const L x5 = In::template load<L>(p[5]);
  const L x6 = In::template load<L>(p[6]);
  const L x7 = In::template load<L>(p[7]);
  const L u0 = add_product(x0, factor.template get<0>(), x1);
  const L u1 = add_product(x0, factor.template get<1>(), x1);
  const L u2 = add_product(x2, factor.template get<0>(), x3);
  const L u3 = add_product(x2, factor.template get<1>(), x3);
  const L u4 = add_product(x4, factor.template get<0>(), x5);
  const L u5 = add_product(x4, factor.template get<1>(), x5);
  const L u6 = add_product(x6, factor.template get<0>(), x7);
  const L u7 = add_product(x6, factor.template get<1>(), x7);
  const L v0 = add_product(u0, factor.template get<2>(), u2);
  const L v2 = add_product(u0, factor.template get<3>(), u2);
  const L v1 = add_product(u1, factor.template get<4>(), u3);
  const L v3 = add_product(u1, factor.template get<5>(), u3);
  const L v4 = add_product(u4, factor.template get<2>(), u6);
  const L v6 = add_product(u4, factor.template get<3>(), u6);
  const L v5 = add_product(u5, factor.template get<4>(), u7);
  const L v7 = add_product(u5, factor.template get<5>(), u7);
  Out::store(p[0], add_product(v0, factor.template get<6>(), v4));
  Out::store(p[4], add_product(v0, factor.template get<7>(), v4));
  Out::store(p[1], add_product(v1, factor.template get<8>(), v5));
  Out::store(p[5], add_product(v1, factor.template get<9>(), v5));
  Out::store(p[2], add_product(v2, factor.template get<10>(), v6));
  Out::store(p[6], add_product(v2, factor.template get<11>(), v6));
  Out::store(p[3], add_product(v3, factor.template get<12>(), v7));
  Out::store(p[7], add_product(v3, factor.template get<13>(), v7));
}

// ---- Choosing the widest loops -------------------------------------------
//
// A kernel is a struct whose run<L>(...) does its whole job with lanes L.
// Column kernels work on `count` adjacent columns, a power of two, and take
// the widest packed lanes that divide it; row kernels work on groups of m
// consecutive offsets and take the widest split lanes that divide m. The
// AVX instantiations are made inside AVX functions.

#if SPECPLOT_AVX
template <typename Kernel, typename... Args>
SPECPLOT_AVX_CODE void run_packed_avx(const Args&... args) {
  Kernel::template run<Packed4>(args...);
}

template <typename Kernel, typename... Args>
SPECPLOT_AVX_CODE void run_split_avx(const Args&... args) {
  Kernel::template run<Oct>(args...);
}
#endif

template <typename Kernel, typename... Args>
void run_columns(std::uint32_t count, const Args&... args) {
#if SPECPLOT_AVX
  if (avx_loops && count % Packed4::kWidth == 0) {
    run_packed_avx<Kernel>(args...);
    return;
  }
#endif
#if SPECPLOT_SSE2
  if (count % Packed2::kWidth == 0) {
    Kernel::template run<Packed2>(args...);
    return;
  }
#endif
  (void)count;
  Kernel::template run<Plain>(args...);
}

template <typename Kernel, typename... Args>
void run_row(std::uint32_t m, const Args&... args) {
#if SPECPLOT_AVX
  if (avx_loops && m % Oct::kWidth == 0) {
    run_split_avx<Kernel>(args...);
    return;
  }
#endif
#if SPECPLOT_SSE2
  if (m % Quad::kWidth == 0) {
    Kernel::template run<Quad>(args...);
    return;
  }
#endif
  (void)m;
  Kernel::template run<Plain>(args...);
}

// ---- Butterflies on row segments (the column pass) -----------------------
//
// Each works on `count` adjacent samples of two or four rows, in place.

template <typename L>
SPECPLOT_KERNEL void stage1_columns(std::uint32_t count, CFloat* r0, CFloat* r1) {
  for (std::uint32_t x = 0; x < count; x += L::kWidth) butterfly_stage1<L>(r0 + x, r1 + x);
}

template <typename L>
SPECPLOT_KERNEL void stages12_columns(std::uint32_t count, CFloat* r0, CFloat* r1, CFloat* r2,
                                      CFloat* r3) {
  for (std::uint32_t x = 0; x < count; x += L::kWidth) {
    butterfly_stages12<L>(r0 + x, r1 + x, r2 + x, r3 + x);
  }
}

template <typename L>
SPECPLOT_KERNEL void butterfly_columns(std::uint32_t count, CFloat* lo, CFloat* hi, CFloat t_lo,
                                       CFloat t_hi) {
  const typename L::Factor f_lo = L::broadcast(t_lo);
  const typename L::Factor f_hi = L::broadcast(t_hi);
  for (std::uint32_t x = 0; x < count; x += L::kWidth) butterfly<L>(lo + x, hi + x, f_lo, f_hi);
}

// The six factors of butterfly_radix4 for a butterfly whose lanes share them.
struct Radix4Factors {
  CFloat a_lo, a_hi, b_lo, b_hi, c_lo, c_hi;
};

template <typename L>
SPECPLOT_KERNEL void radix4_columns(std::uint32_t count, CFloat* r0, CFloat* r1, CFloat* r2,
                                    CFloat* r3, const Radix4Factors& f) {
  const typename L::Factor a_lo = L::broadcast(f.a_lo);
  const typename L::Factor a_hi = L::broadcast(f.a_hi);
  const typename L::Factor b_lo = L::broadcast(f.b_lo);
  const typename L::Factor b_hi = L::broadcast(f.b_hi);
  const typename L::Factor c_lo = L::broadcast(f.c_lo);
  const typename L::Factor c_hi = L::broadcast(f.c_hi);
  for (std::uint32_t x = 0; x < count; x += L::kWidth) {
    butterfly_radix4<L>(r0 + x, r1 + x, r2 + x, r3 + x, a_lo, a_hi, b_lo, b_hi, c_lo, c_hi);
  }
}

// Columns per strip: four cache lines of every row. Wider strips make the
// copies into and out of a block read and write longer runs of each row, at
// the cost of more column stages left for the whole rows (up to four).
constexpr std::uint32_t kStripWidth = 32;

// Rows of a strip lie a whole canvas row apart, too far for the hardware to
// guess the next one; the copies into and out of a block ask for the row
// kRowsAhead ahead.
constexpr std::uint32_t kRowsAhead = 8;

inline void prefetch(const CFloat* p) {
#if SPECPLOT_SSE2
  _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0);
#else
  (void)p;
#endif
}

// A short copy of count samples (a library copy of a few dozen bytes costs
// more in setting up than in moving them).
void copy_segment(const CFloat* from, CFloat* to, std::uint32_t count) {
  std::size_t x = 0;
  const std::size_t n = count;
#if SPECPLOT_SSE2
  const float* f = reinterpret_cast<const float*>(from);
  float* t = reinterpret_cast<float*>(to);
  for (; x + 2 <= n; x += 2) _mm_storeu_ps(t + 2 * x, _mm_loadu_ps(f + 2 * x));
#endif
  for (; x < n; ++x) to[x] = from[x];
}

// One strip segment (whole cache lines) from `from` to `to`, written around
// the caches.
constexpr std::size_t kLineBytes = 64;
static_assert(kStripWidth * sizeof(CFloat) % kLineBytes == 0, "a strip segment is whole lines");
#if SPECPLOT_SSE2
constexpr bool kStreamLines = true;
void stream_segment(const CFloat* from, CFloat* to) {
  const float* f = reinterpret_cast<const float*>(from);
  float* t = reinterpret_cast<float*>(to);
  for (std::uint32_t k = 0; k < 2 * kStripWidth; k += 4) _mm_stream_ps(t + k, _mm_loadu_ps(f + k));
}
// Makes the streamed lines visible in order with every later store.
void end_streaming() { _mm_sfence(); }
#else
constexpr bool kStreamLines = false;
void stream_segment(const CFloat* from, CFloat* to) {
  std::memcpy(to, from, kStripWidth * sizeof(CFloat));
}
void end_streaming() {}
#endif

// Stores that go around the caches pay only where the canvas is far larger
// than they are (and the lines were going to leave them anyway), and need
// whole lines.
// The least work, in samples, that a thread takes at a time from the
// permutation and the late stages with their rows.
constexpr std::size_t kPartSamples = std::size_t{1} << 15;

constexpr std::size_t kStreamMinimumBytes = std::size_t{64} << 20;
bool streams_past_caches(const CFloat* canvas, std::size_t samples) {
  return kStreamLines && samples * sizeof(CFloat) >= kStreamMinimumBytes &&
         reinterpret_cast<std::uintptr_t>(canvas) % kLineBytes == 0;
}

// Stages first to last of the column transforms of `count` adjacent
// columns, over `rows` rows whose row y starts at base + y * stride and is
// row offset + y * spacing of the whole column (spacing a power of two that
// divides 2^(first-1); rows a multiple of 2^last / spacing); in place.
// Stage 1, if included (spacing 1), runs with stage 2 when last is 2 or
// more. Stage s combines only rows within groups of 2^s, so a block of
// consecutive rows can run its early stages alone, and the rows that are
// equal modulo a spacing their late ones; the factor of a butterfly depends
// only on its row's offset within its group and the full length n.
struct ColumnStages {
  template <typename L>
  SPECPLOT_KERNEL static void run(CFloat* base, std::size_t stride, std::uint32_t count,
                                  std::uint32_t rows, std::uint32_t first, std::uint32_t last,
                                  const FftPlan& plan, std::uint32_t offset,
                                  std::uint32_t spacing) {
    const std::uint32_t n = plan.length;
    std::uint32_t s = first;
    if (s > last) return;
    if (s == 1 && last == 1) {
      for (std::uint32_t y = 0; y < rows; y += 2) {
        CFloat* r0 = base + y * stride;
        stage1_columns<L>(count, r0, r0 + stride);
      }
      return;
    }
    if (s == 1) {
      for (std::uint32_t y = 0; y < rows; y += 4) {
        CFloat* r0 = base + y * stride;
        stages12_columns<L>(count, r0, r0 + stride, r0 + 2 * stride, r0 + 3 * stride);
      }
      s = 3;
    }
    const CFloat* twiddles = plan.twiddles;
    const std::uint32_t half = n >> 1;
    for (; s + 1 <= last; s += 2) {  // two stages per sweep
      const std::uint32_t m = std::uint32_t{1} << (s - 1);
      const std::uint32_t my = m / spacing;  // m in rows of this call
      const std::uint32_t b = n >> s;        // stage s + 1 has b / 2
      for (std::uint32_t group = 0; group < rows; group += 4 * my) {
        for (std::uint32_t i = 0; i < my; ++i) {
          const std::size_t o = offset + std::size_t{i} * spacing;  // within the group
          const std::size_t ta = o * b;
          const std::size_t tb = o * (b >> 1);
          const std::size_t tc = (o + m) * (b >> 1);
          const Radix4Factors f = {twiddles[ta], twiddles[ta + half], twiddles[tb],
                                   twiddles[tb + half],  twiddles[tc], twiddles[tc + half]};
          CFloat* r0 = base + (group + i) * stride;
          radix4_columns<L>(count, r0, r0 + my * stride, r0 + 2 * my * stride,
                            r0 + 3 * my * stride, f);
        }
      }
    }
    if (s == last) {
      const std::uint32_t m = std::uint32_t{1} << (s - 1);
      const std::uint32_t my = m / spacing;
      const std::uint32_t b = n >> s;
      for (std::uint32_t group = 0; group < rows; group += 2 * my) {
        for (std::uint32_t i = 0; i < my; ++i) {
          const std::size_t t = (offset + std::size_t{i} * spacing) * b;  // below n / 2
          CFloat* lo = base + (group + i) * stride;
          butterfly_columns<L>(count, lo, lo + my * stride, twiddles[t], twiddles[t + half]);
        }
      }
    }
  }
};

void column_stages(CFloat* base, std::size_t stride, std::uint32_t count, std::uint32_t rows,
                   std::uint32_t first, std::uint32_t last, const FftPlan& plan,
                   std::uint32_t offset = 0, std::uint32_t spacing = 1) {
  run_columns<ColumnStages>(count, base, stride, count, rows, first, last, plan, offset,
                            spacing);
}

// ---- Stages of one contiguous vector (the row pass) ----------------------

void vector_stage1(CFloat* v) {
  const CFloat a = v[0];
  const CFloat b = v[1];
  v[0] = add(a, b);
  v[1] = sub(a, b);
}

// Stages 1 and 2 of a vector of n >= 4 samples, from in to out (which may
// be the same vector). Within a group of four, every output reads only the
// group's inputs.
void vector_stages12(const CFloat* in, CFloat* out, std::uint32_t n) {
  for (std::uint32_t j = 0; j < n; j += 4) {
    const CFloat u0 = add(in[j], in[j + 1]);
    const CFloat u1 = sub(in[j], in[j + 1]);
    const CFloat u2 = add(in[j + 2], in[j + 3]);
    const CFloat u3 = sub(in[j + 2], in[j + 3]);
    out[j] = add(u0, u2);
    out[j + 1] = add_minus_i(u1, u3);
    out[j + 2] = sub(u0, u2);
    out[j + 3] = sub_minus_i(u1, u3);
  }
}

// Factor tables of the row pass. For every stage s >= 3 of the row length
// and every offset o < m within a group: the factors of the lower and the
// upper output, twiddles[o b] and twiddles[o b + n/2], stored as four arrays
// of m floats (lower re, lower im, upper re, upper im), so that the factors
// of consecutive offsets load as one register each. Stage s's arrays
// start at float 4 (2^(s-1) - 4); all of them take 4 n - 16 floats, which
// the plan's two working vectors (2 n samples, back to back) hold. Every row
// of a transform reads the same tables, so they are copied out once.
struct StageFactors {
  const float* lo_re;
  const float* lo_im;
  const float* hi_re;
  const float* hi_im;
};

void build_row_factors(FftPlan& plan) {
  const std::uint32_t n = plan.length;
  const std::uint32_t half = n >> 1;
  float* out = reinterpret_cast<float*>(plan.scratch_a);
  for (std::uint32_t s = 3; s <= plan.log2_length; ++s) {
    const std::uint32_t m = std::uint32_t{1} << (s - 1);
    const std::uint32_t b = n >> s;
    for (std::uint32_t o = 0; o < m; ++o) {
      const std::size_t t = std::size_t{o} * b;
      out[o] = plan.twiddles[t].re;
      out[m + o] = plan.twiddles[t].im;
      out[2 * m + o] = plan.twiddles[t + half].re;
      out[3 * m + o] = plan.twiddles[t + half].im;
    }
    out += 4 * std::size_t{m};
  }
}

StageFactors stage_factors(const FftPlan& plan, std::uint32_t s) {
  const std::size_t m = std::size_t{1} << (s - 1);
  const float* base = reinterpret_cast<const float*>(plan.scratch_a) + 4 * (m - 4);
  return {base, base + m, base + 2 * m, base + 3 * m};
}

// The factors of offsets o to o + kWidth - 1, lower and upper outputs.
template <typename L>
SPECPLOT_KERNEL typename L::Factor lower_factors(const StageFactors& f, std::uint32_t o) {
  return L::factors(f.lo_re + o, f.lo_im + o);
}
template <typename L>
SPECPLOT_KERNEL typename L::Factor upper_factors(const StageFactors& f, std::uint32_t o) {
  return L::factors(f.hi_re + o, f.hi_im + o);
}

// Stages s and s + 1 of a row of n samples, in place: the butterflies of
// the column pass's radix4_columns, with consecutive offsets j per register
// instead of adjacent columns.
// A row kernel's sweep reads the row in the order `in` and leaves it in the
// order `out` (the same order throughout the row, the width of L).
struct RowLayout {
  bool in_blocked;
  bool out_blocked;
};

// Runs Sweep::sweep<L, In, Out> for the layout's pair of orders.
template <typename Sweep, typename L, typename... Args>
SPECPLOT_KERNEL void sweep_in_layout(RowLayout layout, const Args&... args) {
  if (layout.in_blocked) {
    if (layout.out_blocked) {
      Sweep::template sweep<L, Blocked, Blocked>(args...);
    } else {
      Sweep::template sweep<L, Blocked, Interleaved>(args...);
    }
  } else if (layout.out_blocked) {
    Sweep::template sweep<L, Interleaved, Blocked>(args...);
  } else {
    Sweep::template sweep<L, Interleaved, Interleaved>(args...);
  }
}

struct RowStagePair {
  template <typename L, typename In, typename Out>
  SPECPLOT_KERNEL static void sweep(CFloat* row, std::uint32_t n, std::uint32_t s,
                                    const StageFactors& fa, const StageFactors& fb) {
    const std::uint32_t m = std::uint32_t{1} << (s - 1);
    for (std::uint32_t group = 0; group < n; group += 4 * m) {
      CFloat* r0 = row + group;
      for (std::uint32_t j = 0; j < m; j += L::kWidth) {
        butterfly_radix4<L, In, Out>(r0 + j, r0 + m + j, r0 + 2 * m + j, r0 + 3 * m + j,
                                     lower_factors<L>(fa, j), upper_factors<L>(fa, j),
                                     lower_factors<L>(fb, j), upper_factors<L>(fb, j),
                                     lower_factors<L>(fb, j + m), upper_factors<L>(fb, j + m));
      }
    }
  }
  template <typename L>
  SPECPLOT_KERNEL static void run(RowLayout layout, CFloat* row, std::uint32_t n,
                                  std::uint32_t s, const StageFactors& fa,
                                  const StageFactors& fb) {
    sweep_in_layout<RowStagePair, L>(layout, row, n, s, fa, fb);
  }
};

// The factors of a three-stage butterfly on offsets j to j + kWidth - 1 of
// a row, read from the stage tables.
template <typename L>
struct RowFactors {
  const StageFactors& fa;
  const StageFactors& fb;
  const StageFactors& fc;
  std::uint32_t j;
  std::uint32_t m;
  template <int k>
  SPECPLOT_KERNEL typename L::Factor get() const {
    const StageFactors& f = k < 2 ? fa : k < 6 ? fb : fc;
    const std::uint32_t o = j + std::uint32_t{k < 2 ? 0 : k < 6 ? (k - 2) / 2 : (k - 6) / 2} * m;
    return k % 2 == 0 ? lower_factors<L>(f, o) : upper_factors<L>(f, o);
  }
};

// Stages s, s + 1 and s + 2 of a row of n samples, in place.
struct RowStageTriple {
  template <typename L, typename In, typename Out>
  SPECPLOT_KERNEL static void sweep(CFloat* row, std::uint32_t n, std::uint32_t s,
                                    const StageFactors& fa, const StageFactors& fb,
                                    const StageFactors& fc) {
    const std::uint32_t m = std::uint32_t{1} << (s - 1);
    for (std::uint32_t group = 0; group < n; group += 8 * m) {
      CFloat* r0 = row + group;
      for (std::uint32_t j = 0; j < m; j += L::kWidth) {
        CFloat* const p[8] = {r0 + j,         r0 + m + j,     r0 + 2 * m + j, r0 + 3 * m + j,
                              r0 + 4 * m + j, r0 + 5 * m + j, r0 + 6 * m + j, r0 + 7 * m + j};
        const RowFactors<L> factor = {fa, fb, fc, j, m};
        butterfly_radix8<L, In, Out>(p, factor);
      }
    }
  }
  template <typename L>
  SPECPLOT_KERNEL static void run(RowLayout layout, CFloat* row, std::uint32_t n,
                                  std::uint32_t s, const StageFactors& fa, const StageFactors& fb,
                                  const StageFactors& fc) {
    sweep_in_layout<RowStageTriple, L>(layout, row, n, s, fa, fb, fc);
  }
};

// Stage s alone, in place.
struct RowStage {
  template <typename L, typename In, typename Out>
  SPECPLOT_KERNEL static void sweep(CFloat* row, std::uint32_t n, std::uint32_t s,
                                    const StageFactors& f) {
    const std::uint32_t m = std::uint32_t{1} << (s - 1);
    for (std::uint32_t group = 0; group < n; group += 2 * m) {
      CFloat* lo = row + group;
      for (std::uint32_t j = 0; j < m; j += L::kWidth) {
        butterfly<L, In, Out>(lo + j, lo + m + j, lower_factors<L>(f, j),
                              upper_factors<L>(f, j));
      }
    }
  }
  template <typename L>
  SPECPLOT_KERNEL static void run(RowLayout layout, CFloat* row, std::uint32_t n,
                                  std::uint32_t s, const StageFactors& f) {
    sweep_in_layout<RowStage, L>(layout, row, n, s, f);
  }
};

#if SPECPLOT_AVX
// Stages 1 to 3 of a row of n >= 8 samples, in place: each group of eight
// samples is one register pair, and every stage of the three combines
// samples within it.
// The row is left blocked (Oct::store_blocked) when blocked_out is set.
SPECPLOT_AVX_CODE void row_stages123_avx(CFloat* row, std::uint32_t n, const StageFactors& f3,
                                         bool blocked_out) {
  // The lower and upper factors of stage 3 for offsets 0 to 3, side by side.
  const Oct t3 = {
      _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(f3.lo_re)), _mm_loadu_ps(f3.hi_re),
                           1),
      _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(f3.lo_im)), _mm_loadu_ps(f3.hi_im),
                           1)};
  // A difference a - b is formed as a + (-b): the sign bit of b flipped.
  const __m256 odd = _mm256_set_ps(-0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f);
  const __m256 upper_pair = _mm256_set_ps(-0.0f, -0.0f, 0.0f, 0.0f, -0.0f, -0.0f, 0.0f, 0.0f);
  const __m256 middle_pair = _mm256_set_ps(0.0f, -0.0f, -0.0f, 0.0f, 0.0f, -0.0f, -0.0f, 0.0f);
  for (std::uint32_t j = 0; j < n; j += 8) {
    Oct v = Oct::load(row + j);
    // Stage 1: (x0 + x1, x0 - x1) in every pair of positions.
    v.re = _mm256_add_ps(_mm256_permute_ps(v.re, _MM_SHUFFLE(2, 2, 0, 0)),
                         _mm256_xor_ps(_mm256_permute_ps(v.re, _MM_SHUFFLE(3, 3, 1, 1)), odd));
    v.im = _mm256_add_ps(_mm256_permute_ps(v.im, _MM_SHUFFLE(2, 2, 0, 0)),
                         _mm256_xor_ps(_mm256_permute_ps(v.im, _MM_SHUFFLE(3, 3, 1, 1)), odd));
    // Stage 2 in every group of four positions:
    //   re: x0.re + x2.re, x1.re + x3.im, x0.re - x2.re, x1.re - x3.im
    //   im: x0.im + x2.im, x1.im - x3.re, x0.im - x2.im, x1.im + x3.re
    const __m256 re_low = _mm256_permute_ps(v.re, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 im_low = _mm256_permute_ps(v.im, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 re_high = _mm256_permute_ps(v.re, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 im_high = _mm256_permute_ps(v.im, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 re_right = _mm256_blend_ps(re_high, im_high, 0xAA);  // x2.re x3.im
    const __m256 im_right = _mm256_blend_ps(im_high, re_high, 0xAA);  // x2.im x3.re
    v.re = _mm256_add_ps(re_low, _mm256_xor_ps(re_right, upper_pair));
    v.im = _mm256_add_ps(im_low, _mm256_xor_ps(im_right, middle_pair));
    // Stage 3: x_j + t * x_(j+4), the lower factors in positions 0 to 3 and
    // the upper ones in 4 to 7.
    const Oct a = {_mm256_permute2f128_ps(v.re, v.re, 0x00),
                   _mm256_permute2f128_ps(v.im, v.im, 0x00)};
    const Oct x = {_mm256_permute2f128_ps(v.re, v.re, 0x11),
                   _mm256_permute2f128_ps(v.im, v.im, 0x11)};
    if (blocked_out) {
      Oct::store_blocked(row + j, add_product(a, t3, x));
    } else {
      Oct::store(row + j, add_product(a, t3, x));
    }
  }
}
#endif

// Whether a row's stages s to last run three at a time from stage s: where three
// or more are left, except four, which two pairs do in as many sweeps.
inline bool three_stages_next(std::uint32_t s, std::uint32_t last) {
  const std::uint32_t left = last - s + 1;
  return s <= last && left >= 3 && left != 4;
}

// The transform of one row, in place: stages 1 and 2 together (1 to 3 with
// the eight-wide loops), then the general stages three at a time while
// three_stages_next says so, then two at a time, the last one alone when
// one is left. The factor tables must have been built for the plan.
void transform_row(CFloat* row, const FftPlan& plan) {
  const std::uint32_t n = plan.length;
  const std::uint32_t levels = plan.log2_length;
  if (levels == 0) return;
  if (levels == 1) {
    vector_stage1(row);
    return;
  }
  // Between its first and its last sweep the row stays in the blocked order
  // of the lanes that run it.
  std::uint32_t s = 3;
  bool blocked = false;
#if SPECPLOT_AVX
  if (avx_loops && levels >= 3) {
    blocked = levels > 3;
    row_stages123_avx(row, n, stage_factors(plan, 3), blocked);
    s = 4;
  }
#endif
  if (s == 3) vector_stages12(row, row, n);
  for (; three_stages_next(s, levels); s += 3) {
    const std::uint32_t m = std::uint32_t{1} << (s - 1);
    const RowLayout layout = {blocked, s + 2 < levels};
    run_row<RowStageTriple>(m, layout, row, n, s, stage_factors(plan, s),
                            stage_factors(plan, s + 1), stage_factors(plan, s + 2));
    blocked = layout.out_blocked;
  }
  for (; s + 1 <= levels; s += 2) {
    const std::uint32_t m = std::uint32_t{1} << (s - 1);
    const RowLayout layout = {blocked, s + 1 < levels};
    run_row<RowStagePair>(m, layout, row, n, s, stage_factors(plan, s),
                          stage_factors(plan, s + 1));
    blocked = layout.out_blocked;
  }
  if (s == levels) {
    const std::uint32_t m = std::uint32_t{1} << (s - 1);
    run_row<RowStage>(m, RowLayout{blocked, false}, row, n, s, stage_factors(plan, s));
  }
}

// The early column stages of one block of one strip: rows at `rows`, a canvas
// row apart, `count` columns, copied into `block` and back when buffered. Its
// own function, so that the loops' values stay in registers.
void early_block(CFloat* rows, CFloat* block, std::uint32_t width, std::uint32_t count,
                 std::uint32_t block_rows, std::uint32_t early, bool buffered, bool stream_back,
                 const FftPlan& height_plan) {
  if (!buffered) {
    if (early > 0) column_stages(rows, width, count, block_rows, 1, early, height_plan);
    return;
  }
  for (std::uint32_t y = 0; y < block_rows; ++y) {
    if (y + kRowsAhead < block_rows) prefetch(rows + std::size_t{y + kRowsAhead} * width);
    copy_segment(rows + std::size_t{y} * width, block + std::size_t{y} * count, count);
  }
  column_stages(block, count, count, block_rows, 1, early, height_plan);
  if (stream_back) {
    for (std::uint32_t y = 0; y < block_rows; ++y) {
      stream_segment(block + std::size_t{y} * count, rows + std::size_t{y} * width);
    }
    return;
  }
  for (std::uint32_t y = 0; y < block_rows; ++y) {
    if (y + kRowsAhead < block_rows) prefetch(rows + std::size_t{y + kRowsAhead} * width);
    copy_segment(block + std::size_t{y} * count, rows + std::size_t{y} * width, count);
  }
}

// The late column stages of group j (rows j + k spacing) and then its row
// transforms.
void late_group(CFloat* spectrum, std::uint32_t j, std::uint32_t width, std::uint32_t spacing,
                std::uint32_t group_rows, std::uint32_t early, std::uint32_t levels,
                const FftPlan& height_plan, const FftPlan& width_plan) {
  column_stages(spectrum + std::size_t{j} * width, std::size_t{spacing} * width, width,
                group_rows, early + 1, levels, height_plan, j, spacing);
  for (std::uint32_t k = 0; k < group_rows; ++k) {
    transform_row(spectrum + std::size_t{j + k * spacing} * width, width_plan);
  }
}

// Rows first to end - 1 of the permutation. Its own function, so that the
// values the loops read stay in registers: a lambda's captures are memory,
// which every vector store might alias.
void permute_rows(const CFloat* spatial, CFloat* spectrum, const std::uint32_t* row_table,
                  const std::uint32_t* column_table, std::uint32_t height, std::uint32_t width,
                  bool stream, std::uint32_t first, std::uint32_t end) {
#if !SPECPLOT_SSE2
  (void)height;  // the prefetches and the streaming stores need SSE2
  (void)stream;
#endif
  for (std::uint32_t y = first; y < end; ++y) {
    const CFloat* source = spatial + std::size_t{row_table[y]} * width;
    CFloat* target = spectrum + std::size_t{y} * width;
#if SPECPLOT_SSE2
    // The row is read in scattered order; ask for the next one in sequence
    // meanwhile, since the hardware cannot guess which row comes next.
    if (y + 1 < height) {
      const char* next =
          reinterpret_cast<const char*>(spatial + std::size_t{row_table[y + 1]} * width);
      for (std::size_t offset = 0; offset < sizeof(CFloat) * width; offset += 64) {
        _mm_prefetch(next + offset, _MM_HINT_T0);
      }
    }
#endif
    std::uint32_t x = 0;
#if SPECPLOT_SSE2
    if (stream) {
      float* t = reinterpret_cast<float*>(target);
      for (; x + 2 <= width; x += 2) {
        const __m128 lo = _mm_loadl_pi(
            _mm_setzero_ps(), reinterpret_cast<const __m64*>(source + column_table[x]));
        _mm_stream_ps(t + 2 * x, _mm_loadh_pi(lo, reinterpret_cast<const __m64*>(
                                                      source + column_table[x + 1])));
      }
    }
#endif
    for (; x < width; ++x) target[x] = source[column_table[x]];
  }
}

}  // namespace

void bit_reverse_2d(const CFloat* spatial, CFloat* spectrum, const std::uint32_t* row_table,
                    const std::uint32_t* column_table, std::uint32_t log2_height,
                    std::uint32_t log2_width, std::uint32_t height, std::uint32_t width,
                    const bmpio::Threads& threads) {
  // Reversing one or no bits changes no index.
  if (log2_height <= 1 && log2_width <= 1) {
    std::memcpy(spectrum, spatial, sizeof(CFloat) * std::size_t{height} * width);
    return;
  }
  // The permuted canvas goes around the caches when it is too large for them.
  const bool stream = streams_past_caches(spectrum, std::size_t{height} * width);
  // Rows go to the threads in runs of some kPartSamples samples.
  const std::uint32_t rows_per_part =
      width >= kPartSamples ? 1 : static_cast<std::uint32_t>(kPartSamples / width);
  auto rows_part = [&](std::size_t part, unsigned slot) {
    const std::uint32_t first = static_cast<std::uint32_t>(part) * rows_per_part;
    const std::uint32_t end = first + rows_per_part < height ? first + rows_per_part : height;
    permute_rows(spatial, spectrum, row_table, column_table, height, width, stream, first, end);
    if (stream && slot != 0) end_streaming();
  };
  if (bmpio::usable_threads(threads) == 1) {
    permute_rows(spatial, spectrum, row_table, column_table, height, width, stream, 0, height);
  } else {
    bmpio::run_parts(threads, bmpio::usable_threads(threads),
                     (height + rows_per_part - 1) / rows_per_part, rows_part);
  }
  if (stream) end_streaming();
}

// Complex samples per register in the loops this build and processor run
// (8 with AVX, 4 with SSE2 alone, 1 for the plain loops), for the tests.
int fft_2d_lane_count() {
#if SPECPLOT_AVX
  if (avx_loops) return 8;
#endif
  return SPECPLOT_SSE2 ? 4 : 1;
}

void fft_2d(const CFloat* spatial, CFloat* spectrum, FftPlan& height_plan,
            FftPlan& width_plan, const bmpio::Threads& threads) {
  const bmpio::CallThreads call = bmpio::call_threads(threads);
  bit_reverse_2d(spatial, spectrum, height_plan.bit_reversal, width_plan.bit_reversal,
                 height_plan.log2_length, width_plan.log2_length, height_plan.length,
                 width_plan.length, call.threads);
  fft_2d_permuted(spectrum, height_plan, width_plan, call.threads);
}

void fft_2d_permuted(CFloat* spectrum, FftPlan& height_plan, FftPlan& width_plan,
                     const bmpio::Threads& threads) {
  fft_2d_permuted(spectrum, height_plan, width_plan, threads, FinishedRows{});
}

void fft_2d_permuted(CFloat* spectrum, FftPlan& height_plan, FftPlan& width_plan,
                     const bmpio::Threads& threads, const FinishedRows& finished) {
  const std::uint32_t height = height_plan.length;
  const std::uint32_t width = width_plan.length;
  const std::uint32_t levels = height_plan.log2_length;
  std::uint32_t count = width < kStripWidth ? width : kStripWidth;

  // How many of the column stages run on blocks of rows (early), and how
  // many on whole rows afterwards (late: 0 to 4). Short columns run all
  // their stages in place; longer ones on blocks of as many rows of a strip
  // as the height plan's two working vectors hold: 2 n / count rows. A
  // block holds at least four rows, so that stages 1 and 2, whose rules are
  // not the general stage's, always run in it.
  std::uint32_t early = levels;
  bool buffered = false;
  if (levels > 4) {
    buffered = true;
    if (count > (height >> 1)) count = height >> 1;
    for (std::uint32_t c = count; c > 2; c >>= 1) --early;
  }
  const std::uint32_t block_rows = std::uint32_t{1} << early;

  if (width == 1) {
    build_row_factors(height_plan);
    transform_row(spectrum, height_plan);
    if (finished.row != nullptr) {
      finished.centre(finished.context);
      for (std::uint32_t y = 0; y < height; ++y) finished.row(finished.context, y);
    }
    return;
  }
  const bmpio::CallThreads call = bmpio::call_threads(threads);
  // Each thread but the first copies its blocks into a working vector of its
  // own, as long as the height plan's two; the first uses the plan's. One
  // that cannot be had leaves fewer threads.
  unsigned slots = 1;
  bmpio::Block<CFloat> slot_blocks;
  const unsigned wanted = bmpio::usable_threads(call.threads);
  if (buffered && wanted > 1) {
    slot_blocks = bmpio::request_block<CFloat>(std::uint64_t{wanted - 1} * 2 * height);
    if (slot_blocks) slots = wanted;
  } else if (!buffered) {
    slots = wanted;
  }
  // Columns, early stages, on strips of `count` columns and blocks of rows;
  // every block of every strip is a part of its own.
  // A block's results go back as whole cache lines where the strip's
  // segments are lines: written past the caches, they need not be read in
  // first, and by the time the late stages come the caches would long have
  // let them go.
  const bool stream_back = kStreamLines && buffered && count == kStripWidth &&
                           streams_past_caches(spectrum, std::size_t{height} * width);
  const std::uint32_t blocks_per_strip = height / block_rows;
  auto early_part = [&](std::size_t part, unsigned slot) {
    const std::uint32_t x = static_cast<std::uint32_t>(part / blocks_per_strip) * count;
    const std::uint32_t first_row = static_cast<std::uint32_t>(part % blocks_per_strip) * block_rows;
    CFloat* rows = spectrum + std::size_t{first_row} * width + x;
    CFloat* block = slot == 0 ? height_plan.scratch_a
                              : slot_blocks.get() + std::size_t{slot - 1} * 2 * height;
    early_block(rows, block, width, count, block_rows, early, buffered, stream_back, height_plan);
    // The streamed lines are ordered before the part is reported done.
    if (stream_back && slot != 0) end_streaming();
  };
  bmpio::run_parts(call.threads, slots, std::size_t{width / count} * blocks_per_strip,
                   early_part);

  if (stream_back) end_streaming();

  // Late column stages on whole rows, each group of rows then finished by
  // the row transforms while it is in cache. The row factor tables are
  // built only now: the two plans may be one and the same, whose working
  // vectors the early stages have just used. Every thread reads them.
  build_row_factors(width_plan);
  // The late stages early + 1 to levels combine only rows that are equal
  // modulo n / G, G = 2^(levels - early): each group of G rows j + k n/G
  // (j < n/G, k < G) runs them alone, on whole rows, and is then finished.
  // Groups go to the threads a few at a time, enough for some
  // kPartSamples samples.
  const std::uint32_t group_rows = std::uint32_t{1} << (levels - early);
  const std::uint32_t spacing = height >> (levels - early);  // n / G
  const std::size_t group_samples = std::size_t{group_rows} * width;
  const std::uint32_t groups_per_part =
      group_samples >= kPartSamples ? 1
                                    : static_cast<std::uint32_t>(kPartSamples / group_samples);
  auto run_group = [&](std::uint32_t j) {
    late_group(spectrum, j, width, spacing, group_rows, early, levels, height_plan, width_plan);
  };
  auto hand_over = [&](std::uint32_t j) {
    for (std::uint32_t k = 0; k < group_rows; ++k) {
      finished.row(finished.context, j + k * spacing);
    }
  };
  // Rows are handed over only once the centre row is final: its group runs
  // first, alone.
  const bool handing = finished.row != nullptr;
  const std::uint32_t centre_group = (height >> 1) % spacing;
  if (handing) {
    run_group(centre_group);
    finished.centre(finished.context);
    hand_over(centre_group);
  }
  auto late_part = [&](std::size_t part, unsigned) {
    const std::uint32_t first = static_cast<std::uint32_t>(part) * groups_per_part;
    const std::uint32_t end = first + groups_per_part < spacing ? first + groups_per_part : spacing;
    for (std::uint32_t j = first; j < end; ++j) {
      if (handing && j == centre_group) continue;
      run_group(j);
      if (handing) hand_over(j);
    }
  };
  bmpio::run_parts(call.threads, wanted, (spacing + groups_per_part - 1) / groups_per_part,
                   late_part);
}

}  // namespace specplot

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
// How the work is laid out (none of it changes a bit of the result):
// - The permutation copies the canvas row by row into `spectrum`.
// - Columns: their transforms run in lockstep on strips of eight adjacent
//   columns (one cache line of every row), so that a butterfly of rows j and
//   j + m is a pair of contiguous row segments with one factor. A canvas row
//   is a power of two samples long, which maps all rows of a strip onto the
//   same few cache sets; so blocks of n/4 rows of a strip are copied into the
//   height plan's two working vectors (2 n samples, back to back) and run
//   there through the first L - 2 stages, which combine rows within such a
//   block only.
// - The last two column stages combine rows j, j + n/4, j + n/2, j + 3n/4;
//   they run on these four whole rows, which are then finished at once by
//   their row transforms while they are in cache.
// - Rows run in place, two stages per sweep, with their factors copied once
//   per transform into the width plan's working vectors in the order the
//   four-wide loops read them. The eight-wide (AVX) loops run stages 1 to 3
//   of a row in registers, eight samples at a time, and then the pairs of
//   stages from stage 4.
#include "specplot/fft2d.h"
#include "specplot/float_eval.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// The four-wide loops use SSE2, which every x86-64 processor has; elsewhere,
// or with SPECPLOT_PORTABLE_LOOPS defined, the plain loops do all the work
// (they also finish the few samples a four-wide loop leaves).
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

// ---- Four samples at a time ----------------------------------------------
//
// Four complex samples are held with their real parts in one register and
// their imaginary parts in another, so each lane performs exactly the
// scalar operations above.

#if SPECPLOT_SSE2

struct Quad {
  __m128 re;
  __m128 im;
};

inline Quad load_quad(const CFloat* p) {
  const float* f = reinterpret_cast<const float*>(p);
  const __m128 lo = _mm_loadu_ps(f);      // re0 im0 re1 im1
  const __m128 hi = _mm_loadu_ps(f + 4);  // re2 im2 re3 im3
  return {_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)),
          _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1))};
}

// Samples p[0], p[step], p[2 step], p[3 step].
inline Quad load_quad_strided(const CFloat* p, std::size_t step) {
  __m128 lo = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p));
  lo = _mm_loadh_pi(lo, reinterpret_cast<const __m64*>(p + step));
  __m128 hi = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p + 2 * step));
  hi = _mm_loadh_pi(hi, reinterpret_cast<const __m64*>(p + 3 * step));
  return {_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)),
          _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1))};
}

inline void store_quad(CFloat* p, Quad v) {
  float* f = reinterpret_cast<float*>(p);
  _mm_storeu_ps(f, _mm_unpacklo_ps(v.re, v.im));
  _mm_storeu_ps(f + 4, _mm_unpackhi_ps(v.re, v.im));
}

// Samples p[0], p[stride], p[2 stride], p[3 stride].
inline void store_quad_strided(CFloat* p, std::size_t stride, Quad v) {
  const __m128 lo = _mm_unpacklo_ps(v.re, v.im);
  const __m128 hi = _mm_unpackhi_ps(v.re, v.im);
  _mm_storel_pi(reinterpret_cast<__m64*>(p), lo);
  _mm_storeh_pi(reinterpret_cast<__m64*>(p + stride), lo);
  _mm_storel_pi(reinterpret_cast<__m64*>(p + 2 * stride), hi);
  _mm_storeh_pi(reinterpret_cast<__m64*>(p + 3 * stride), hi);
}

inline Quad add(Quad a, Quad b) { return {_mm_add_ps(a.re, b.re), _mm_add_ps(a.im, b.im)}; }
inline Quad sub(Quad a, Quad b) { return {_mm_sub_ps(a.re, b.re), _mm_sub_ps(a.im, b.im)}; }

inline Quad add_product(Quad a, Quad t, Quad x) {
  const __m128 pr = _mm_sub_ps(_mm_mul_ps(t.re, x.re), _mm_mul_ps(t.im, x.im));
  const __m128 pi = _mm_add_ps(_mm_mul_ps(t.re, x.im), _mm_mul_ps(t.im, x.re));
  return {_mm_add_ps(a.re, pr), _mm_add_ps(a.im, pi)};
}

inline Quad add_minus_i(Quad a, Quad x) { return {_mm_add_ps(a.re, x.im), _mm_sub_ps(a.im, x.re)}; }
inline Quad sub_minus_i(Quad a, Quad x) { return {_mm_sub_ps(a.re, x.im), _mm_add_ps(a.im, x.re)}; }

// Two interleaved samples per register, for products with one factor t:
// re holds t.re in every lane and im holds (-t.im, t.im, -t.im, t.im), so
// that re * x + im * swap(x) is (t.re x.re - t.im x.im, t.re x.im + t.im x.re)
// for both samples. Adding the negated product t.im x.im is the subtraction
// itself in IEEE arithmetic, so every lane gets the bits of the scalar rule.
struct PairFactor {
  __m128 re;
  __m128 im;
};

inline PairFactor pair_factor(CFloat t) {
  return {_mm_set1_ps(t.re), _mm_set_ps(t.im, -t.im, t.im, -t.im)};
}

// (re0 im0 re1 im1) -> (im0 re0 im1 re1).
inline __m128 swap_parts(__m128 x) { return _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 0, 1)); }

// a + t * x for two interleaved samples, x_swapped = swap_parts(x).
inline __m128 add_product_pair(__m128 a, PairFactor t, __m128 x, __m128 x_swapped) {
  return _mm_add_ps(a, _mm_add_ps(_mm_mul_ps(t.re, x), _mm_mul_ps(t.im, x_swapped)));
}

#endif

// ---- Eight samples at a time (AVX) ---------------------------------------
//
// The same lane arithmetic as the four-wide loops, in registers of twice the
// width; each kernel returns how many samples it did and leaves the rest to
// the four-wide and plain loops of its caller.

#if SPECPLOT_AVX

// Whether the processor and its operating system run AVX code, asked once
// at start-up (the feature table must be filled in first at that point).
bool detect_avx() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx");
}

const bool avx_loops = detect_avx();

// Eight complex samples, real parts in one register and imaginary parts in
// another, both in sample order.
struct Oct {
  __m256 re;
  __m256 im;
};

SPECPLOT_AVX_CODE inline Oct load_oct(const CFloat* p) {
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

SPECPLOT_AVX_CODE inline void store_oct(CFloat* p, Oct v) {
  float* f = reinterpret_cast<float*>(p);
  const __m256 a = _mm256_unpacklo_ps(v.re, v.im);  // samples 0 1 | 4 5
  const __m256 b = _mm256_unpackhi_ps(v.re, v.im);  // samples 2 3 | 6 7
  _mm256_storeu_ps(f, _mm256_permute2f128_ps(a, b, 0x20));
  _mm256_storeu_ps(f + 8, _mm256_permute2f128_ps(a, b, 0x31));
}

SPECPLOT_AVX_CODE inline Oct add_product(Oct a, Oct t, Oct x) {
  const __m256 pr = _mm256_sub_ps(_mm256_mul_ps(t.re, x.re), _mm256_mul_ps(t.im, x.im));
  const __m256 pi = _mm256_add_ps(_mm256_mul_ps(t.re, x.im), _mm256_mul_ps(t.im, x.re));
  return {_mm256_add_ps(a.re, pr), _mm256_add_ps(a.im, pi)};
}

// Four interleaved samples per register with one factor, as PairFactor.
struct QuadFactor {
  __m256 re;
  __m256 im;
};

SPECPLOT_AVX_CODE inline QuadFactor quad_factor(CFloat t) {
  return {_mm256_set1_ps(t.re),
          _mm256_set_ps(t.im, -t.im, t.im, -t.im, t.im, -t.im, t.im, -t.im)};
}

SPECPLOT_AVX_CODE inline __m256 swap_parts(__m256 x) {
  return _mm256_permute_ps(x, _MM_SHUFFLE(2, 3, 0, 1));
}

SPECPLOT_AVX_CODE inline __m256 add_product_quad(__m256 a, QuadFactor t, __m256 x,
                                                 __m256 x_swapped) {
  return _mm256_add_ps(a, _mm256_add_ps(_mm256_mul_ps(t.re, x), _mm256_mul_ps(t.im, x_swapped)));
}

// The column kernels below, four interleaved samples per register.

SPECPLOT_AVX_CODE std::uint32_t segments_stages12_avx(CFloat* r0, CFloat* r1, CFloat* r2,
                                                      CFloat* r3, std::uint32_t count) {
  float* p0 = reinterpret_cast<float*>(r0);
  float* p1 = reinterpret_cast<float*>(r1);
  float* p2 = reinterpret_cast<float*>(r2);
  float* p3 = reinterpret_cast<float*>(r3);
  // (u.re + v.im, u.im - v.re) is u + (v.im, -v.re): the swapped v with its
  // odd lanes negated, then added.
  const __m256 negate_odd = _mm256_set_ps(-0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f);
  std::uint32_t x = 0;
  for (; x + 4 <= count; x += 4) {
    const __m256 x0 = _mm256_loadu_ps(p0 + 2 * x);
    const __m256 x1 = _mm256_loadu_ps(p1 + 2 * x);
    const __m256 x2 = _mm256_loadu_ps(p2 + 2 * x);
    const __m256 x3 = _mm256_loadu_ps(p3 + 2 * x);
    const __m256 u0 = _mm256_add_ps(x0, x1);
    const __m256 u1 = _mm256_sub_ps(x0, x1);
    const __m256 u2 = _mm256_add_ps(x2, x3);
    const __m256 u3 = _mm256_sub_ps(x2, x3);
    const __m256 u3s = swap_parts(u3);
    _mm256_storeu_ps(p0 + 2 * x, _mm256_add_ps(u0, u2));
    _mm256_storeu_ps(p1 + 2 * x, _mm256_add_ps(u1, _mm256_xor_ps(u3s, negate_odd)));
    _mm256_storeu_ps(p2 + 2 * x, _mm256_sub_ps(u0, u2));
    // (u.re - v.im, u.im + v.re): subtract in even lanes, add in odd ones.
    _mm256_storeu_ps(p3 + 2 * x, _mm256_addsub_ps(u1, u3s));
  }
  return x;
}

SPECPLOT_AVX_CODE std::uint32_t segments_butterfly_avx(CFloat* lo, CFloat* hi, CFloat t_lo,
                                                       CFloat t_hi, std::uint32_t count) {
  const QuadFactor f_lo = quad_factor(t_lo);
  const QuadFactor f_hi = quad_factor(t_hi);
  float* l = reinterpret_cast<float*>(lo);
  float* h = reinterpret_cast<float*>(hi);
  std::uint32_t x = 0;
  for (; x + 4 <= count; x += 4) {
    const __m256 a = _mm256_loadu_ps(l + 2 * x);
    const __m256 b = _mm256_loadu_ps(h + 2 * x);
    const __m256 b_swapped = swap_parts(b);
    _mm256_storeu_ps(l + 2 * x, add_product_quad(a, f_lo, b, b_swapped));
    _mm256_storeu_ps(h + 2 * x, add_product_quad(a, f_hi, b, b_swapped));
  }
  return x;
}

#endif

// ---- Butterflies on row segments (the column pass) -----------------------
//
// Each works on `count` adjacent samples of two or four rows, in place.

void segments_stage1(CFloat* r0, CFloat* r1, std::uint32_t count) {
  std::uint32_t x = 0;
#if SPECPLOT_SSE2
  for (; x + 4 <= count; x += 4) {
    const Quad a = load_quad(r0 + x);
    const Quad b = load_quad(r1 + x);
    store_quad(r0 + x, add(a, b));
    store_quad(r1 + x, sub(a, b));
  }
#endif
  for (; x < count; ++x) {
    const CFloat a = r0[x];
    const CFloat b = r1[x];
    r0[x] = add(a, b);
    r1[x] = sub(a, b);
  }
}

// Stages 1 and 2 on four consecutive rows.
void segments_stages12(CFloat* r0, CFloat* r1, CFloat* r2, CFloat* r3, std::uint32_t count) {
  std::uint32_t x = 0;
#if SPECPLOT_AVX
  if (avx_loops) {
    x = segments_stages12_avx(r0, r1, r2, r3, count);
    if (x == count) return;
  }
#endif
#if SPECPLOT_SSE2
  for (; x + 4 <= count; x += 4) {
    const Quad x0 = load_quad(r0 + x);
    const Quad x1 = load_quad(r1 + x);
    const Quad x2 = load_quad(r2 + x);
    const Quad x3 = load_quad(r3 + x);
    const Quad u0 = add(x0, x1);
    const Quad u1 = sub(x0, x1);
    const Quad u2 = add(x2, x3);
    const Quad u3 = sub(x2, x3);
    store_quad(r0 + x, add(u0, u2));
    store_quad(r1 + x, add_minus_i(u1, u3));
    store_quad(r2 + x, sub(u0, u2));
    store_quad(r3 + x, sub_minus_i(u1, u3));
  }
#endif
  for (; x < count; ++x) {
    const CFloat u0 = add(r0[x], r1[x]);
    const CFloat u1 = sub(r0[x], r1[x]);
    const CFloat u2 = add(r2[x], r3[x]);
    const CFloat u3 = sub(r2[x], r3[x]);
    r0[x] = add(u0, u2);
    r1[x] = add_minus_i(u1, u3);
    r2[x] = sub(u0, u2);
    r3[x] = sub_minus_i(u1, u3);
  }
}

// One butterfly of a general stage: lo = lo + t_lo * hi, hi = lo + t_hi * hi.
void segments_butterfly(CFloat* lo, CFloat* hi, CFloat t_lo, CFloat t_hi, std::uint32_t count) {
  std::uint32_t x = 0;
#if SPECPLOT_AVX
  if (avx_loops) {
    x = segments_butterfly_avx(lo, hi, t_lo, t_hi, count);
    if (x == count) return;
  }
#endif
#if SPECPLOT_SSE2
  const PairFactor f_lo = pair_factor(t_lo);
  const PairFactor f_hi = pair_factor(t_hi);
  float* l = reinterpret_cast<float*>(lo);
  float* h = reinterpret_cast<float*>(hi);
  for (; x + 2 <= count; x += 2) {
    const __m128 a = _mm_loadu_ps(l + 2 * x);
    const __m128 b = _mm_loadu_ps(h + 2 * x);
    const __m128 b_swapped = swap_parts(b);
    _mm_storeu_ps(l + 2 * x, add_product_pair(a, f_lo, b, b_swapped));
    _mm_storeu_ps(h + 2 * x, add_product_pair(a, f_hi, b, b_swapped));
  }
#endif
  for (; x < count; ++x) {
    const CFloat a = lo[x];
    const CFloat b = hi[x];
    lo[x] = add_product(a, t_lo, b);
    hi[x] = add_product(a, t_hi, b);
  }
}

// Stages s and s + 1 together on rows r0, r1, r2, r3 (m = 2^(s-1) apart,
// r0 at offset j of its group of 4m): stage s pairs r0 with r1 and r2 with
// r3, both at offset j (factors a_lo, a_hi); stage s + 1 then pairs r0 with
// r2 at offset j (factors b_lo, b_hi) and r1 with r3 at offset j + m
// (factors c_lo, c_hi).
struct Radix4Factors {
  CFloat a_lo, a_hi, b_lo, b_hi, c_lo, c_hi;
};

#if SPECPLOT_AVX
SPECPLOT_AVX_CODE std::uint32_t segments_radix4_avx(CFloat* r0, CFloat* r1, CFloat* r2,
                                                    CFloat* r3, const Radix4Factors& f,
                                                    std::uint32_t count) {
  const QuadFactor a_lo = quad_factor(f.a_lo);
  const QuadFactor a_hi = quad_factor(f.a_hi);
  const QuadFactor b_lo = quad_factor(f.b_lo);
  const QuadFactor b_hi = quad_factor(f.b_hi);
  const QuadFactor c_lo = quad_factor(f.c_lo);
  const QuadFactor c_hi = quad_factor(f.c_hi);
  float* p0 = reinterpret_cast<float*>(r0);
  float* p1 = reinterpret_cast<float*>(r1);
  float* p2 = reinterpret_cast<float*>(r2);
  float* p3 = reinterpret_cast<float*>(r3);
  std::uint32_t x = 0;
  for (; x + 4 <= count; x += 4) {
    const __m256 x0 = _mm256_loadu_ps(p0 + 2 * x);
    const __m256 x1 = _mm256_loadu_ps(p1 + 2 * x);
    const __m256 x2 = _mm256_loadu_ps(p2 + 2 * x);
    const __m256 x3 = _mm256_loadu_ps(p3 + 2 * x);
    const __m256 x1s = swap_parts(x1);
    const __m256 x3s = swap_parts(x3);
    const __m256 u0 = add_product_quad(x0, a_lo, x1, x1s);
    const __m256 u1 = add_product_quad(x0, a_hi, x1, x1s);
    const __m256 u2 = add_product_quad(x2, a_lo, x3, x3s);
    const __m256 u3 = add_product_quad(x2, a_hi, x3, x3s);
    const __m256 u2s = swap_parts(u2);
    const __m256 u3s = swap_parts(u3);
    _mm256_storeu_ps(p0 + 2 * x, add_product_quad(u0, b_lo, u2, u2s));
    _mm256_storeu_ps(p2 + 2 * x, add_product_quad(u0, b_hi, u2, u2s));
    _mm256_storeu_ps(p1 + 2 * x, add_product_quad(u1, c_lo, u3, u3s));
    _mm256_storeu_ps(p3 + 2 * x, add_product_quad(u1, c_hi, u3, u3s));
  }
  return x;
}
#endif

void segments_radix4(CFloat* r0, CFloat* r1, CFloat* r2, CFloat* r3, const Radix4Factors& f,
                     std::uint32_t count) {
  std::uint32_t x = 0;
#if SPECPLOT_AVX
  if (avx_loops) {
    x = segments_radix4_avx(r0, r1, r2, r3, f, count);
    if (x == count) return;
  }
#endif
#if SPECPLOT_SSE2
  const PairFactor a_lo = pair_factor(f.a_lo);
  const PairFactor a_hi = pair_factor(f.a_hi);
  const PairFactor b_lo = pair_factor(f.b_lo);
  const PairFactor b_hi = pair_factor(f.b_hi);
  const PairFactor c_lo = pair_factor(f.c_lo);
  const PairFactor c_hi = pair_factor(f.c_hi);
  float* p0 = reinterpret_cast<float*>(r0);
  float* p1 = reinterpret_cast<float*>(r1);
  float* p2 = reinterpret_cast<float*>(r2);
  float* p3 = reinterpret_cast<float*>(r3);
  for (; x + 2 <= count; x += 2) {
    const __m128 x0 = _mm_loadu_ps(p0 + 2 * x);
    const __m128 x1 = _mm_loadu_ps(p1 + 2 * x);
    const __m128 x2 = _mm_loadu_ps(p2 + 2 * x);
    const __m128 x3 = _mm_loadu_ps(p3 + 2 * x);
    const __m128 x1s = swap_parts(x1);
    const __m128 x3s = swap_parts(x3);
    const __m128 u0 = add_product_pair(x0, a_lo, x1, x1s);
    const __m128 u1 = add_product_pair(x0, a_hi, x1, x1s);
    const __m128 u2 = add_product_pair(x2, a_lo, x3, x3s);
    const __m128 u3 = add_product_pair(x2, a_hi, x3, x3s);
    const __m128 u2s = swap_parts(u2);
    const __m128 u3s = swap_parts(u3);
    _mm_storeu_ps(p0 + 2 * x, add_product_pair(u0, b_lo, u2, u2s));
    _mm_storeu_ps(p2 + 2 * x, add_product_pair(u0, b_hi, u2, u2s));
    _mm_storeu_ps(p1 + 2 * x, add_product_pair(u1, c_lo, u3, u3s));
    _mm_storeu_ps(p3 + 2 * x, add_product_pair(u1, c_hi, u3, u3s));
  }
#endif
  for (; x < count; ++x) {
    const CFloat u0 = add_product(r0[x], f.a_lo, r1[x]);
    const CFloat u1 = add_product(r0[x], f.a_hi, r1[x]);
    const CFloat u2 = add_product(r2[x], f.a_lo, r3[x]);
    const CFloat u3 = add_product(r2[x], f.a_hi, r3[x]);
    r0[x] = add_product(u0, f.b_lo, u2);
    r2[x] = add_product(u0, f.b_hi, u2);
    r1[x] = add_product(u1, f.c_lo, u3);
    r3[x] = add_product(u1, f.c_hi, u3);
  }
}

// Columns per strip: one cache line of every row.
constexpr std::uint32_t kStripWidth = 8;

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
  std::uint32_t x = 0;
#if SPECPLOT_SSE2
  const float* f = reinterpret_cast<const float*>(from);
  float* t = reinterpret_cast<float*>(to);
  for (; x + 2 <= count; x += 2) _mm_storeu_ps(t + 2 * x, _mm_loadu_ps(f + 2 * x));
#endif
  for (; x < count; ++x) to[x] = from[x];
}

// Stages first to last of the column transforms of `count` adjacent
// columns, over `rows` consecutive rows (a multiple of 2^last) whose row y
// starts at base + y * stride; in place. Stage 1, if included, runs with
// stage 2 when last is 2 or more. Stage s needs only rows within
// groups of 2^s, so a block of rows can run its early stages alone; the
// factor of a butterfly depends only on its offset within its group and the
// full length n.
void column_stages(CFloat* base, std::size_t stride, std::uint32_t count, std::uint32_t rows,
                   std::uint32_t first, std::uint32_t last, const FftPlan& plan) {
  const std::uint32_t n = plan.length;
  std::uint32_t s = first;
  if (s == 1 && last == 1) {
    for (std::uint32_t y = 0; y < rows; y += 2) {
      CFloat* r0 = base + y * stride;
      segments_stage1(r0, r0 + stride, count);
    }
    return;
  }
  if (s == 1) {
    for (std::uint32_t y = 0; y < rows; y += 4) {
      CFloat* r0 = base + y * stride;
      segments_stages12(r0, r0 + stride, r0 + 2 * stride, r0 + 3 * stride, count);
    }
    s = 3;
  }
  const CFloat* twiddles = plan.twiddles;
  const std::uint32_t half = n >> 1;
  for (; s + 1 <= last; s += 2) {  // two stages per sweep
    const std::uint32_t m = std::uint32_t{1} << (s - 1);
    const std::uint32_t b = n >> s;  // stage s + 1 has b / 2
    for (std::uint32_t group = 0; group < rows; group += 4 * m) {
      for (std::uint32_t j = 0; j < m; ++j) {
        const std::size_t ta = std::size_t{j} * b;
        const std::size_t tb = std::size_t{j} * (b >> 1);
        const std::size_t tc = std::size_t{j + m} * (b >> 1);
        const Radix4Factors f = {twiddles[ta], twiddles[ta + half], twiddles[tb],
                                 twiddles[tb + half],  twiddles[tc], twiddles[tc + half]};
        CFloat* r0 = base + (group + j) * stride;
        segments_radix4(r0, r0 + m * stride, r0 + 2 * m * stride, r0 + 3 * m * stride, f, count);
      }
    }
  }
  if (s == last) {
    const std::uint32_t m = std::uint32_t{1} << (s - 1);
    const std::uint32_t b = n >> s;
    for (std::uint32_t group = 0; group < rows; group += 2 * m) {
      for (std::uint32_t j = 0; j < m; ++j) {
        const std::size_t t = std::size_t{j} * b;  // below n / 2
        CFloat* lo = base + (group + j) * stride;
        segments_butterfly(lo, lo + m * stride, twiddles[t], twiddles[t + half], count);
      }
    }
  }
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
// of four consecutive offsets load as one register each. Stage s's arrays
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

CFloat lower_factor(const StageFactors& f, std::uint32_t o) { return {f.lo_re[o], f.lo_im[o]}; }
CFloat upper_factor(const StageFactors& f, std::uint32_t o) { return {f.hi_re[o], f.hi_im[o]}; }

#if SPECPLOT_SSE2
Quad lower_factors(const StageFactors& f, std::uint32_t o) {
  return {_mm_loadu_ps(f.lo_re + o), _mm_loadu_ps(f.lo_im + o)};
}
Quad upper_factors(const StageFactors& f, std::uint32_t o) {
  return {_mm_loadu_ps(f.hi_re + o), _mm_loadu_ps(f.hi_im + o)};
}
#endif

#if SPECPLOT_AVX
SPECPLOT_AVX_CODE inline Oct lower_factors8(const StageFactors& f, std::uint32_t o) {
  return {_mm256_loadu_ps(f.lo_re + o), _mm256_loadu_ps(f.lo_im + o)};
}
SPECPLOT_AVX_CODE inline Oct upper_factors8(const StageFactors& f, std::uint32_t o) {
  return {_mm256_loadu_ps(f.hi_re + o), _mm256_loadu_ps(f.hi_im + o)};
}

// row_stage_pair and row_stage with eight consecutive offsets per register,
// for stages whose groups hold a multiple of eight (m >= 8); false, having
// done nothing, for shorter ones.
SPECPLOT_AVX_CODE bool row_stage_pair_avx(CFloat* row, std::uint32_t n, std::uint32_t s,
                                          const StageFactors& fa, const StageFactors& fb) {
  const std::uint32_t m = std::uint32_t{1} << (s - 1);
  if (m < 8) return false;
  for (std::uint32_t group = 0; group < n; group += 4 * m) {
    CFloat* r0 = row + group;
    CFloat* r1 = r0 + m;
    CFloat* r2 = r0 + 2 * m;
    CFloat* r3 = r0 + 3 * m;
    for (std::uint32_t j = 0; j < m; j += 8) {
      const Oct x0 = load_oct(r0 + j);
      const Oct x1 = load_oct(r1 + j);
      const Oct x2 = load_oct(r2 + j);
      const Oct x3 = load_oct(r3 + j);
      const Oct a_lo = lower_factors8(fa, j);
      const Oct a_hi = upper_factors8(fa, j);
      const Oct u0 = add_product(x0, a_lo, x1);
      const Oct u1 = add_product(x0, a_hi, x1);
      const Oct u2 = add_product(x2, a_lo, x3);
      const Oct u3 = add_product(x2, a_hi, x3);
      store_oct(r0 + j, add_product(u0, lower_factors8(fb, j), u2));
      store_oct(r2 + j, add_product(u0, upper_factors8(fb, j), u2));
      store_oct(r1 + j, add_product(u1, lower_factors8(fb, j + m), u3));
      store_oct(r3 + j, add_product(u1, upper_factors8(fb, j + m), u3));
    }
  }
  return true;
}

SPECPLOT_AVX_CODE bool row_stage_avx(CFloat* row, std::uint32_t n, std::uint32_t s,
                                     const StageFactors& f) {
  const std::uint32_t m = std::uint32_t{1} << (s - 1);
  if (m < 8) return false;
  for (std::uint32_t group = 0; group < n; group += 2 * m) {
    CFloat* lo = row + group;
    CFloat* hi = lo + m;
    for (std::uint32_t j = 0; j < m; j += 8) {
      const Oct a = load_oct(lo + j);
      const Oct x = load_oct(hi + j);
      store_oct(lo + j, add_product(a, lower_factors8(f, j), x));
      store_oct(hi + j, add_product(a, upper_factors8(f, j), x));
    }
  }
  return true;
}
#endif

// Stages s and s + 1 of a row of n samples, in place: the butterflies of
// the column kernel segments_radix4, with four consecutive offsets j per
// register instead of adjacent columns.
void row_stage_pair(CFloat* row, std::uint32_t n, std::uint32_t s, const StageFactors& fa,
                    const StageFactors& fb) {
#if SPECPLOT_AVX
  if (avx_loops && row_stage_pair_avx(row, n, s, fa, fb)) return;
#endif
  const std::uint32_t m = std::uint32_t{1} << (s - 1);
  for (std::uint32_t group = 0; group < n; group += 4 * m) {
    CFloat* r0 = row + group;
    CFloat* r1 = r0 + m;
    CFloat* r2 = r0 + 2 * m;
    CFloat* r3 = r0 + 3 * m;
    std::uint32_t j = 0;
#if SPECPLOT_SSE2
    for (; j + 4 <= m; j += 4) {  // m is at least 4
      const Quad x0 = load_quad(r0 + j);
      const Quad x1 = load_quad(r1 + j);
      const Quad x2 = load_quad(r2 + j);
      const Quad x3 = load_quad(r3 + j);
      const Quad a_lo = lower_factors(fa, j);
      const Quad a_hi = upper_factors(fa, j);
      const Quad u0 = add_product(x0, a_lo, x1);
      const Quad u1 = add_product(x0, a_hi, x1);
      const Quad u2 = add_product(x2, a_lo, x3);
      const Quad u3 = add_product(x2, a_hi, x3);
      store_quad(r0 + j, add_product(u0, lower_factors(fb, j), u2));
      store_quad(r2 + j, add_product(u0, upper_factors(fb, j), u2));
      store_quad(r1 + j, add_product(u1, lower_factors(fb, j + m), u3));
      store_quad(r3 + j, add_product(u1, upper_factors(fb, j + m), u3));
    }
#endif
    for (; j < m; ++j) {
      const CFloat u0 = add_product(r0[j], lower_factor(fa, j), r1[j]);
      const CFloat u1 = add_product(r0[j], upper_factor(fa, j), r1[j]);
      const CFloat u2 = add_product(r2[j], lower_factor(fa, j), r3[j]);
      const CFloat u3 = add_product(r2[j], upper_factor(fa, j), r3[j]);
      r0[j] = add_product(u0, lower_factor(fb, j), u2);
      r2[j] = add_product(u0, upper_factor(fb, j), u2);
      r1[j] = add_product(u1, lower_factor(fb, j + m), u3);
      r3[j] = add_product(u1, upper_factor(fb, j + m), u3);
    }
  }
}

// Stage s alone, in place.
void row_stage(CFloat* row, std::uint32_t n, std::uint32_t s, const StageFactors& f) {
#if SPECPLOT_AVX
  if (avx_loops && row_stage_avx(row, n, s, f)) return;
#endif
  const std::uint32_t m = std::uint32_t{1} << (s - 1);
  for (std::uint32_t group = 0; group < n; group += 2 * m) {
    CFloat* lo = row + group;
    CFloat* hi = lo + m;
    std::uint32_t j = 0;
#if SPECPLOT_SSE2
    for (; j + 4 <= m; j += 4) {
      const Quad a = load_quad(lo + j);
      const Quad x = load_quad(hi + j);
      store_quad(lo + j, add_product(a, lower_factors(f, j), x));
      store_quad(hi + j, add_product(a, upper_factors(f, j), x));
    }
#endif
    for (; j < m; ++j) {
      const CFloat a = lo[j];
      const CFloat x = hi[j];
      lo[j] = add_product(a, lower_factor(f, j), x);
      hi[j] = add_product(a, upper_factor(f, j), x);
    }
  }
}

#if SPECPLOT_AVX
// Stages 1 to 3 of a row of n >= 8 samples, in place: each group of eight
// samples is one register pair, and every stage of the three combines
// samples within it.
SPECPLOT_AVX_CODE void row_stages123_avx(CFloat* row, std::uint32_t n, const StageFactors& f3) {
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
    Oct v = load_oct(row + j);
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
    store_oct(row + j, add_product(a, t3, x));
  }
}

// transform_row for n >= 8: stages 1 to 3 together, then the general
// stages two at a time from stage 4.
SPECPLOT_AVX_CODE void transform_row_avx(CFloat* row, const FftPlan& plan) {
  const std::uint32_t n = plan.length;
  const std::uint32_t levels = plan.log2_length;
  row_stages123_avx(row, n, stage_factors(plan, 3));
  std::uint32_t s = 4;
  for (; s + 1 <= levels; s += 2) {
    row_stage_pair_avx(row, n, s, stage_factors(plan, s), stage_factors(plan, s + 1));
  }
  if (s == levels) row_stage_avx(row, n, s, stage_factors(plan, s));
}
#endif

// The transform of one row, in place: stages 1 and 2 together, then the
// general stages two at a time, the last one alone when their number is
// odd. The factor tables must have been built for the plan.
void transform_row(CFloat* row, const FftPlan& plan) {
  const std::uint32_t n = plan.length;
  const std::uint32_t levels = plan.log2_length;
  if (levels == 0) return;
  if (levels == 1) {
    vector_stage1(row);
    return;
  }
#if SPECPLOT_AVX
  if (avx_loops && levels >= 3) {
    transform_row_avx(row, plan);
    return;
  }
#endif
  vector_stages12(row, row, n);
  std::uint32_t s = 3;
  for (; s + 1 <= levels; s += 2) {
    row_stage_pair(row, n, s, stage_factors(plan, s), stage_factors(plan, s + 1));
  }
  if (s == levels) row_stage(row, n, s, stage_factors(plan, s));
}

}  // namespace

void bit_reverse_2d(const CFloat* spatial, CFloat* spectrum, const std::uint32_t* row_table,
                    const std::uint32_t* column_table, std::uint32_t log2_height,
                    std::uint32_t log2_width, std::uint32_t height, std::uint32_t width) {
  // Reversing one or no bits changes no index.
  if (log2_height <= 1 && log2_width <= 1) {
    std::memcpy(spectrum, spatial, sizeof(CFloat) * std::size_t{height} * width);
    return;
  }
  for (std::uint32_t y = 0; y < height; ++y) {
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
    for (std::uint32_t x = 0; x < width; ++x) target[x] = source[column_table[x]];
  }
}

void radix2_stage(const CFloat* input, CFloat* output, std::uint32_t stride,
                  const CFloat* twiddles, std::uint32_t stage, std::uint32_t n) {
  // Output k and output k + m share their inputs in[k] and in[k + m] (k
  // below m within its group of 2m); their factors are entries j b and
  // j b + n/2 for the offset j of k within the group.
  const std::uint32_t m = std::uint32_t{1} << (stage - 1);
  const std::uint32_t b = n >> stage;
  const std::uint32_t half = n >> 1;
  for (std::uint32_t group = 0; group < n; group += 2 * m) {
    const CFloat* in_lo = input + group;
    const CFloat* in_hi = in_lo + m;
    CFloat* out_lo = output + std::size_t{group} * stride;
    CFloat* out_hi = out_lo + std::size_t{m} * stride;
    std::uint32_t j = 0;
#if SPECPLOT_SSE2
    for (; j + 4 <= m; j += 4) {  // m is at least 4 from stage 3 on
      const Quad a = load_quad(in_lo + j);
      const Quad x = load_quad(in_hi + j);
      const CFloat* t = twiddles + std::size_t{j} * b;
      const Quad t_lo = b == 1 ? load_quad(t) : load_quad_strided(t, b);
      const Quad t_hi = b == 1 ? load_quad(t + half) : load_quad_strided(t + half, b);
      if (stride == 1) {
        store_quad(out_lo + j, add_product(a, t_lo, x));
        store_quad(out_hi + j, add_product(a, t_hi, x));
      } else {
        store_quad_strided(out_lo + std::size_t{j} * stride, stride, add_product(a, t_lo, x));
        store_quad_strided(out_hi + std::size_t{j} * stride, stride, add_product(a, t_hi, x));
      }
    }
#endif
    for (; j < m; ++j) {
      const std::size_t t = std::size_t{j} * b;
      out_lo[j * std::size_t{stride}] = add_product(in_lo[j], twiddles[t], in_hi[j]);
      out_hi[j * std::size_t{stride}] = add_product(in_lo[j], twiddles[t + half], in_hi[j]);
    }
  }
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
            FftPlan& width_plan) {
  const std::uint32_t height = height_plan.length;
  const std::uint32_t width = width_plan.length;
  const std::uint32_t levels = height_plan.log2_length;
  const std::uint32_t count = width < kStripWidth ? width : kStripWidth;

  // How many of the column stages run on blocks of rows (early), and how
  // many on whole rows afterwards (late: 0, 1 or 2). Short columns run all
  // their stages in place; longer ones on blocks of as many rows of a strip
  // as the height plan's two working vectors hold: 2 n / count rows.
  std::uint32_t early = levels;
  bool buffered = false;
  if (levels > 4) {
    buffered = true;
    for (std::uint32_t c = count; c > 2; c >>= 1) --early;
  }
  const std::uint32_t block_rows = std::uint32_t{1} << early;

  bit_reverse_2d(spatial, spectrum, height_plan.bit_reversal, width_plan.bit_reversal, levels,
                 width_plan.log2_length, height, width);
  if (width == 1) {  // the one column is a contiguous vector: transform it as a row
    build_row_factors(height_plan);
    transform_row(spectrum, height_plan);
    return;
  }

  // Columns, early stages, on strips of `count` columns and blocks of rows.
  for (std::uint32_t x = 0; x < width; x += count) {
    for (std::uint32_t first_row = 0; first_row < height; first_row += block_rows) {
      CFloat* rows = spectrum + std::size_t{first_row} * width + x;
      if (!buffered) {
        if (early > 0) column_stages(rows, width, count, block_rows, 1, early, height_plan);
        continue;
      }
      CFloat* block = height_plan.scratch_a;
      for (std::uint32_t y = 0; y < block_rows; ++y) {
        if (y + kRowsAhead < block_rows) prefetch(rows + std::size_t{y + kRowsAhead} * width);
        copy_segment(rows + std::size_t{y} * width, block + std::size_t{y} * count, count);
      }
      column_stages(block, count, count, block_rows, 1, early, height_plan);
      for (std::uint32_t y = 0; y < block_rows; ++y) {
        if (y + kRowsAhead < block_rows) prefetch(rows + std::size_t{y + kRowsAhead} * width);
        copy_segment(block + std::size_t{y} * count, rows + std::size_t{y} * width, count);
      }
    }
  }

  // Late column stages on whole rows, each group of rows then finished by
  // the row transforms while it is in cache. The row factor tables are
  // built only now: the two plans may be one and the same, whose working
  // vectors the early stages have just used.
  build_row_factors(width_plan);
  auto finish_row = [&](std::uint32_t y) {
    transform_row(spectrum + std::size_t{y} * width, width_plan);
  };
  const CFloat* twiddles = height_plan.twiddles;
  const std::uint32_t half = height >> 1;
  switch (levels - early) {
    case 0:
      for (std::uint32_t y = 0; y < height; ++y) finish_row(y);
      break;
    case 1: {  // stage `levels` pairs row j with row j + n/2
      for (std::uint32_t j = 0; j < half; ++j) {
        CFloat* lo = spectrum + std::size_t{j} * width;
        segments_butterfly(lo, lo + std::size_t{half} * width, twiddles[j], twiddles[j + half],
                           width);
        finish_row(j);
        finish_row(j + half);
      }
      break;
    }
    default: {  // stages levels - 1 and levels on rows j + q n/4, q = 0..3
      const std::uint32_t quarter = height >> 2;
      for (std::uint32_t j = 0; j < quarter; ++j) {
        const Radix4Factors f = {twiddles[2 * j],     twiddles[2 * j + half],
                                 twiddles[j],         twiddles[j + half],
                                 twiddles[j + quarter], twiddles[j + quarter + half]};
        CFloat* r0 = spectrum + std::size_t{j} * width;
        const std::size_t q = std::size_t{quarter} * width;
        segments_radix4(r0, r0 + q, r0 + 2 * q, r0 + 3 * q, f, width);
        for (std::uint32_t k = 0; k < 4; ++k) finish_row(j + k * quarter);
      }
      break;
    }
  }
}

}  // namespace specplot

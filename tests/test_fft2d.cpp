#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <algorithm>
#include <numbers>
#include <random>
#include <vector>

#include "specplot/fft2d.h"
#include "specplot/detail/fft2d.h"
#include "specplot/fft_plan.h"

namespace {

using specplot::CFloat;
using specplot::FftPlan;
using Canvas = std::vector<CFloat>;

struct Shape {
  std::uint32_t log2_height;
  std::uint32_t log2_width;
  std::uint32_t height() const { return 1u << log2_height; }
  std::uint32_t width() const { return 1u << log2_width; }
  std::size_t area() const { return std::size_t{height()} * width(); }
};

std::ostream& operator<<(std::ostream& out, const Shape& s) {
  return out << s.height() << " x " << s.width();
}

// The two plans of a canvas, destroyed with the test.
struct Plans {
  specplot::FftPlanHandle height;
  specplot::FftPlanHandle width;
  explicit Plans(Shape s)
      : height(specplot::make_fft_plan(s.log2_height)),
        width(specplot::make_fft_plan(s.log2_width)) {}
};

// The working vectors hold garbage between transforms; NaN there would show
// in the result if a transform read any of it before writing it.
void poison_scratch(FftPlan& plan) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::fill_n(plan.scratch_a, 2 * std::size_t{plan.length}, CFloat{nan, nan});
}

Canvas transform_with(const Canvas& spatial, FftPlan& height_plan, FftPlan& width_plan) {
  poison_scratch(height_plan);
  poison_scratch(width_plan);
  Canvas spectrum(spatial.size(), CFloat{-7.0f, -7.0f});
  specplot::fft_2d(spatial.data(), spectrum.data(), height_plan, width_plan);
  return spectrum;
}

Canvas transform(const Canvas& spatial, Shape s) {
  Plans plans(s);
  EXPECT_NE(plans.height, nullptr);
  EXPECT_NE(plans.width, nullptr);
  return transform_with(spatial, *plans.height, *plans.width);
}

// Complex samples with both parts uniform in [-1, 1).
Canvas random_complex(Shape s, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  Canvas c(s.area());
  for (CFloat& v : c) v = {value(rng), value(rng)};
  return c;
}

// Samples like the program's: a byte times 2^-8, sign alternating in a
// checkerboard, imaginary part 0.
Canvas random_real(Shape s, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  Canvas c(s.area());
  for (std::uint32_t y = 0; y < s.height(); ++y) {
    for (std::uint32_t x = 0; x < s.width(); ++x) {
      const float v = static_cast<float>(byte(rng)) * 0.00390625f;
      c[std::size_t{y} * s.width() + x] = {(x + y) % 2 ? -v : v, 0.0f};
    }
  }
  return c;
}

bool same_bits(const Canvas& a, const Canvas& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(CFloat)) == 0;
}

// ---- The rules, written plainly ------------------------------------------
//
// A reference transform that follows the butterfly rules (stated at the top
// of specplot/fft2d.cpp) one output at a time: each column gathered into its
// own vector, every stage out of place.

std::vector<CFloat> reference_1d(std::vector<CFloat> v, const FftPlan& plan) {
  const std::uint32_t n = plan.length;
  std::vector<CFloat> out(n);
  for (std::uint32_t s = 1; s <= plan.log2_length; ++s) {
    if (s == 1) {
      for (std::uint32_t j = 0; j < n; j += 2) {
        out[j] = {v[j].re + v[j + 1].re, v[j].im + v[j + 1].im};
        out[j + 1] = {v[j].re - v[j + 1].re, v[j].im - v[j + 1].im};
      }
    } else if (s == 2) {
      for (std::uint32_t j = 0; j < n; j += 4) {
        out[j] = {v[j].re + v[j + 2].re, v[j].im + v[j + 2].im};
        out[j + 2] = {v[j].re - v[j + 2].re, v[j].im - v[j + 2].im};
        out[j + 1] = {v[j + 1].re + v[j + 3].im, v[j + 1].im - v[j + 3].re};
        out[j + 3] = {v[j + 1].re - v[j + 3].im, v[j + 1].im + v[j + 3].re};
      }
    } else {
      const std::uint32_t m = 1u << (s - 1);
      const std::uint32_t b = n >> s;
      for (std::uint32_t k = 0; k < n; ++k) {
        const CFloat a = v[k & ~m];
        const CFloat x = v[k | m];
        const CFloat t = plan.twiddles[(std::uint64_t{k} * b) % n];
        const float pr = t.re * x.re - t.im * x.im;
        const float pi = t.re * x.im + t.im * x.re;
        out[k] = {a.re + pr, a.im + pi};
      }
    }
    v.swap(out);
  }
  return v;
}

Canvas reference_2d(const Canvas& spatial, Shape s) {
  Plans plans(s);
  const std::uint32_t h = s.height();
  const std::uint32_t w = s.width();
  Canvas c(spatial.size());
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      c[std::size_t{y} * w + x] =
          spatial[std::size_t{plans.height->bit_reversal[y]} * w + plans.width->bit_reversal[x]];
    }
  }
  std::vector<CFloat> v(h);
  for (std::uint32_t x = 0; x < w; ++x) {
    for (std::uint32_t y = 0; y < h; ++y) v[y] = c[std::size_t{y} * w + x];
    v = reference_1d(v, *plans.height);
    for (std::uint32_t y = 0; y < h; ++y) c[std::size_t{y} * w + x] = v[y];
  }
  v.resize(w);
  for (std::uint32_t y = 0; y < h; ++y) {
    std::copy_n(c.begin() + std::size_t{y} * w, w, v.begin());
    v = reference_1d(v, *plans.width);
    std::copy_n(v.begin(), w, c.begin() + std::size_t{y} * w);
  }
  return c;
}

// The definition, summed directly in double precision.
std::vector<std::complex<double>> dft_2d(const Canvas& f, Shape s) {
  const std::uint32_t h = s.height();
  const std::uint32_t w = s.width();
  auto roots = [](std::uint32_t n) {
    std::vector<std::complex<double>> r(n);
    for (std::uint32_t k = 0; k < n; ++k) r[k] = std::polar(1.0, -2.0 * std::numbers::pi * k / n);
    return r;
  };
  const auto rh = roots(h);
  const auto rw = roots(w);
  std::vector<std::complex<double>> out(f.size());
  for (std::uint32_t u = 0; u < h; ++u) {
    for (std::uint32_t v = 0; v < w; ++v) {
      std::complex<double> sum = 0;
      for (std::uint32_t y = 0; y < h; ++y) {
        const std::complex<double> ry = rh[(std::uint64_t{u} * y) % h];
        for (std::uint32_t x = 0; x < w; ++x) {
          const CFloat& p = f[std::size_t{y} * w + x];
          sum += std::complex<double>(p.re, p.im) * ry * rw[(std::uint64_t{v} * x) % w];
        }
      }
      out[std::size_t{u} * w + v] = sum;
    }
  }
  return out;
}

// sqrt(sum |have - want|^2 / sum |want|^2).
double relative_error(const Canvas& have, const std::vector<std::complex<double>>& want) {
  double error = 0;
  double norm = 0;
  for (std::size_t i = 0; i < have.size(); ++i) {
    error += std::norm(std::complex<double>(have[i].re, have[i].im) - want[i]);
    norm += std::norm(want[i]);
  }
  return norm == 0 ? std::sqrt(error) : std::sqrt(error / norm);
}

// ---- Bit-exactness against the rules -------------------------------------
//
// The reference rounds every product and every sum on its own, as this file
// is built with -ffp-contract=off; a transform loop that fused a multiply
// and an add would differ from it in the last bits of random samples.

TEST(Fft2d, EveryBitEqualsThePlainRules) {
  const Shape shapes[] = {
      {0, 0}, {0, 1}, {1, 0}, {0, 2}, {2, 0}, {0, 10}, {10, 0}, {1, 1}, {1, 3},  {3, 1},
      {2, 3}, {3, 2}, {2, 2}, {3, 3}, {4, 4}, {5, 6},  {6, 5},  {1, 9}, {9, 1},  {4, 7},
      {7, 4}, {8, 8}, {2, 11}, {11, 2},
  };
  std::uint32_t seed = 1;
  for (const Shape& s : shapes) {
    for (const Canvas& spatial : {random_complex(s, seed), random_real(s, seed + 1)}) {
      const Canvas before = spatial;
      const Canvas want = reference_2d(spatial, s);
      EXPECT_TRUE(same_bits(transform(spatial, s), want)) << s;
      EXPECT_TRUE(same_bits(spatial, before)) << s << ": spatial changed";
      if (s.log2_height == s.log2_width) {  // one plan may serve both sides
        const specplot::FftPlanHandle plan = specplot::make_fft_plan(s.log2_height);
        ASSERT_NE(plan, nullptr);
        EXPECT_TRUE(same_bits(transform_with(spatial, *plan, *plan), want)) << s << ", one plan";
      }
    }
    seed += 2;
  }
}

// Canvases of 64 MiB and more are written around the caches where the
// spectrum starts on a cache line; one sample further on, the same transform
// keeps to ordinary stores. Both must give the same bits.
TEST(Fft2d, LargeCanvasGivesTheSameBitsWhereverTheSpectrumStarts) {
  const Shape s{12, 11};
  const Canvas spatial = random_real(s, 42);
  Plans plans(s);
  ASSERT_NE(plans.height, nullptr);
  ASSERT_NE(plans.width, nullptr);
  struct Free {
    void operator()(CFloat* p) const { std::free(p); }
  };
  const std::size_t bytes = (s.area() + 8) * sizeof(CFloat);
  std::unique_ptr<CFloat[], Free> lined(static_cast<CFloat*>(std::aligned_alloc(64, bytes)));
  std::unique_ptr<CFloat[], Free> shifted(static_cast<CFloat*>(std::aligned_alloc(64, bytes)));
  ASSERT_NE(lined, nullptr);
  ASSERT_NE(shifted, nullptr);
  specplot::fft_2d(spatial.data(), lined.get(), *plans.height, *plans.width);
  specplot::fft_2d(spatial.data(), shifted.get() + 1, *plans.height, *plans.width);
  EXPECT_EQ(std::memcmp(lined.get(), shifted.get() + 1, s.area() * sizeof(CFloat)), 0);
}

// This file is built against each set of loops in turn; each build must run
// the loops it is meant to check: the plain ones, the four-wide ones, and on a
// processor with AVX the eight-wide ones unless they are left out. Without
// AVX the eight-wide build falls back to the four-wide loops, and the test is
// reported as skipped, so a run that never reached the AVX loops says so.
TEST(Fft2d, RunsTheLoopsThisBuildChecks) {
#if defined(SPECPLOT_PORTABLE_LOOPS) || !defined(__SSE2__)
  EXPECT_EQ(specplot::fft_2d_lane_count(), 1);
#elif defined(SPECPLOT_NO_AVX) || !defined(__GNUC__)
  EXPECT_EQ(specplot::fft_2d_lane_count(), 4);
#else
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx")) {
    EXPECT_EQ(specplot::fft_2d_lane_count(), 8);
  } else {
    EXPECT_EQ(specplot::fft_2d_lane_count(), 4);
    GTEST_SKIP() << "no AVX on this processor: the eight-wide loops were not tested";
  }
#endif
}

TEST(BitReverse2d, PermutesRowsAndColumnsOrCopies) {
  for (const Shape& s : {Shape{2, 3}, Shape{0, 3}, Shape{1, 1}, Shape{1, 0}}) {
    Plans plans(s);
    const std::uint32_t h = s.height();
    const std::uint32_t w = s.width();
    Canvas spatial(s.area());
    for (std::uint32_t i = 0; i < spatial.size(); ++i) spatial[i] = {float(i), -float(i)};
    Canvas spectrum(s.area());
    specplot::bit_reverse_2d(spatial.data(), spectrum.data(), plans.height->bit_reversal,
                             plans.width->bit_reversal, s.log2_height, s.log2_width, h, w);
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        const float want = float(plans.height->bit_reversal[y] * w + plans.width->bit_reversal[x]);
        EXPECT_EQ(spectrum[y * w + x].re, want) << s << " at " << y << ", " << x;
        EXPECT_EQ(spectrum[y * w + x].im, -want) << s << " at " << y << ", " << x;
      }
    }
  }
  // 4 x 8: row 1 comes from row 2, column 1 from column 4.
  Plans plans(Shape{2, 3});
  EXPECT_EQ(plans.height->bit_reversal[1], 2u);
  EXPECT_EQ(plans.width->bit_reversal[1], 4u);
}

// ---- Small transforms whose every output is known exactly ---------------

TEST(Fft2d, OneByOneIsACopy) {
  for (const CFloat v : {CFloat{0.75f, -0.0f}, CFloat{-0.0f, 3.0e-39f}, CFloat{1.0e30f, -2.5f}}) {
    const Canvas have = transform({v}, {0, 0});
    EXPECT_TRUE(same_bits(have, {v}));
  }
}

TEST(Fft2d, SmallCasesExactly) {
  // 1 x 4: only the row pass runs; an impulse spreads to every frequency.
  EXPECT_TRUE(same_bits(transform({{1, 0}, {0, 0}, {0, 0}, {0, 0}}, {0, 2}),
                        {{1, 0}, {1, 0}, {1, 0}, {1, 0}}));
  // 2 x 2 with p, q in row 0 and r, t in row 1 (small integers: exact).
  const CFloat p{1, 10}, q{2, 20}, r{4, 40}, t{8, 80};
  auto sum = [](float a, float b, float c, float d) { return a + b + c + d; };
  const Canvas want = {
      {sum(p.re, q.re, r.re, t.re), sum(p.im, q.im, r.im, t.im)},
      {sum(p.re, -q.re, r.re, -t.re), sum(p.im, -q.im, r.im, -t.im)},
      {sum(p.re, q.re, -r.re, -t.re), sum(p.im, q.im, -r.im, -t.im)},
      {sum(p.re, -q.re, -r.re, t.re), sum(p.im, -q.im, -r.im, t.im)},
  };
  const Canvas have = transform({p, q, r, t}, {1, 1});
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(have[i].re, want[i].re) << "sample " << i;
    EXPECT_EQ(have[i].im, want[i].im) << "sample " << i;
  }
}

TEST(Fft2d, ConstantCanvasConcentratesAtZeroFrequency) {
  const Shape s{3, 3};
  const Canvas have = transform(Canvas(s.area(), CFloat{1, 0}), s);
  EXPECT_EQ(have[0].re, 64.0f);
  EXPECT_EQ(have[0].im, 0.0f);
  for (std::size_t i = 1; i < have.size(); ++i) {
    EXPECT_NEAR(have[i].re, 0.0f, 1e-5f) << "sample " << i;
    EXPECT_NEAR(have[i].im, 0.0f, 1e-5f) << "sample " << i;
  }
}

TEST(Fft2d, ImpulseGivesOneEverywhere) {
  for (const Shape& s : {Shape{0, 5}, Shape{5, 0}, Shape{3, 4}, Shape{6, 6}, Shape{2, 9}}) {
    Canvas spatial(s.area(), CFloat{0, 0});
    spatial[0] = {1, 0};
    const Canvas have = transform(spatial, s);
    for (std::size_t i = 0; i < have.size(); ++i) {
      EXPECT_NEAR(have[i].re, 1.0f, 1e-6f) << s << " sample " << i;
      EXPECT_NEAR(have[i].im, 0.0f, 1e-6f) << s << " sample " << i;
    }
  }
}

TEST(Fft2d, RealInputIsConjugateSymmetric) {
  for (const Shape& s : {Shape{0, 6}, Shape{6, 0}, Shape{3, 5}, Shape{6, 6}, Shape{9, 7}}) {
    const Canvas have = transform(random_real(s, 7), s);
    const std::uint32_t h = s.height();
    const std::uint32_t w = s.width();
    float largest = 0;
    for (const CFloat& v : have) largest = std::max(largest, std::hypot(v.re, v.im));
    float worst = 0;
    for (std::uint32_t u = 0; u < h; ++u) {
      for (std::uint32_t v = 0; v < w; ++v) {
        const CFloat a = have[std::size_t{u} * w + v];
        const CFloat b = have[std::size_t{(h - u) % h} * w + (w - v) % w];
        worst = std::max(worst, std::hypot(a.re - b.re, a.im + b.im));
      }
    }
    EXPECT_LT(worst, 1e-5f * largest) << s;
  }
}

// ---- Against the definition ----------------------------------------------
//
// The factor tables are deliberately uncorrected: their angles drift by
// accumulated rounding along the table, which at length 4096 puts the
// relative error near 5e-5 rather than the 1e-7 of exact factors. A wrong
// factor, index or sign anywhere gives errors of 1e-2 and more.

TEST(Fft2d, AgreesWithTheDefinitionAtEveryLength) {
  for (std::uint32_t levels = 0; levels <= 12; ++levels) {
    const Shape s{0, levels};
    const Canvas spatial = random_complex(s, 100 + levels);
    const double error = relative_error(transform(spatial, s), dft_2d(spatial, s));
    EXPECT_LT(error, 1e-4) << s;
  }
}

TEST(Fft2d, AgreesWithTheDefinitionOnCanvases) {
  for (const Shape& s : {Shape{1, 1}, Shape{2, 3}, Shape{3, 2}, Shape{4, 4}, Shape{1, 6},
                         Shape{6, 1}, Shape{5, 6}, Shape{6, 6}, Shape{6, 0}}) {
    for (const Canvas& spatial : {random_complex(s, 5), random_real(s, 6)}) {
      const double error = relative_error(transform(spatial, s), dft_2d(spatial, s));
      EXPECT_LT(error, 1e-4) << s;
    }
  }
}

}  // namespace

// ---- Threads ---------------------------------------------------------------
//
// Rows and strips of columns shared among any number of threads give the one
// thread's bits, with threads of the call's own and with a pool reused by
// every call; the shapes cover the in-place columns (up to 16 rows), the
// blocked ones with few and many strips, one row or one column, and a canvas
// of 64 MiB (written around the caches).
TEST(Fft2dThreads, EveryThreadCountGivesTheBitsOfOne) {
  const Shape shapes[] = {{0, 6}, {6, 0}, {3, 9}, {4, 4}, {5, 5}, {9, 3}, {7, 10},
                          {10, 10}, {11, 6}, {12, 11}};
  const bmpio::ThreadPoolHandle pool = bmpio::make_thread_pool(8);
  ASSERT_NE(pool, nullptr);
  std::uint32_t seed = 100;
  for (const Shape& s : shapes) {
    const Canvas spatial = random_real(s, seed++);
    Plans plans(s);
    ASSERT_NE(plans.height, nullptr);
    ASSERT_NE(plans.width, nullptr);
    const Canvas want = transform_with(spatial, *plans.height, *plans.width);
    Canvas have(spatial.size());
    for (unsigned count = 1; count <= 9; ++count) {
      for (bmpio::ThreadPool* p : {static_cast<bmpio::ThreadPool*>(nullptr), pool.get()}) {
        poison_scratch(*plans.height);
        poison_scratch(*plans.width);
        std::fill(have.begin(), have.end(), CFloat{-7.0f, -7.0f});
        specplot::fft_2d(spatial.data(), have.data(), *plans.height, *plans.width,
                         bmpio::Threads{count, p});
        EXPECT_TRUE(same_bits(have, want))
            << s << ", " << count << " threads" << (p != nullptr ? " from the pool" : "");
      }
    }
  }
}

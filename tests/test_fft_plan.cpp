#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "specplot/fft_plan.h"
#include "specplot/detail/fft_plan.h"

// Every allocation of this test program goes through the functions below, so
// a test can watch the requests a plan makes, make one of them fail, and see
// what is freed and in which order. They pass straight through to malloc and
// free otherwise.
namespace {

struct AllocationLog {
  bool recording = false;
  int fail_at = 0;  // 1-based index of the nothrow request to refuse; 0 for none
  int nothrow_requests = 0;
  std::vector<std::size_t> sizes;
  std::vector<void*> obtained;
  std::vector<void*> freed;
};
AllocationLog g_log;

void* allocate(std::size_t size, bool nothrow) {
  if (g_log.recording && nothrow) {
    ++g_log.nothrow_requests;
    g_log.sizes.push_back(size);
    if (g_log.nothrow_requests == g_log.fail_at) return nullptr;
  }
  void* p = std::malloc(size == 0 ? 1 : size);
  if (g_log.recording && nothrow) g_log.obtained.push_back(p);
  return p;
}

void release(void* p) {
  if (p == nullptr) return;
  if (g_log.recording) {
    for (void* q : g_log.obtained) {
      if (q == p) g_log.freed.push_back(p);
    }
  }
  std::free(p);
}

// Starts a fresh log; vectors are reserved up front so that the log's own
// allocations never land in it.
void start_log(int fail_at) {
  g_log = AllocationLog{};
  g_log.sizes.reserve(16);
  g_log.obtained.reserve(16);
  g_log.freed.reserve(16);
  g_log.fail_at = fail_at;
  g_log.recording = true;
}

}  // namespace

// The plain forms are never refused on purpose; built without exceptions,
// they stop the program when malloc itself fails.
void* operator new(std::size_t size) {
  void* p = allocate(size, false);
  if (p == nullptr) std::abort();
  return p;
}
void* operator new[](std::size_t size) {
  void* p = allocate(size, false);
  if (p == nullptr) std::abort();
  return p;
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, true); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, true); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace {

using specplot::CFloat;
using specplot::FftPlan;

std::uint32_t bits_of(float f) { return std::bit_cast<std::uint32_t>(f); }

// i with its low `levels` bits in reverse order, one bit at a time.
std::uint32_t reverse_bits(std::uint32_t i, std::uint32_t levels) {
  std::uint32_t r = 0;
  for (std::uint32_t b = 0; b < levels; ++b) r |= ((i >> b) & 1u) << (levels - 1 - b);
  return r;
}

TEST(ByteReversalTable, EveryEntryIsItsByteReversed) {
  EXPECT_EQ(specplot::byte_reversal_table[1], 128);
  EXPECT_EQ(specplot::byte_reversal_table[2], 64);
  EXPECT_EQ(specplot::byte_reversal_table[3], 192);
  EXPECT_EQ(specplot::byte_reversal_table[16], 8);
  for (std::uint32_t b = 0; b < 256; ++b) {
    EXPECT_EQ(specplot::byte_reversal_table[b], reverse_bits(b, 8)) << "entry " << b;
  }
}

// Lengths 1 to 8: entry i of the permutation is i with its log2-length low
// bits reversed, and the factor table and both working vectors lie in one
// block, in that order.
TEST(FftPlan, SmallPlansHoldTheirBitReversalAndOneBlock) {
  struct Case {
    std::uint32_t levels;
    std::vector<std::uint32_t> bit_reversal;
  };
  const Case cases[] = {
      {0, {0}},
      {1, {0, 1}},
      {2, {0, 2, 1, 3}},
      {3, {0, 4, 2, 6, 1, 5, 3, 7}},
  };
  for (const Case& c : cases) {
    const specplot::FftPlanHandle plan = specplot::make_fft_plan(c.levels);
    ASSERT_NE(plan, nullptr) << "log2 length " << c.levels;
    EXPECT_EQ(plan->log2_length, c.levels);
    EXPECT_EQ(plan->length, c.bit_reversal.size());
    EXPECT_EQ(std::vector<std::uint32_t>(plan->bit_reversal, plan->bit_reversal + plan->length),
              c.bit_reversal)
        << "log2 length " << c.levels;
    // The factor table and the two working vectors share one block.
    EXPECT_EQ(plan->scratch_a, plan->twiddles + plan->length);
    EXPECT_EQ(plan->scratch_b, plan->twiddles + 2 * plan->length);
  }
}

TEST(FftPlan, TwiddlesOfLengthsOneTwoAndFourBitForBit) {
  struct Case {
    std::uint32_t levels;
    std::vector<std::uint32_t> bits;  // re, im of each entry
  };
  // Length 4 follows the angles 0, -1.5707964, -3.1415927, -4.712389 (each
  // the previous one minus the step in single precision), whose cosines and
  // sines rounded to single precision are not the exact 0 and +-1.
  const Case cases[] = {
      {0, {0x3F800000, 0x00000000}},
      {1, {0x3F800000, 0x00000000, 0xBF800000, 0x00000000}},
      {2,
       {0x3F800000, 0x00000000, 0xB33BBD2E, 0xBF800000, 0xBF800000, 0x33BBBD2E, 0x324CDE2E,
        0x3F800000}},
  };
  for (const Case& c : cases) {
    const specplot::FftPlanHandle plan = specplot::make_fft_plan(c.levels);
    ASSERT_NE(plan, nullptr);
    std::vector<std::uint32_t> have;
    for (std::uint32_t k = 0; k < plan->length; ++k) {
      have.push_back(bits_of(plan->twiddles[k].re));
      have.push_back(bits_of(plan->twiddles[k].im));
    }
    EXPECT_EQ(have, c.bits) << "log2 length " << c.levels;
  }
  // The same two entries, from the standard library on the widened angles.
  const float a1 = -1.5707964f;
  const float a2 = a1 - 1.5707964f;
  const specplot::FftPlanHandle plan = specplot::make_fft_plan(2);
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(bits_of(plan->twiddles[1].re), bits_of(static_cast<float>(std::cos(double{a1}))));
  EXPECT_EQ(bits_of(plan->twiddles[1].im), bits_of(static_cast<float>(std::sin(double{a1}))));
  EXPECT_EQ(bits_of(plan->twiddles[2].re), bits_of(static_cast<float>(std::cos(double{a2}))));
  EXPECT_EQ(bits_of(plan->twiddles[2].im), bits_of(static_cast<float>(std::sin(double{a2}))));
  EXPECT_FLOAT_EQ(plan->twiddles[2].im, 8.742278e-8f);
}

TEST(TwiddleStep, IsTwoPiInSinglePrecisionOverTheLength) {
  EXPECT_EQ(bits_of(specplot::twiddle_step(2)), bits_of(1.5707964f));
  EXPECT_EQ(bits_of(specplot::twiddle_step(0)), 0x40C90FDBu);
  const float two_pi = 6.2831855f;
  for (std::uint32_t levels = 0; levels <= 20; ++levels) {
    const float want = two_pi / std::ldexp(1.0f, static_cast<int>(levels));
    EXPECT_EQ(bits_of(specplot::twiddle_step(levels)), bits_of(want)) << "log2 length " << levels;
  }
}

// The factor table follows an angle that steps down by repeated subtraction;
// a table built from k x step, or corrected by symmetry, differs from it.
TEST(FftPlan, TwiddlesFollowTheAccumulatedAngle) {
  for (std::uint32_t levels : {3u, 8u, 12u, 20u}) {
    const specplot::FftPlanHandle plan = specplot::make_fft_plan(levels);
    ASSERT_NE(plan, nullptr);
    const float step = specplot::twiddle_step(levels);
    float angle = 0.0f;
    std::uint32_t mismatches = 0;
    std::uint32_t differs_from_product = 0;
    for (std::uint32_t k = 0; k < plan->length; ++k) {
      const CFloat want = {static_cast<float>(std::cos(double{angle})),
                           static_cast<float>(std::sin(double{angle}))};
      const CFloat have = plan->twiddles[k];
      if (bits_of(have.re) != bits_of(want.re) || bits_of(have.im) != bits_of(want.im)) {
        if (mismatches++ < 4) ADD_FAILURE() << "log2 length " << levels << " entry " << k;
      }
      const float product_angle = -static_cast<float>(k) * step;
      if (static_cast<float>(std::cos(double{product_angle})) != have.re) ++differs_from_product;
      angle = angle - step;
    }
    EXPECT_EQ(mismatches, 0u) << "log2 length " << levels;
    if (levels >= 12) {
      EXPECT_GT(differs_from_product, 0u) << "log2 length " << levels;
    }
  }
}

TEST(FftPlan, BitReversalTableOfEveryLength) {
  for (std::uint32_t levels = 0; levels <= 20; ++levels) {
    const specplot::FftPlanHandle plan = specplot::make_fft_plan(levels);
    ASSERT_NE(plan, nullptr) << "log2 length " << levels;
    std::uint32_t mismatches = 0;
    for (std::uint32_t i = 0; i < plan->length; ++i) {
      if (plan->bit_reversal[i] != reverse_bits(i, levels) && mismatches++ < 4) {
        ADD_FAILURE() << "log2 length " << levels << " entry " << i << ": have "
                      << plan->bit_reversal[i] << ", want " << reverse_bits(i, levels);
      }
    }
  }
}

TEST(FftPlan, LengthLimit) {
  const specplot::FftPlanHandle plan = specplot::make_fft_plan(20);
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(plan->length, 1048576u);
  EXPECT_EQ(plan->bit_reversal[plan->length - 1], plan->length - 1);

  for (std::uint32_t levels : {21u, 32u, 0x80000000u, 0xFFFFFFFFu}) {
    start_log(0);
    EXPECT_EQ(specplot::create_fft_plan(levels), nullptr) << "log2 length " << levels;
    g_log.recording = false;
    EXPECT_EQ(g_log.nothrow_requests, 0) << "log2 length " << levels;
  }
}

// The order is a requirement: a plan asks for its record, its bit-reversal
// table and its block in that order, and gives them back in the reverse one.
TEST(FftPlan, RequestsRecordTableAndBlockAndFreesInReverse) {
  start_log(0);
  FftPlan* plan = specplot::create_fft_plan(5);
  ASSERT_NE(plan, nullptr);
  void* record = plan;
  void* table = plan->bit_reversal;
  void* block = plan->twiddles;
  specplot::destroy_fft_plan(plan);
  EXPECT_EQ(plan, nullptr);
  specplot::destroy_fft_plan(plan);  // a second call finds the holder empty
  g_log.recording = false;

  EXPECT_EQ(g_log.sizes, (std::vector<std::size_t>{sizeof(FftPlan), 4 * 32, 24 * 32}));
  EXPECT_EQ(g_log.obtained, (std::vector<void*>{record, table, block}));
  EXPECT_EQ(g_log.freed, (std::vector<void*>{block, table, record}));
}

// Only the set is required here: whatever was obtained before the refused
// request is freed, in any order, and nothing is requested after it.
TEST(FftPlan, FailedRequestFreesWhatWasObtained) {
  for (int fail_at = 1; fail_at <= 3; ++fail_at) {
    start_log(fail_at);
    FftPlan* plan = specplot::create_fft_plan(4);
    g_log.recording = false;
    EXPECT_EQ(plan, nullptr) << "request " << fail_at << " refused";
    EXPECT_EQ(g_log.nothrow_requests, fail_at) << "no request after the refused one";
    std::vector<void*> obtained = g_log.obtained;
    std::vector<void*> freed = g_log.freed;
    std::sort(obtained.begin(), obtained.end());
    std::sort(freed.begin(), freed.end());
    EXPECT_EQ(freed, obtained) << "request " << fail_at << " refused";
  }
}

}  // namespace

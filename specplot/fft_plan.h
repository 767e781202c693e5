// One-dimensional radix-2 FFT plans: tables computed once per length.
//
// A plan is read-only for the transform except its two scratch vectors, so
// one plan serves one transform at a time; different plans may be used on
// different threads at once. Own plans through FftPlanHandle.
#pragma once
#include "bmpio/export.h"
#include <array>
#include <cstdint>
#include <memory>

namespace specplot {

// The longest transform a plan is made for: 2^20 points.
inline constexpr std::uint32_t kMaxLog2Length = 20;
inline constexpr std::uint32_t kMaxPlanLength = std::uint32_t{1} << kMaxLog2Length;

// One complex sample: two IEEE single-precision floats, real part first.
struct CFloat {
  float re;
  float im;
};

// Everything a transform of one power-of-two length needs. twiddles,
// scratch_a and scratch_b are the three thirds of one block of 3 x length
// values that starts at twiddles.
struct FftPlan {
  std::uint32_t* bit_reversal;  // entry i: i with its log2_length low bits reversed
  CFloat* twiddles;             // entry k: (cos a_k, sin a_k), a_k ~ -2 pi k / length
  CFloat* scratch_a;            // working vectors, undefined between transforms
  CFloat* scratch_b;
  std::uint32_t log2_length;    // 0 to kMaxLog2Length
  std::uint32_t length;         // 1 << log2_length
};

// Entry b is b with its eight bits in reverse order.
BMPIO_API extern const std::array<std::uint8_t, 256> byte_reversal_table;

// A new plan owned by the caller, or null when log2_length is above
// kMaxLog2Length or an allocation fails (nothing is left allocated then). A
// plan of length n takes the record, 4 x n bytes of table and a block of
// 24 x n bytes.
BMPIO_API FftPlan* create_fft_plan(std::uint32_t log2_length);
// Frees the plan held by holder and empties it; an empty holder is left alone.
// The parts go in the reverse order of their requests: the block, the
// bit-reversal table, the record.
BMPIO_API void destroy_fft_plan(FftPlan*& holder);

// The owner of a plan: destroys it when it goes out of scope.
struct FftPlanDestroy {
  void operator()(FftPlan* plan) const noexcept { destroy_fft_plan(plan); }
};
using FftPlanHandle = std::unique_ptr<FftPlan, FftPlanDestroy>;

// create_fft_plan with its result owned: empty exactly when it returns null.
inline FftPlanHandle make_fft_plan(std::uint32_t log2_length) {
  return FftPlanHandle(create_fft_plan(log2_length));
}

// The plan's two tables, filled in place (create_fft_plan calls both):
// table[i] = i with its log2_length low bits reversed, for 2^log2_length
// entries; twiddles[k] = (cos a, sin a) of the angle stepped down from 0 by
// twiddle_step k times in single precision, for length entries.
BMPIO_API void build_bit_reversal_table(std::uint32_t* table, std::uint32_t log2_length);
BMPIO_API void build_twiddle_table(CFloat* twiddles, std::uint32_t log2_length, std::uint32_t length);

}  // namespace specplot

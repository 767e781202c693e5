// FFT plans: the bit-reversal permutation and the rotation factors of one
// power-of-two length, computed once. All of the transform's trigonometry
// happens here; the transforms themselves only add and multiply.
#include "specplot/fft_plan.h"
#include "specplot/detail/fft_plan.h"
#include "specplot/float_eval.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "bmpio/detail/bit_cast.h"
#include "bmpio/memory.h"

namespace specplot {

namespace {

using bmpio::detail::bit_cast;

// 2 pi rounded to single precision (6.2831855).
constexpr std::uint32_t kTwoPiBits = 0x40C90FDBu;
constexpr unsigned kExponentShift = 23;  // the 8-bit exponent field starts at bit 23

// Entry b is b with its eight bits in reverse order: bit k moves to bit 7 - k.
constexpr std::array<std::uint8_t, 256> make_byte_reversal_table() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned r = 0;
    for (unsigned k = 0; k < 8; ++k) r |= ((b >> k) & 1u) << (7 - k);
    table[b] = static_cast<std::uint8_t>(r);
  }
  return table;
}

constexpr std::array<std::uint8_t, 256> kByteReversal = make_byte_reversal_table();
static_assert(kByteReversal[1] == 0x80 && kByteReversal[2] == 0x40 && kByteReversal[3] == 0xC0 &&
              kByteReversal[16] == 0x08 && kByteReversal[0xF0] == 0x0F &&
              kByteReversal[0xFF] == 0xFF);

}  // namespace

const std::array<std::uint8_t, 256> byte_reversal_table = kByteReversal;

FftPlan* create_fft_plan(std::uint32_t log2_length) {
  if (log2_length > kMaxLog2Length) return nullptr;  // longer than the longest plan

  // Each part is owned here until the plan is complete, so a failed request
  // frees what was obtained before it: the table, then the record.
  std::unique_ptr<FftPlan> plan(new (std::nothrow) FftPlan{});
  if (!plan) return nullptr;
  const std::uint32_t length = std::uint32_t{1} << log2_length;
  auto bit_reversal = bmpio::request_block<std::uint32_t>(length);
  if (!bit_reversal) return nullptr;
  // One block holds the factor table and both working vectors, back to back.
  auto block = bmpio::request_block<CFloat>(3 * std::uint64_t{length});
  if (!block) return nullptr;

  plan->log2_length = log2_length;
  plan->length = length;
  plan->bit_reversal = bit_reversal.release();
  plan->twiddles = block.release();
  plan->scratch_a = plan->twiddles + length;
  plan->scratch_b = plan->twiddles + 2 * std::size_t{length};
  build_bit_reversal_table(plan->bit_reversal, log2_length);
  build_twiddle_table(plan->twiddles, log2_length, length);
  return plan.release();
}

void destroy_fft_plan(FftPlan*& holder) {
  if (holder == nullptr) return;
  const std::uint64_t length = holder->length;
  bmpio::release_bytes(holder->twiddles, 3 * length * sizeof(CFloat));  // the block
  bmpio::release_bytes(holder->bit_reversal, length * sizeof(std::uint32_t));
  delete holder;
  holder = nullptr;
}

void build_bit_reversal_table(std::uint32_t* table, std::uint32_t log2_length) {
  const std::uint32_t n = std::uint32_t{1} << log2_length;
  table[0] = 0;
  // Reverse all 32 bits a byte at a time, then keep the top log2_length of
  // them. Only lengths of 4 or more reach the loop, so the shift is below 32.
  for (std::uint32_t i = 1; i + 1 < n; ++i) {
    const std::uint32_t r = (std::uint32_t{byte_reversal_table[i & 0xFF]} << 24) |
                            (std::uint32_t{byte_reversal_table[(i >> 8) & 0xFF]} << 16) |
                            (std::uint32_t{byte_reversal_table[(i >> 16) & 0xFF]} << 8) |
                            std::uint32_t{byte_reversal_table[i >> 24]};
    table[i] = r >> (32 - log2_length);
  }
  table[n - 1] = n - 1;
}

float twiddle_step(std::uint32_t log2_length) {
  // Dividing by 2^L is exact in binary floating point: it lowers the exponent
  // field by L and leaves the mantissa alone. Working on the integer value of
  // the bit pattern keeps the result independent of the host's byte order.
  return bit_cast<float>(kTwoPiBits - (log2_length << kExponentShift));
}

void build_twiddle_table(CFloat* twiddles, std::uint32_t log2_length, std::uint32_t length) {
  if (length == 1) {
    twiddles[0] = {1.0f, 0.0f};
    return;
  }
  if (length == 2) {
    twiddles[0] = {1.0f, 0.0f};
    twiddles[1] = {-1.0f, 0.0f};
    return;
  }
  // The angle runs down from 0 by repeated single-precision subtraction, so
  // its rounding error accumulates along the table; the transform's exact
  // output depends on these very values, so they are left uncorrected.
  const float step = twiddle_step(log2_length);
  float angle = 0.0f;
  auto entry = [&](std::uint32_t k) {
    const double a = angle;
    twiddles[k] = {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
    angle = angle - step;
  };
  for (std::uint32_t k = 0; k < length; k += 4) {  // length is a multiple of 4
    entry(k);
    entry(k + 1);
    entry(k + 2);
    entry(k + 3);
  }
}

}  // namespace specplot

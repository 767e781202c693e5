// FFT plans: the bit-reversal permutation and the rotation factors of one
// power-of-two length, computed once. All of the transform's trigonometry
// happens here; the transforms themselves only add and multiply.
#include "specplot/fft_plan.h"
#include "specplot/float_eval.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>

namespace specplot {

namespace {

constexpr std::uint32_t kMaxLog2Length = 20;

// 2 pi rounded to single precision (6.2831855).
constexpr std::uint32_t kTwoPiBits = 0x40C90FDBu;
constexpr unsigned kExponentShift = 23;  // the 8-bit exponent field starts at bit 23

// A guarded heap request for count elements of T: a byte count of zero, or
// one that does not fit in 32 bits, is not made and yields null.
template <typename T>
T* request_array(std::uint32_t count) {
  if (count == 0) return nullptr;
  if (count > UINT32_MAX / sizeof(T)) return nullptr;
  return new (std::nothrow) T[count];
}

}  // namespace

const std::uint8_t byte_reversal_table[256] = {
    0x00, 0x80, 0x40, 0xC0, 0x20, 0xA0, 0x60, 0xE0, 0x10, 0x90, 0x50, 0xD0, 0x30, 0xB0, 0x70, 0xF0,
    0x08, 0x88, 0x48, 0xC8, 0x28, 0xA8, 0x68, 0xE8, 0x18, 0x98, 0x58, 0xD8, 0x38, 0xB8, 0x78, 0xF8,
    0x04, 0x84, 0x44, 0xC4, 0x24, 0xA4, 0x64, 0xE4, 0x14, 0x94, 0x54, 0xD4, 0x34, 0xB4, 0x74, 0xF4,
    0x0C, 0x8C, 0x4C, 0xCC, 0x2C, 0xAC, 0x6C, 0xEC, 0x1C, 0x9C, 0x5C, 0xDC, 0x3C, 0xBC, 0x7C, 0xFC,
    0x02, 0x82, 0x42, 0xC2, 0x22, 0xA2, 0x62, 0xE2, 0x12, 0x92, 0x52, 0xD2, 0x32, 0xB2, 0x72, 0xF2,
    0x0A, 0x8A, 0x4A, 0xCA, 0x2A, 0xAA, 0x6A, 0xEA, 0x1A, 0x9A, 0x5A, 0xDA, 0x3A, 0xBA, 0x7A, 0xFA,
    0x06, 0x86, 0x46, 0xC6, 0x26, 0xA6, 0x66, 0xE6, 0x16, 0x96, 0x56, 0xD6, 0x36, 0xB6, 0x76, 0xF6,
    0x0E, 0x8E, 0x4E, 0xCE, 0x2E, 0xAE, 0x6E, 0xEE, 0x1E, 0x9E, 0x5E, 0xDE, 0x3E, 0xBE, 0x7E, 0xFE,
    0x01, 0x81, 0x41, 0xC1, 0x21, 0xA1, 0x61, 0xE1, 0x11, 0x91, 0x51, 0xD1, 0x31, 0xB1, 0x71, 0xF1,
    0x09, 0x89, 0x49, 0xC9, 0x29, 0xA9, 0x69, 0xE9, 0x19, 0x99, 0x59, 0xD9, 0x39, 0xB9, 0x79, 0xF9,
    0x05, 0x85, 0x45, 0xC5, 0x25, 0xA5, 0x65, 0xE5, 0x15, 0x95, 0x55, 0xD5, 0x35, 0xB5, 0x75, 0xF5,
    0x0D, 0x8D, 0x4D, 0xCD, 0x2D, 0xAD, 0x6D, 0xED, 0x1D, 0x9D, 0x5D, 0xDD, 0x3D, 0xBD, 0x7D, 0xFD,
    0x03, 0x83, 0x43, 0xC3, 0x23, 0xA3, 0x63, 0xE3, 0x13, 0x93, 0x53, 0xD3, 0x33, 0xB3, 0x73, 0xF3,
    0x0B, 0x8B, 0x4B, 0xCB, 0x2B, 0xAB, 0x6B, 0xEB, 0x1B, 0x9B, 0x5B, 0xDB, 0x3B, 0xBB, 0x7B, 0xFB,
    0x07, 0x87, 0x47, 0xC7, 0x27, 0xA7, 0x67, 0xE7, 0x17, 0x97, 0x57, 0xD7, 0x37, 0xB7, 0x77, 0xF7,
    0x0F, 0x8F, 0x4F, 0xCF, 0x2F, 0xAF, 0x6F, 0xEF, 0x1F, 0x9F, 0x5F, 0xDF, 0x3F, 0xBF, 0x7F, 0xFF,
};

FftPlan* create_fft_plan(std::uint32_t log2_length) {
  if (log2_length > kMaxLog2Length) return nullptr;  // longer than 2^20

  FftPlan* plan = new (std::nothrow) FftPlan{};
  if (plan == nullptr) return nullptr;
  plan->log2_length = log2_length;
  plan->length = std::uint32_t{1} << log2_length;

  plan->bit_reversal = request_array<std::uint32_t>(plan->length);
  if (plan->bit_reversal == nullptr) {
    delete plan;
    return nullptr;
  }
  // One block holds the factor table and both working vectors, back to back.
  CFloat* block = nullptr;
  if (plan->length <= UINT32_MAX / 3) block = request_array<CFloat>(3 * plan->length);
  if (block == nullptr) {
    delete[] plan->bit_reversal;
    delete plan;
    return nullptr;
  }
  plan->twiddles = block;
  plan->scratch_a = block + plan->length;
  plan->scratch_b = block + 2 * std::size_t{plan->length};

  build_bit_reversal_table(plan->bit_reversal, log2_length);
  build_twiddle_table(plan->twiddles, log2_length, plan->length);
  return plan;
}

void destroy_fft_plan(FftPlan*& holder) {
  if (holder == nullptr) return;
  delete[] holder->twiddles;  // the start of the block
  delete[] holder->bit_reversal;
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
  return std::bit_cast<float>(kTwoPiBits - (log2_length << kExponentShift));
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

/*
 * Fills the grey table at compile time and binds GreyRamp to its bytes, so the table is ready
 * before any start-up code runs.
 */
#include "bmpio/tables.h"

namespace bmpio {
namespace {

// A function cannot return a bare array, so the struct carries it out of make_grey_ramp.
struct ColourTable {
  alignas(16) std::uint8_t bytes[kMaxTableBytes];
};

constexpr ColourTable make_grey_ramp() {
  ColourTable t{};
  for (unsigned i = 0; i < kMaxTableEntries; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    t.bytes[4 * i + 0] = v;
    t.bytes[4 * i + 1] = v;
    t.bytes[4 * i + 2] = v;
    t.bytes[4 * i + 3] = 0;
  }
  return t;
}

constexpr ColourTable kGreyRamp = make_grey_ramp();
static_assert(kGreyRamp.bytes[0] == 0 && kGreyRamp.bytes[3] == 0);
static_assert(kGreyRamp.bytes[4 * 128 + 0] == 128 && kGreyRamp.bytes[4 * 128 + 2] == 128 &&
              kGreyRamp.bytes[4 * 128 + 3] == 0);
// The last entry, 255, starts at byte 4 * 255 = 1020.
static_assert(kGreyRamp.bytes[1020] == 255 && kGreyRamp.bytes[1022] == 255 &&
              kGreyRamp.bytes[1023] == 0);

}  // namespace

const std::uint8_t (&GreyRamp)[kMaxTableBytes] = kGreyRamp.bytes;

}  // namespace bmpio

// The quantised palette computed as plainly as its rules read, one pixel at
// a time and with no shared code: the reference that every set of the
// quantiser's loops is compared with, in the tests and the benchmarks.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace bmptest {

// The 256 palette entries (blue, green, red, 0) that the two-level mean
// split, one assignment and one refinement give for the n pixels at rgb.
std::array<std::uint8_t, 1024> quantise_oracle(const std::uint8_t* rgb, std::size_t n);

}  // namespace bmptest

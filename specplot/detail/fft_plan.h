// The plans' own step, declared for the tests; not installed, not exported.
#pragma once
#include <cstdint>

namespace specplot {

// 2 pi in single precision divided by 2^log2_length, exactly.
float twiddle_step(std::uint32_t log2_length);

}  // namespace specplot

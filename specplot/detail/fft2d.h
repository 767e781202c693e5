// Which loops the transform runs, declared for the tests; not installed, not
// exported.
#pragma once

namespace specplot {

// Complex samples per register in the loops fft_2d runs on this build and
// processor: 8 (AVX, chosen at run time), 4 (SSE2) or 1 (plain loops). Every
// variant gives the same bits; the tests check each one.
int fft_2d_lane_count();

}  // namespace specplot

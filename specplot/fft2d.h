// The forward, unscaled two-dimensional FFT of a canvas of CFloat samples.
#pragma once
#include <cstdint>

#include "specplot/fft_plan.h"

namespace specplot {

// spectrum = DFT of spatial (PH x PW samples, row-major, PH = height_plan
// length, PW = width_plan length). spatial is left unchanged; the arrays do
// not overlap; both plans' scratch vectors are overwritten.
void fft_2d(const CFloat* spatial, CFloat* spectrum, FftPlan& height_plan,
            FftPlan& width_plan);

// spectrum[y][x] = spatial[row_table[y]][column_table[x]].
void bit_reverse_2d(const CFloat* spatial, CFloat* spectrum,
                    const std::uint32_t* row_table, const std::uint32_t* column_table,
                    std::uint32_t log2_height, std::uint32_t log2_width,
                    std::uint32_t height, std::uint32_t width);

// One general stage s >= 3 of a length-n transform: input contiguous, output
// written every stride samples.
void radix2_stage(const CFloat* input, CFloat* output, std::uint32_t stride,
                  const CFloat* twiddles, std::uint32_t stage, std::uint32_t n);

// Complex samples per register in the loops fft_2d runs on this build and
// processor: 8 (AVX, chosen at run time), 4 (SSE2) or 1 (plain loops). Every
// variant gives the same bits; the tests check each one.
int fft_2d_lane_count();

}  // namespace specplot

// The forward, unscaled two-dimensional FFT of a canvas of CFloat samples.
#pragma once
#include "bmpio/export.h"
#include <cstdint>

#include "bmpio/threads.h"
#include "specplot/fft_plan.h"

namespace specplot {

// spectrum = DFT of spatial (PH x PW samples, row-major, PH = height_plan
// length, PW = width_plan length). spatial is left unchanged; the arrays do
// not overlap; both plans' scratch vectors are overwritten. With more than
// one thread, rows and strips of columns are shared among them, each with
// working vectors of its own (2 PH samples each beyond the first thread's),
// and every sample is the same as on one thread.
BMPIO_API void fft_2d(const CFloat* spatial, CFloat* spectrum, FftPlan& height_plan,
            FftPlan& width_plan, const bmpio::Threads& threads = {});

// The same transform of samples already in the order bit_reverse_2d leaves
// them in (spectrum[y][x] holding sample rev_h(y), rev_w(x) of the canvas,
// rev_h and rev_w the plans' bit_reversal tables), in place: fft_2d is
// bit_reverse_2d followed by this, and a caller that fills the array in that
// order itself saves the permutation's pass and its second array.
BMPIO_API void fft_2d_permuted(CFloat* spectrum, FftPlan& height_plan, FftPlan& width_plan,
                               const bmpio::Threads& threads = {});

// Rows handed over by the in-place transform as it finishes them, while they
// are still in the caches: centre(context) once row PH >> 1 is final and
// before any row is handed over, then row(context, y) once for every row y,
// in no fixed order and from several threads at once. A row handed over is
// no longer read by the transform; row null hands over nothing.
struct FinishedRows {
  void (*centre)(void* context) = nullptr;
  void (*row)(void* context, std::uint32_t y) = nullptr;
  void* context = nullptr;
};
void fft_2d_permuted(CFloat* spectrum, FftPlan& height_plan, FftPlan& width_plan,
                     const bmpio::Threads& threads, const FinishedRows& finished);

// spectrum[y][x] = spatial[row_table[y]][column_table[x]].
BMPIO_API void bit_reverse_2d(const CFloat* spatial, CFloat* spectrum,
                    const std::uint32_t* row_table, const std::uint32_t* column_table,
                    std::uint32_t log2_height, std::uint32_t log2_width,
                    std::uint32_t height, std::uint32_t width,
                    const bmpio::Threads& threads = {});

}  // namespace specplot

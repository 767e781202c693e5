// The spectrum pipeline's steps before and after the transform.
#pragma once
#include "bmpio/export.h"
#include <cstddef>
#include <cstdint>

#include "bmpio/memory.h"
#include "bmpio/pixel_view.h"
#include "bmpio/threads.h"
#include "specplot/fft_plan.h"

namespace specplot {

// Where the picture sits in the power-of-two canvas.
struct Placement {
  std::uint32_t top;      // first canvas row holding a picture row
  std::uint32_t row_end;  // first canvas row below the picture
  std::uint32_t left;     // first canvas column holding a picture column
  std::uint32_t col_end;  // first canvas column right of the picture
};

// log2 of the smallest power of two >= v, for 1 <= v <= 2^31, branch-free.
BMPIO_API std::uint32_t ceil_log2(std::uint32_t v);

// The picture centred in a PH x PW canvas; an odd margin puts its extra row
// or column after the picture.
Placement make_placement(std::uint32_t padded_height, std::uint32_t padded_width,
                         std::uint32_t height, std::uint32_t width);

// The padding operations read the picture of the placement (col_end - left
// wide, row_end - top high) and fill the whole canvas from it: the picture in
// place, each margin repeating the nearest edge pixel. They write nothing
// when the placement does not lie inside the canvas. With more than one
// thread, runs of canvas rows are shared among them, the same bytes as on one.
BMPIO_API void pad_grey_to_canvas(const std::uint8_t* grey, std::uint8_t* canvas_plane,
                        std::uint32_t padded_height, std::uint32_t padded_width,
                        const Placement& placement, const bmpio::Threads& threads = {});
BMPIO_API void pad_rgb_to_canvas(const std::uint8_t* rgb, std::uint8_t* padded_rgb,
                       std::uint32_t padded_height, std::uint32_t padded_width,
                       const Placement& placement, const bmpio::Threads& threads = {});
// The same from a view of the picture in any row order and spacing: a grey
// view for the grey canvas, a BGR or RGB one for the colour canvas (which
// holds blue, green, red). The bytes equal those of the packed picture;
// nothing is written when the view is not of the placement's size or form.
BMPIO_API void pad_grey_to_canvas(const bmpio::PixelView& grey, std::uint8_t* canvas_plane,
                                  std::uint32_t padded_height, std::uint32_t padded_width,
                                  const Placement& placement,
                                  const bmpio::Threads& threads = {});
BMPIO_API void pad_rgb_to_canvas(const bmpio::PixelView& rgb, std::uint8_t* padded_rgb,
                                 std::uint32_t padded_height, std::uint32_t padded_width,
                                 const Placement& placement,
                                 const bmpio::Threads& threads = {});
BMPIO_API void bytes_to_cfloat(const std::uint8_t* bytes, CFloat* samples, std::size_t count);
BMPIO_API void apply_checkerboard(CFloat* samples, std::uint32_t padded_height, std::uint32_t padded_width);
// bytes_to_cfloat of the PH x PW canvas followed by apply_checkerboard, in
// one pass: the same bits in every sample.
BMPIO_API void bytes_to_cfloat_checkerboard(const std::uint8_t* bytes, CFloat* samples,
                                  std::uint32_t padded_height, std::uint32_t padded_width);
// The same samples in the order the transform's bit-reversal permutation
// leaves them: samples[y][x] is the sample of canvas byte
// (row_table[y], column_table[x]), the tables being the plans' bit_reversal
// tables (fft_2d_permuted then finishes the transform in place).
BMPIO_API void bytes_to_cfloat_checkerboard_permuted(const std::uint8_t* bytes, CFloat* samples,
                                                     const std::uint32_t* row_table,
                                                     const std::uint32_t* column_table,
                                                     std::uint32_t padded_height,
                                                     std::uint32_t padded_width,
                                                     const bmpio::Threads& threads = {});
// With more than one thread, runs of rows are shared among them, the same
// bytes as on one.
BMPIO_API void spectrum_to_bytes(const CFloat* spectrum, std::uint8_t* canvas_plane,
                       std::uint32_t padded_height, std::uint32_t padded_width,
                       const bmpio::Threads& threads = {});
// The display mapping in two steps, for a caller that maps the spectrum
// piece by piece (the pipeline maps rows as the transform finishes them):
// prepare_display_map from the centre coefficient, for a spectrum of count
// coefficients, then map_display_bytes on any pieces, from any threads at
// once. Together they give spectrum_to_bytes's bytes.
struct DisplayMap {
  bool blank = true;   // the centre level is not above 0: every byte is 0
  float scale = 0.0f;  // 255 / the centre level
  bmpio::Block<std::uint8_t> table;  // the step table, or empty: the rule itself
};
void prepare_display_map(const CFloat& centre, std::size_t count, DisplayMap& map);
void map_display_bytes(const DisplayMap& map, const CFloat* coefficients, std::uint8_t* bytes,
                       std::size_t count);

BMPIO_API void store_channel(const std::uint8_t* canvas_plane, std::uint8_t* padded_rgb,
                   std::uint32_t channel, std::size_t count);

}  // namespace specplot

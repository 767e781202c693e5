// The palette chart of a picture, in memory: the palette swatchgrid charts
// and the chart it draws, for a file or for an image already loaded.
//
// Every function here keeps its working storage to the call (a census of
// 2 MiB is requested per palette), so any number of threads may call them at
// once and two calls never see each other.
//
// Threads: the palette calls take a trailing bmpio::Threads (one thread
// unless told otherwise). More threads share the census and the quantiser's
// passes and give the same palette as one; the chart is 64 KiB and is drawn
// by the calling thread.
#pragma once
#include <cstdint>
#include <span>

#include "bmpio/export.h"
#include "bmpio/image.h"
#include "bmpio/layouts.h"
#include "bmpio/pixel_view.h"
#include "bmpio/threads.h"
#include "swatchgrid/chart.h"

namespace swatchgrid {

// The palette of one picture, as swatchgrid charts it.
struct ImagePalette {
  std::uint32_t width = 0;   // of the picture
  std::uint32_t height = 0;
  // 1, 4 or 8: the picture has at most 2, 16 or 256 colours, listed exactly;
  // 24: it has more, and the palette is the 256-entry quantised one.
  std::uint32_t palette_class = 0;
  // Exact palettes: the number of distinct colours (1 to 256), entries 0 to
  // count - 1 in ascending order of blue, green, red. Quantised: 256.
  std::uint32_t count = 0;
  // 256 entries of blue, green, red, 0; the chart file's colour table is
  // the first 2, 16 or 256 (1 << palette_class, or 256 for class 24). Past
  // count, an exact palette's entries are black.
  std::uint8_t entries[bmpio::kMaxTableBytes] = {};

  bool exact() const { return palette_class != 24; }
};

// A palette, or what happened instead: the outcome's status, the probe's
// verdict and the errno of a failed open, as bmpio::ImageResult has them.
struct PaletteResult : bmpio::Outcome {
  ImagePalette palette;
};

// The palette of the pixels of a view, in any order, spacing and channel
// order: a grey pixel counts as the colour (g, g, g). The pixels are read
// where they are; only a picture of more than 256 colours whose view is not
// packed BGR (is_packed) is copied, once, for the quantiser. Fails with
// zero_side for an empty view, too_large when swatchgrid's pixel buffer of
// 3 x width x height bytes would reach 2^32 (the rule the program applies
// to a file), out_of_memory when the census or the copy cannot be had. The
// palette is the same for every number of threads.
BMPIO_API PaletteResult palette_of(const bmpio::PixelView& view,
                                   const bmpio::Threads& threads = {});

// The palette of a loaded picture: palette_of(view_of(image), threads).
BMPIO_API PaletteResult palette_of(const bmpio::Image& image, const bmpio::Threads& threads = {});

// The palette of an opened input, in swatchgrid's order of work:
// load_input(input, LoadAs::colour) (size check, one pixel buffer of
// 3 x width x height bytes, colour load), then palette_of. The pixels are
// freed before it returns.
BMPIO_API PaletteResult palette_of_input(bmpio::Input& input, const bmpio::Threads& threads = {});

// The same for the file at path (opened once) or bytes in memory: also
// cannot_open or refused, with open_input's outcome.
BMPIO_API PaletteResult palette_of_file(const char* path, const bmpio::Threads& threads = {});
BMPIO_API PaletteResult palette_of_bytes(std::span<const std::uint8_t> bytes,
                                         const bmpio::Threads& threads = {});

// Draws the chart of a palette class (1, 4, 8 or 24) into chart (kChartBytes)
// and returns the depth at which write_bmp stores it: 1, 4 or 8.
BMPIO_API std::uint32_t render_chart(std::uint32_t palette_class, std::uint8_t* chart);
// The chart's depth for a palette class: 1, 4 or 8 (8 also for 24, the
// quantiser's 256 colours).
BMPIO_API std::uint32_t chart_depth(std::uint32_t palette_class);

// The chart file of a palette, as swatchgrid writes it: its size in bytes
// (chart_file_size), and the file encoded into out, which must hold that many
// (encode_chart returns the bytes written, 0 when out is too small or the
// chart's 64 KiB of working memory cannot be had).
BMPIO_API std::uint64_t chart_file_size(const ImagePalette& palette);
BMPIO_API std::uint64_t encode_chart(const ImagePalette& palette, std::span<std::uint8_t> out);

// The chart of a palette as the picture its file shows: kChartSide x
// kChartSide pixels of blue, green, red (each swatch its palette entry's
// colour), rows in file order, the bottom row first, into bgr (3 x
// kChartBytes bytes). Returns 1; 0, with bgr untouched, when the chart's
// 64 KiB of working memory cannot be had.
BMPIO_API int chart_pixels(const ImagePalette& palette, std::uint8_t* bgr);

}  // namespace swatchgrid

// The palette chart of a picture, in memory: the palette swatchgrid charts
// and the chart it draws, for a file or for an image already loaded.
//
// Thread safety: every function here may run on several threads at once.
// Each thread has its own CensusBitmap, ChartPalette and ChartBuffer
// (2 MiB + 65 KiB of thread-local storage), so two threads never meet; on one
// thread, each call overwrites what the previous one left there.
#pragma once
#include <cstdint>

#include "bmpio/image.h"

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
  std::uint8_t entries[1024] = {};

  bool exact() const { return palette_class != 24; }
};

// A palette, or the reason there is none.
struct PaletteResult {
  bmpio::ImageStatus status = bmpio::ImageStatus::ok;
  ImagePalette palette;
  explicit operator bool() const { return status == bmpio::ImageStatus::ok; }
};

// The palette of a loaded picture. A grey image counts as the colours
// (g, g, g); it needs a working copy of 3 x width x height bytes (too_large
// when that cannot be had). Also leaves the palette in this thread's
// ChartPalette.
PaletteResult palette_of(const bmpio::Image& image);

// The palette of the file at path, in swatchgrid's order of work:
// read_image(path, LoadAs::colour) (probe, size check, one pixel buffer of
// 3 x width x height bytes, colour load), then palette_of. The pixels are
// freed before it returns. Fails with cannot_open, refused, bad_size, too_large or
// load_failed; leaves the palette in this thread's ChartPalette on success.
PaletteResult palette_of_file(const char* path);

// Draws the chart of a palette class (1, 4, 8 or 24) into this thread's
// ChartBuffer and returns the depth at which write_bmp stores it: 1, 4 or 8.
std::uint32_t render_chart(std::uint32_t palette_class);

}  // namespace swatchgrid

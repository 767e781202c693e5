#include "swatchgrid/entry.h"

#include <cstdint>
#include <memory>
#include <new>

#include "bmpio/colour_load.h"
#include "bmpio/io.h"
#include "bmpio/naming.h"
#include "bmpio/probe.h"
#include "bmpio/tables.h"
#include "bmpio/writer.h"
#include "swatchgrid/census.h"
#include "swatchgrid/chart.h"
#include "swatchgrid/quantise.h"

namespace swatchgrid {

int run_swatchgrid(int argc, char** argv) {
  if (argc != 2) return kStatusUsage;
  const char* path = argv[1];
  if (!bmpio::make_output_name(path, bmpio::kPaletteSuffix)) return kStatusUsage;

  std::int32_t height = 0;
  std::int32_t width = 0;
  {
    bmpio::FileHandle file = bmpio::open_for_reading(path);
    if (!file) return kStatusInput;
    std::uint32_t bit_count = 0;
    std::uint32_t compression = 0;
    if (!bmpio::probe_bmp_header(file.get(), bmpio::ColourLookup, &height,
                                 &width, &bit_count, &compression)) {
      return kStatusInput;
    }
  }

  // The pixel buffer's size is formed exactly; a request of 2^32 bytes or
  // more is refused like a failed allocation, never wrapped.
  if (width <= 0 || height <= 0) return kStatusSize;
  const std::uint64_t bytes = static_cast<std::uint64_t>(width) *
                              static_cast<std::uint64_t>(height) * 3;
  if (bytes > UINT32_MAX) return kStatusSize;
  std::unique_ptr<std::uint8_t[]> rgb(new (std::nothrow) std::uint8_t[bytes]);
  if (!rgb) return kStatusSize;

  if (!bmpio::load_rgb_image(rgb.get(), path, height, width)) return kStatusInput;

  const auto h = static_cast<std::uint32_t>(height);
  const auto w = static_cast<std::uint32_t>(width);
  std::uint32_t depth = 8;
  switch (classify_palette(rgb.get(), h, w)) {
    case 1:
      render_chart_1bit();
      depth = 1;
      break;
    case 4:
      render_chart_4bit();
      depth = 4;
      break;
    case 8:
      render_chart_8bit();
      break;
    default:
      build_quantised_palette(rgb.get(), h, w);
      render_chart_8bit();
      break;
  }
  rgb.reset();
  if (!bmpio::write_bmp(ChartBuffer, 256, 256, depth, ChartPalette)) {
    return kStatusOutput;
  }
  return kStatusCharted;
}

}  // namespace swatchgrid

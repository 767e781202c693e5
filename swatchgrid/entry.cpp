#include "swatchgrid/entry.h"

#include <cstdint>

#include "bmpio/colour_load.h"
#include "bmpio/memory.h"
#include "bmpio/naming.h"
#include "bmpio/probe.h"
#include "bmpio/writer.h"
#include "swatchgrid/census.h"
#include "swatchgrid/chart.h"
#include "swatchgrid/quantise.h"

namespace swatchgrid {

int run_swatchgrid(int argc, char** argv) {
  if (argc != 2) return kStatusUsage;
  const char* path = argv[1];
  if (!bmpio::make_output_name(path, bmpio::kPaletteSuffix)) return kStatusUsage;

  // Only the size passes on; the loader opens and probes the file again.
  bmpio::BmpHeaderInfo info;
  if (!bmpio::open_probed(path, &info)) return kStatusInput;
  const std::int32_t height = info.height;
  const std::int32_t width = info.width;

  // The pixel buffer's size is formed exactly; a request of 2^32 bytes or
  // more is refused like a failed allocation, never wrapped.
  if (width <= 0 || height <= 0) return kStatusSize;
  auto rgb = bmpio::request_block<std::uint8_t>(static_cast<std::uint64_t>(width) *
                                                static_cast<std::uint64_t>(height) * 3);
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

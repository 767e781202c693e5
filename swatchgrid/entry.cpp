#include "swatchgrid/entry.h"

#include "bmpio/image.h"
#include "bmpio/naming.h"
#include "bmpio/writer.h"
#include "swatchgrid/palette.h"

namespace swatchgrid {

int exit_status(const bmpio::Outcome& outcome) {
  return outcome ? kExitCharted : bmpio::failure_status(outcome.status);
}

int run_swatchgrid(int argc, char** argv) {
  if (argc != 2) return kStatusUsage;
  const char* path = argv[1];
  char output[bmpio::kOutputNameSize];
  if (!bmpio::make_output_name(path, bmpio::kPaletteSuffix, output)) return kStatusUsage;

  // One open: the probe, the size check and the load all read that input.
  // The input is closed and the pixel buffer gone again when the palette is
  // back: only the palette and the chart reach the file.
  const PaletteResult result = palette_of_file(path);
  if (!result) return exit_status(result);

  auto chart = bmpio::request_block<std::uint8_t>(kChartBytes);
  if (!chart) return kStatusSize;
  const std::uint32_t depth = render_chart(result.palette.palette_class, chart.get());
  if (!bmpio::write_bmp(output, chart.get(), kChartSide, kChartSide, depth,
                        result.palette.entries)) {
    return kStatusOutput;
  }
  return kStatusCharted;
}

}  // namespace swatchgrid

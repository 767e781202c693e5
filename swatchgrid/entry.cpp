#include "swatchgrid/entry.h"

#include "bmpio/image.h"
#include "bmpio/naming.h"
#include "bmpio/writer.h"
#include "swatchgrid/palette.h"

namespace swatchgrid {

int run_swatchgrid(int argc, char** argv) {
  if (argc != 2) return kStatusUsage;
  const char* path = argv[1];
  char output[bmpio::kOutputNameSize];
  if (!bmpio::make_output_name(path, bmpio::kPaletteSuffix, output)) return kStatusUsage;

  // One open: the probe, the size check and the load all read this input.
  // The pixel buffer is gone again when the palette is back: only the
  // palette and the chart reach the file.
  bmpio::Input input;
  const bmpio::ImageStatus opened = bmpio::open_input(path, &input);
  if (opened != bmpio::ImageStatus::ok) return bmpio::failure_status(opened);
  const PaletteResult result = palette_of_input(input);
  if (!result) return bmpio::failure_status(result.status);
  input = bmpio::Input{};  // closes the file before the output is written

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

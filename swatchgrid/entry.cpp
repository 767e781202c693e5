#include "swatchgrid/entry.h"

#include "bmpio/image.h"
#include "bmpio/naming.h"
#include "bmpio/writer.h"
#include "swatchgrid/census.h"
#include "swatchgrid/chart.h"
#include "swatchgrid/palette.h"

namespace swatchgrid {

int run_swatchgrid(int argc, char** argv) {
  if (argc != 2) return kStatusUsage;
  const char* path = argv[1];
  if (!bmpio::make_output_name(path, bmpio::kPaletteSuffix)) return kStatusUsage;

  // The pixel buffer is gone again when the palette is back: only the
  // ChartPalette and the ChartBuffer reach the file.
  const PaletteResult result = palette_of_file(path);
  if (!result) return bmpio::failure_status(result.status);
  const std::uint32_t depth = render_chart(result.palette.palette_class);
  if (!bmpio::write_bmp(ChartBuffer, 256, 256, depth, ChartPalette)) return kStatusOutput;
  return kStatusCharted;
}

}  // namespace swatchgrid

#include "specplot/entry.h"

#include "bmpio/image.h"
#include "bmpio/naming.h"
#include "bmpio/tables.h"
#include "bmpio/writer.h"
#include "specplot/pipeline.h"

namespace specplot {

int run_specplot(int argc, char** argv) {
  if (argc != 2) return kStatusUsage;
  const char* path = argv[1];
  char output[bmpio::kOutputNameSize];
  if (!bmpio::make_output_name(path, bmpio::kFrequencySuffix, output)) return kStatusUsage;

  // One open: the probe, the sizes and the load all read that input, which
  // is closed again before the output is written.
  const bmpio::ImageResult result = spectrum_of_file(path);
  if (!result) return bmpio::failure_status(result.status);

  const bmpio::Image& display = result.image;
  const bool grey = display.format == bmpio::PixelFormat::grey;
  const int written = bmpio::write_bmp(output, display.pixels, display.width, display.height,
                                       grey ? 8 : 24, grey ? bmpio::GreyRamp : nullptr);
  return written ? kStatusDone : kStatusOutput;
}

}  // namespace specplot

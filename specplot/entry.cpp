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
  if (!bmpio::make_output_name(path, bmpio::kFrequencySuffix)) return kStatusUsage;

  const bmpio::ImageResult result = spectrum_of_file(path);
  if (!result) return bmpio::failure_status(result.status);
  const bmpio::Image& display = result.image;
  const bool grey = display.format == bmpio::PixelFormat::grey;
  const int written = bmpio::write_bmp(display.pixels, display.width, display.height,
                                       grey ? 8 : 24, grey ? bmpio::GreyRamp : nullptr);
  return written ? kStatusDone : kStatusOutput;
}

}  // namespace specplot

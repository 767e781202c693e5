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

  // One open: the probe, the sizes and the load all read this input.
  bmpio::Input input;
  const bmpio::ImageStatus opened = bmpio::open_input(path, &input);
  if (opened != bmpio::ImageStatus::ok) return bmpio::failure_status(opened);
  const bmpio::ImageResult result = spectrum_of_input(input);
  if (!result) return bmpio::failure_status(result.status);
  input = bmpio::Input{};  // closes the file before the output is written

  const bmpio::Image& display = result.image;
  const bool grey = display.format == bmpio::PixelFormat::grey;
  const int written = bmpio::write_bmp(output, display.pixels, display.width, display.height,
                                       grey ? 8 : 24, grey ? bmpio::GreyRamp : nullptr);
  return written ? kStatusDone : kStatusOutput;
}

}  // namespace specplot

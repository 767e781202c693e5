#include "specplot/entry.h"

#include "bmpio/image.h"
#include "bmpio/naming.h"
#include "specplot/pipeline.h"

namespace specplot {

int exit_status(const bmpio::Outcome& outcome) {
  return outcome ? kStatusDone : bmpio::failure_status(outcome.status);
}

int run_specplot(int argc, char** argv) {
  if (argc != 2) return kStatusUsage;
  const char* path = argv[1];
  char output[bmpio::kOutputNameSize];
  if (!bmpio::make_output_name(path, bmpio::kFrequencySuffix, output)) return kStatusUsage;

  // One open: the probe, the sizes and the load all read that input, which
  // is closed again before the output is written.
  const bmpio::ImageResult result = spectrum_of_file(path);
  if (!result) return exit_status(result);

  return write_spectrum(output, result.image) ? kStatusDone : kStatusOutput;
}

}  // namespace specplot

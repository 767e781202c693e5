// The swatchgrid program as a function, so tests can run it in-process.
#pragma once
#include "bmpio/export.h"

namespace swatchgrid {

// Exit statuses of a run.
enum Status : int {
  kStatusUsage = 1,      // wrong argument count, or no output name fits
  kStatusInput = 2,      // input cannot be opened, is refused, or fails to load
  kStatusSize = 3,       // width or height not positive, or no pixel buffer
  kStatusOutput = 4,     // the output file could not be created or written
  kStatusCharted = -1,   // the chart was written (255 as a process status)
};

// Runs the program on argv[1]; returns one of the statuses above.
BMPIO_API int run_swatchgrid(int argc, char** argv);

}  // namespace swatchgrid

// The specplot program as a function, so tests can run it in-process.
#pragma once
#include "bmpio/export.h"

namespace specplot {

// Exit statuses of a run.
enum Status : int {
  kStatusDone = 0,    // the spectrum was written
  kStatusUsage = 1,   // wrong argument count, or no output name fits
  kStatusInput = 2,   // input cannot be opened, is refused, or fails to load
  kStatusSize = 3,    // a side of 0 or above 2^20, or no plan or buffer
  kStatusOutput = 4,  // the output file could not be created or written
};

// Runs the program on argv[1]; returns one of the statuses above.
BMPIO_API int run_specplot(int argc, char** argv);

}  // namespace specplot

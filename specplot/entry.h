// The specplot program as a function, so tests can run it in-process.
#pragma once
#include "bmpio/export.h"
#include "bmpio/outcome.h"

namespace specplot {

// Exit statuses of a run.
enum Status : int {
  kStatusDone = 0,    // the spectrum was written
  kStatusUsage = 1,   // wrong argument count, or no output name fits
  kStatusInput = bmpio::kExitInput,  // input cannot be opened, is refused, or fails to load
  kStatusSize = bmpio::kExitSize,    // a side of 0 or above 2^20, or no plan or buffer
  kStatusOutput = 4,  // the output file could not be created or written
};

// The exit status a run ends with when its spectrum (spectrum_of_file,
// spectrum_of_bytes) gave outcome: kStatusInput for a file that cannot be
// opened or is refused, kStatusSize for a size or memory failure, and
// kStatusDone when there is a spectrum to write (what the run then reaches
// when it writes it).
BMPIO_API int exit_status(const bmpio::Outcome& outcome);

// Runs the program on argv[1]; returns one of the statuses above.
BMPIO_API int run_specplot(int argc, char** argv);

}  // namespace specplot

// The swatchgrid program as a function, so tests can run it in-process.
#pragma once
#include "bmpio/export.h"
#include "bmpio/outcome.h"

namespace swatchgrid {

// Exit statuses of a run.
enum Status : int {
  kStatusUsage = 1,      // wrong argument count, or no output name fits
  kStatusInput = bmpio::kExitInput,      // input cannot be opened, is refused, or fails to load
  kStatusSize = bmpio::kExitSize,       // width or height not positive, or no pixel buffer
  kStatusOutput = 4,     // the output file could not be created or written
  kStatusCharted = -1,   // the chart was written (255 as a process status)
};

// A charted run as its process reports it (255): the low 8 bits of
// kStatusCharted, all that a process status keeps.
inline constexpr int kExitCharted = kStatusCharted & 0xFF;

// The exit status a run ends with, as its process reports it, when its
// palette work (palette_of_file, palette_of_bytes) gave outcome: kStatusInput
// for a file that cannot be opened or is refused, kStatusSize for a size or
// memory failure, and kExitCharted when there is a palette to chart (what the
// run then reaches when it writes the chart).
BMPIO_API int exit_status(const bmpio::Outcome& outcome);

// Runs the program on argv[1]; returns one of the statuses above.
BMPIO_API int run_swatchgrid(int argc, char** argv);

}  // namespace swatchgrid

// What bmpcheck finds out about one file: the probe's verdict and, for an
// accepted file, what each program would do with it.
#pragma once
#include <cstdint>

#include "bmpio/probe.h"
#include "bmpio/detail/rle.h"
#include "specplot/sizing.h"

namespace bmpcheck {

// Pictures are decoded only when the buffer they need (4 bytes a pixel, as
// specplot asks) stays within this bound, so a check never makes a request
// that a smaller machine could refuse; larger ones are described from their
// header alone.
inline constexpr std::uint64_t kDecodeLimit = std::uint64_t{256} << 20;

struct FileReport {
  bool opened = false;
  int open_error = 0;              // errno when the file could not be opened
  bmpio::ProbeFindings findings;   // reason kNone: accepted

  // Set only for an accepted file.
  bool swatchgrid_name_fits = false;  // both programs' output names
  bool specplot_name_fits = false;
  int swatchgrid_status = 0;       // as a process status: 255, 1, 2 or 3
  std::uint64_t swatchgrid_bytes = 0;  // its pixel buffer; 0 when not asked for
  int specplot_status = 0;         // 0, 1, 2 or 3
  bool specplot_sized = false;     // sizes hold the canvas and requests
  specplot::SpectrumSizes sizes;
  bool decoded = false;            // the picture was loaded as the programs load it
  std::uint32_t colours = 0;       // distinct colours, exact when at most 256
  std::uint32_t palette_class = 0; // 1, 4, 8 (exact palette) or 24 (computed)
  int grey = -1;                   // specplot's choice: 1 grey, 0 colour, -1 not determined

  // Notes on the pixel data.
  bool length_known = false;       // the file's length could be learnt
  std::uint64_t file_length = 0;
  std::uint64_t data_end = 0;      // where uncompressed pixel data ends
  bool rle = false;
  bmpio::RleOutcome rle_outcome = bmpio::RleOutcome::kEndOfBitmap;
};

// Examines the file at path without writing anything: opens and judges its
// header with the probe's own checks, then predicts each program's exit
// status with the programs' own size rules, loaders and census.
void examine_file(const char* path, FileReport* report);

inline bool accepted(const FileReport& r) {
  return r.opened && r.findings.reason == bmpio::ProbeReason::kNone;
}

}  // namespace bmpcheck

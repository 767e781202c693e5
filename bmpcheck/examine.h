// What bmpcheck finds out about one file: the probe's verdict and, for an
// accepted file, what each program would do with it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "bmpio/image.h"
#include "bmpio/probe.h"
#include "specplot/entry.h"
#include "specplot/sizing.h"
#include "swatchgrid/entry.h"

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

  // Both programs' output names, which they form before opening the input.
  bool swatchgrid_name_fits = false;
  bool specplot_name_fits = false;
  // Where the outputs land when that may surprise: 1 when the path has no
  // '.' after its first character (the names are the suffixes alone, in the
  // current folder), 2 when its last '.' is in a folder name; 0 otherwise,
  // and for standard input; with it the two names, as the programs form them.
  int name_note = 0;
  std::string palette_name;
  std::string frequency_name;
  // The folder both outputs go to, as the names give it ("." for a name
  // without a folder), and whether the user running the check may write it,
  // as access(2) says; not judged (writable) for standard input or when no
  // name can be formed.
  std::string output_folder;
  bool output_folder_writable = true;

  // The exit status each program is predicted to end with, as its process
  // reports it: its usage status when its output name cannot be formed (the
  // name comes first), else its exit_status for what its run meets, and its
  // output status in place of success when the output folder is not writable.
  int swatchgrid_status = 0;
  // Why a program's run of an accepted header stops with status 3; ok when it
  // does not.
  bmpio::ImageStatus swatchgrid_reason = bmpio::ImageStatus::ok;
  bmpio::ImageStatus specplot_reason = bmpio::ImageStatus::ok;
  std::uint64_t swatchgrid_bytes = 0;  // its pixel buffer; 0 when not asked for
  int specplot_status = 0;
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

  // For a file that needs a conversion (refused, but for a header cut short,
  // or top-down): the header's fields as stored, also those the probe does
  // not read, for the advice's table of what each tool reads right; and what
  // the repair makes of the file's bytes.
  bool header_read = false;
  std::uint32_t info_size = 0;
  std::uint32_t stored_bit_count = 0;
  std::uint32_t stored_compression = 0;
  std::uint32_t colours_used = 0;
  std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha; 0 when not stored
  bool repairable = false;                // bmpfix writes a repaired file
  std::string alpha_dropped;              // the repair's words when it drops alpha
};

// Examines the file at path without writing anything: opens it once, judges
// its header with the probe's own checks, then predicts each program's exit
// status with the programs' own size rules, loaders and census, in the order
// their runs meet them. A file that cannot be read from its start again (a
// pipe) is read into memory first, up to kReadLimit bytes.
void examine_file(const char* path, FileReport* report);

// The same for bytes in memory, as if they were a file at path (which names
// the outputs in the predictions; "-" stands for standard input).
void examine_bytes(std::span<const std::uint8_t> bytes, const char* path, FileReport* report);

// The same for the rest of an open stream that can be read only once
// (standard input, a pipe), read into memory up to kReadLimit bytes; a longer
// stream is unreadable (EFBIG), not waited for.
void examine_stream(std::FILE* stream, const char* path, FileReport* report);

inline bool accepted(const FileReport& r) {
  return r.opened && r.findings.reason == bmpio::ProbeReason::kNone;
}

// An accepted file both programs are predicted to chart: each ends with its
// status for an ok outcome.
inline bool predicted_to_succeed(const FileReport& r) {
  const bmpio::Outcome ok;
  return accepted(r) && r.swatchgrid_status == swatchgrid::exit_status(ok) &&
         r.specplot_status == specplot::exit_status(ok);
}

// An accepted file that neither program draws, whatever the path: both stop
// at their size rules (rows stored top down, a side of 0, a buffer too large).
inline bool drawn_by_neither(const FileReport& r) {
  return accepted(r) && r.swatchgrid_reason != bmpio::ImageStatus::ok &&
         r.specplot_reason != bmpio::ImageStatus::ok;
}

// The most bytes read from a source that cannot be read twice.
inline constexpr std::uint64_t kReadLimit = std::uint64_t{256} << 20;


}  // namespace bmpcheck

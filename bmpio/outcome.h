// What happened when a picture was asked for: the one error part that every
// result of the libraries carries, and the one table of sentences that every
// front end (bmpcheck's text and JSON, the Python exceptions, the page) reads.
//
//   const bmpio::ImageResult r = bmpio::read_image("photo.bmp", bmpio::LoadAs::colour);
//   if (!r) std::printf("%s\n", bmpio::describe(r).c_str());
//   // "the file starts with 'G' 'I', not "BM": it is not a BMP file (it looks like a GIF file)"
//
// Which exit status a program ends with for an outcome is the program's own
// rule: swatchgrid::exit_status and specplot::exit_status.
#pragma once
#include <string>

#include "bmpio/export.h"
#include "bmpio/probe.h"

namespace bmpio {

// Why no result was produced.
enum class ImageStatus : int {
  ok = 0,
  cannot_open,    // the file cannot be opened for reading (os_error says why)
  refused,        // its header is not one of the accepted layouts (probe says why)
  zero_side,      // the width or the height is 0
  top_down,       // a negative height, i.e. rows stored top down, or a
                  // negative width
  side_too_long,  // a side above the spectrum's limit (specplot::kMaxSpectrumSide)
  too_large,      // a buffer of 2^32 bytes or more would be needed
  out_of_memory,  // memory for the run could not be obtained
};

// What happened: the status; for refused the probe's verdict, the rule the
// header breaks and the fields its sentence quotes (open_input leaves an
// accepted header's verdict here too, reason kNone; otherwise all zero); and
// for cannot_open the errno of the failed open (0 otherwise).
struct Outcome {
  ImageStatus status = ImageStatus::ok;
  ProbeFindings probe;
  int os_error = 0;

  explicit operator bool() const { return status == ImageStatus::ok; }
  friend bool operator==(const Outcome& outcome, ImageStatus status) {
    return outcome.status == status;
  }
};

// The two failure statuses both programs end with: the input cannot be
// opened or its header is refused (2); the picture is refused for its size,
// or memory for it ran out (3).
inline constexpr int kExitInput = 2;
inline constexpr int kExitSize = 3;

// The failure status of a status: 0 for ok, else kExitInput or kExitSize.
// Each program's exit_status (swatchgrid::exit_status, specplot::exit_status)
// is this with its own status for success.
constexpr int failure_status(ImageStatus status) {
  switch (status) {
    case ImageStatus::ok: return 0;
    case ImageStatus::cannot_open:
    case ImageStatus::refused: return kExitInput;
    case ImageStatus::zero_side:
    case ImageStatus::top_down:
    case ImageStatus::side_too_long:
    case ImageStatus::too_large:
    case ImageStatus::out_of_memory: return kExitSize;
  }
  return kExitInput;
}

// The outcome of a status alone: no probe, no errno.
inline Outcome outcome_of(ImageStatus status) {
  Outcome outcome;
  outcome.status = status;
  return outcome;
}

// The short sentence of a status, e.g. "the file cannot be opened"; "no
// error" for ok.
BMPIO_API const char* describe(ImageStatus status);

// The probe's verdict in one sentence: for a refused header the rule it
// breaks with the values involved ("planes is 2, not 1"), for an accepted one
// its layout ("24-bit, uncompressed, 64 x 48, bottom-up").
BMPIO_API std::string describe(const ProbeFindings& probe);

// The whole sentence of an outcome: for refused the probe's verdict, for
// cannot_open the short sentence and the errno's text ("the file cannot be
// opened: No such file or directory"), otherwise the status's sentence.
BMPIO_API std::string describe(const Outcome& outcome);

// The sentence for a path whose output name cannot be formed, which both
// programs refuse before they open anything.
inline constexpr char kNameTooLongSentence[] = "the path is too long to form the output name";

}  // namespace bmpio

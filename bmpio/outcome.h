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
#include <cstdint>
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

// The repair's refusals where the probe has no rule that fits: what the
// repair (bmpio/repair.h) reads is wider than what the probe accepts, so a
// file it refuses for a reason the probe also has (not a BMP, a header
// shorter than 54 bytes, a pair of bit count and compression no row has) is
// described by the probe's sentence, and the rest by these.
enum class RepairRule : std::uint8_t {
  header_cut_short,   // the file ends inside its header (of header_bytes)
  masks_cut_short,    // the file ends inside the bit-field masks after the header
  info_header_size,   // no version has an information header of info_size bytes
  embedded_image,     // Windows compression 4 (JPEG) or 5 (PNG)
  os2_compression,    // OS/2 2.x compression 3 (Huffman 1-D) or 4 (RLE24)
  sixty_four_bits,    // 64 bits a pixel
  broken_masks,       // a colour mask zero, split, outside the pixel or overlapping
  offset_in_header,   // the pixel data starts at offset, inside header_bytes
  negative_width,     // a side the programs refuse: the width below 0
  output_too_large,   // the repaired file would reach 4 GiB
};

// A repair refusal and the values its sentence quotes.
struct RepairFindings {
  RepairRule rule = RepairRule::header_cut_short;
  std::uint64_t file_bytes = 0;    // bytes of the file
  std::uint32_t header_bytes = 0;  // of the file and information headers, masks included
  std::uint32_t info_size = 0;
  std::uint32_t bit_count = 0;
  std::uint32_t compression = 0;
  std::uint32_t offset = 0;        // the pixel-data offset
  std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
};

// The reason code of a repair refusal, among bmpcheck's ("truncated-header",
// "info-header-size", "layout", "pixel-offset"), or "size" for the sides and
// sizes the programs refuse.
BMPIO_API const char* repair_reason_code(RepairRule rule);

// The sentence of a repair refusal: "compression 3 of an OS/2 version 2
// header (Huffman 1-D) cannot be repaired".
BMPIO_API std::string describe(const RepairFindings& findings);

// The sentence for a path whose output name cannot be formed, which both
// programs refuse before they open anything.
inline constexpr char kNameTooLongSentence[] = "the path is too long to form the output name";

}  // namespace bmpio

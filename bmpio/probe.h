// The header probe: the one gate every input passes through.
#pragma once
#include <cstdint>

#include "bmpio/export.h"
#include "bmpio/layouts.h"
#include "bmpio/source.h"

namespace bmpio {

// What the probe reports; all four are 0 after a rejection.
struct BmpHeaderInfo {
  std::int32_t width = 0;   // as stored
  std::int32_t height = 0;  // as stored; negative means rows stored top down
  std::uint32_t bit_count = 0;
  std::uint32_t compression = 0;  // 0 none, 1 RLE8, 2 RLE4
};

// Size of the file header plus the 40-byte information header.
inline constexpr std::uint32_t kBmpHeaderSize = kHeaderBytes;

// The rule a header breaks, in the order the probe checks them; kNone when it
// breaks none. A header that breaks several rules reports the first.
enum class ProbeReason : std::uint8_t {
  kNone,
  kTruncatedHeader,  // the file ends inside its 54-byte header
  kSignature,        // bytes 0-1 are not "BM"
  kInfoHeaderSize,   // the information header is not 40 bytes
  kPlanes,           // planes is not 1
  kLayout,           // bit count and compression are not an accepted pair
  kColoursUsed,      // colours used is neither 0 nor the full table size
  kPixelOffset,      // the pixels do not start right after the full table
  kImageSize,        // the image-size field is neither 0 nor exact
  kFileSize,         // the file-size field is neither 0 nor exact
};

// The reason's short name as a user sees it ("info-header-size"); "" for kNone.
BMPIO_API const char* probe_reason_code(ProbeReason reason);

// What the probe read, and what the layout requires of the fields that the
// accept table checks. Fields the file never delivered, and expectations of
// checks that were not reached, are 0.
struct ProbeFindings {
  ProbeReason reason = ProbeReason::kNone;
  std::uint32_t header_bytes = 0;     // bytes of the header the file delivered
  std::uint8_t signature[2] = {0, 0};
  std::uint32_t file_size = 0;
  std::uint32_t offset = 0;           // pixel-data offset
  std::uint32_t info_size = 0;        // information-header size
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint32_t planes = 0;
  std::uint32_t bit_count = 0;
  std::uint32_t compression = 0;
  std::uint32_t image_size = 0;
  std::uint32_t colours_used = 0;
  // Set once bit count and compression form an accepted pair. The sizes are
  // unsigned 32-bit and wrap, as the probe computes them; for the run-length
  // layouts stride and the expected image size are 0 (any image size goes)
  // and the expected file size is the image size plus the offset.
  std::uint32_t stride = 0;
  std::uint32_t table_colours = 0;    // the one non-zero colours-used value
  std::uint32_t expected_offset = 0;
  std::uint32_t expected_image = 0;
  std::uint32_t expected_file = 0;
};

// Reads the 54-byte header from source (standing at its first byte) in the
// pieces a 32-bit reader of the format takes, and fills findings with the
// fields read and the reason the header is refused. Returns that reason:
// kNone when the header is one of the accepted layouts. The source is left
// right after the header (or at its end, when it ends inside the header).
BMPIO_API ProbeReason judge_bmp_header(Source& source, ProbeFindings* findings);

// judge_bmp_header, reduced to what the loaders need: 1 with info filled when
// the header is accepted; 0 with info zeroed otherwise.
BMPIO_API int probe_bmp_header(Source& source, BmpHeaderInfo* info);

// Opens path, probes it and closes it. Returns 0 with the out-parameters
// untouched when path cannot be opened, otherwise probe_bmp_header's result
// (the compression is discarded).
BMPIO_API int probe_bmp_file(const char* path, std::int32_t* height, std::int32_t* width,
                             std::uint32_t* bit_count);

// How a run-length stream ended, as the decoding loop meets it.
enum class RleOutcome : std::uint8_t {
  kEndOfBitmap,  // an end-of-bitmap item, at or before the image's end
  kFilled,       // the last item ended exactly at the image's end
  kOverrun,      // the last item reached past the image's end and was cut
  kStreamEnded,  // the source ended first; the pixels not reached stay 0
};

// Walks the stream of an RLE8 (compression 1) or RLE4 (compression 2) image
// from source with the decoders' own loop, reading the same bytes and writing
// nothing. Returns how the decoders would find it ending; for a compression
// that stores no stream, kStreamEnded without reading anything.
BMPIO_API RleOutcome scan_rle_stream(Source& source, std::uint32_t compression,
                                     std::uint32_t height, std::uint32_t width);

// The same loop decoding the stream into its palette indices, one byte a
// pixel, into indices (height x width bytes, which the caller has cleared:
// pixels the stream passes over stay 0). Returns how the stream ended; a
// compression that stores no stream reads nothing (kStreamEnded).
BMPIO_API RleOutcome decode_rle_indices(Source& source, std::uint32_t compression,
                                        std::uint8_t* indices, std::uint32_t height,
                                        std::uint32_t width);

}  // namespace bmpio

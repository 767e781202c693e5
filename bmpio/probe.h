// The header probe: the one gate every input passes through.
#pragma once
#include <cstdint>
#include <cstdio>

#include "bmpio/io.h"

namespace bmpio {

// What the probe reports; all four are 0 after a rejection.
struct BmpHeaderInfo {
  std::int32_t width = 0;   // as stored
  std::int32_t height = 0;  // as stored; negative means rows stored top down
  std::uint32_t bit_count = 0;
  std::uint32_t compression = 0;  // 0 none, 1 RLE8, 2 RLE4
};

// Size of the file header plus the 40-byte information header.
inline constexpr std::uint32_t kBmpHeaderSize = 54;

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
const char* probe_reason_code(ProbeReason reason);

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

// Reads the 54-byte header from file exactly as probe_bmp_header does (same
// pieces, same scratch use, same final position) and fills findings with the
// fields read and the reason the header is refused. Returns that reason:
// kNone exactly when probe_bmp_header accepts the same bytes.
ProbeReason judge_bmp_header(std::FILE* file, std::uint8_t* scratch, ProbeFindings* findings);

// Reads the 54-byte header from file (open for binary reading, positioned at
// its first byte) using 16 bytes of scratch, and accepts only the canonical
// layouts: a 40-byte information header, a complete colour table right after
// it, and pixel data right after the table. Returns 1 and fills the four
// out-parameters when accepted; returns 0 and sets all four to 0 otherwise.
// A file that ends inside its header is rejected. The file is neither
// repositioned nor closed. The verdict is judge_bmp_header's: accepted
// exactly when its reason is kNone.
int probe_bmp_header(std::FILE* file, std::uint8_t* scratch,
                     std::int32_t* height, std::int32_t* width,
                     std::uint32_t* bit_count, std::uint32_t* compression);

// Opens path for binary reading and probes its header with the ColourLookup
// as scratch: every loader and both programs start this way. Returns the file
// positioned right after the header when the probe accepts it; otherwise an
// empty handle, with info zeroed when the header was refused and untouched
// when the path cannot be opened.
FileHandle open_probed(const char* path, BmpHeaderInfo* info);

// Opens path, probes it with the ColourLookup as scratch and closes it.
// Returns 0 with the out-parameters untouched when path cannot be opened,
// otherwise the probe's result (the compression is discarded).
int probe_bmp_file(const char* path, std::int32_t* height, std::int32_t* width,
                   std::uint32_t* bit_count);

}  // namespace bmpio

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

// Reads the 54-byte header from file (open for binary reading, positioned at
// its first byte) using 16 bytes of scratch, and accepts only the canonical
// layouts: a 40-byte information header, a complete colour table right after
// it, and pixel data right after the table. Returns 1 and fills the four
// out-parameters when accepted; returns 0 and sets all four to 0 otherwise.
// A file that ends inside its header is rejected. The file is neither
// repositioned nor closed.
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

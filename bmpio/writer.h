// BMP writing: canonical uncompressed files of 1, 4, 8 or 24 bits.
#pragma once
#include <cstdint>

namespace bmpio {

// Writes the file named by the output name (make_output_name): the 54-byte
// header with "Zorv" in the reserved fields and 4000 pixels per metre, the
// first 2, 16 or 256 palette entries (none for depth 24), then the rows
// packed and zero-padded. pixels holds height rows of width source pixels:
// one byte per pixel (0x00/0xFF at depth 1, index x 17 at depth 4, the index
// at depth 8) or three (blue, green, red) at depth 24.
//
// The file is written under a hidden temporary name in the output's folder
// (".NAME.XXXXXX.tmp", or no name at all until it is complete where the file
// system allows) with mode 0666 under the umask, and renamed over the output
// name once every write and the close have succeeded. Whatever stood at the
// output name, a file or a symbolic link (which is replaced, not followed),
// stays there until that moment, so a reader or a concurrent run sees either
// the earlier file or one complete new one. Nothing is synced to disk: a
// crash of the program leaves the output complete or absent, a crash of the
// machine may not.
//
// Returns 1 when the output name holds the new file; 0 when the temporary
// file could not be created, a write, the close or the rename failed (a
// directory at the output name, for one), or the arguments are refused. On 0
// the temporary file is removed and the output name is untouched.
// Uses only the calling thread's output name and buffers, so threads may
// write different outputs at once.
int write_bmp(const std::uint8_t* pixels, std::uint32_t width,
              std::uint32_t height, std::uint32_t depth,
              const std::uint8_t* palette);

}  // namespace bmpio

// BMP writing: canonical uncompressed files of 1, 4, 8 or 24 bits, to a path
// or into the caller's memory, byte for byte the same.
#pragma once
#include <cstdint>
#include <span>

#include "bmpio/export.h"

namespace bmpio {

// The file's bytes: the 54-byte header with "Zorv" in the reserved fields
// and 4000 pixels per metre, the first 2, 16 or 256 palette entries (none for
// depth 24), then the rows packed and zero-padded. pixels holds height rows
// of width source pixels: one byte per pixel (0x00/0xFF at depth 1, index x
// 17 at depth 4, the index at depth 8) or three (blue, green, red) at depth
// 24. palette holds 4-byte entries (blue, green, red, 0).
//
// The size of that file in bytes; 0 when the arguments are refused (another
// depth).
BMPIO_API std::uint64_t bmp_file_size(std::uint32_t width, std::uint32_t height,
                                      std::uint32_t depth);

// Encodes the file into out, which must hold bmp_file_size bytes. Returns the
// bytes written; 0, with out untouched, when it is too small or the arguments
// are refused (another depth, no palette for an indexed depth, no pixels for
// a picture that has some).
BMPIO_API std::uint64_t encode_bmp(std::span<std::uint8_t> out, const std::uint8_t* pixels,
                                   std::uint32_t width, std::uint32_t height,
                                   std::uint32_t depth, const std::uint8_t* palette);

// Writes the file to path (an output name, make_output_name).
//
// The file is written under a hidden temporary name in the output's folder
// (".NAME.XXXXXX.tmp", or no name at all until it is complete where the file
// system allows) with mode 0666 under the umask, and renamed over path once
// every write and the close have succeeded. Whatever stood at path, a file or
// a symbolic link (which is replaced, not followed), stays there until that
// moment, so a reader or a concurrent run sees either the earlier file or one
// complete new one. Nothing is synced to disk: a crash of the program leaves
// the output complete or absent, a crash of the machine may not.
//
// Returns 1 when path holds the new file; 0 when the temporary file could not
// be created, a write, the close or the rename failed (a directory at path,
// for one), or the arguments are refused as encode_bmp refuses them. On 0 the
// temporary file is removed and path is untouched. Any number of threads may
// write different outputs at once.
BMPIO_API int write_bmp(const char* path, const std::uint8_t* pixels, std::uint32_t width,
                        std::uint32_t height, std::uint32_t depth, const std::uint8_t* palette);

}  // namespace bmpio

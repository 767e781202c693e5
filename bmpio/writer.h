// BMP writing: canonical uncompressed files of 1, 4, 8 or 24 bits, to a path
// or into the caller's memory, byte for byte the same.
#pragma once
#include <cstdint>
#include <span>

#include "bmpio/export.h"
#include "bmpio/layouts.h"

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

// The header fields a writer of any canonical file chooses for itself; the
// programs' outputs carry kProgramHeaderFields.
struct BmpHeaderFields {
  std::uint8_t reserved[4] = {0, 0, 0, 0};  // both reserved fields, in file order
  std::int32_t x_pixels_per_metre = 0;
  std::int32_t y_pixels_per_metre = 0;
};
inline constexpr BmpHeaderFields kProgramHeaderFields = {{'Z', 'o', 'r', 'v'}, 4000, 4000};

// The 54-byte header of a canonical file of any accepted layout (bmpio/
// layouts.h) into out, as the writer writes it: exact file and image sizes
// (image_size is the stream's length for a run-length layout and ignored for
// the others, whose size is stride x height), colours used the full table,
// colours important 0, the reserved bytes and resolutions of fields. The
// size fields hold their values modulo 2^32, as a 32-bit reader computes
// them. Returns the file's size (header, full table and pixel data); 0, with
// out untouched, when bit count and compression are not an accepted layout.
BMPIO_API std::uint64_t encode_bmp_header(std::span<std::uint8_t, kHeaderBytes> out,
                                          std::uint32_t width, std::uint32_t height,
                                          std::uint32_t bit_count, std::uint32_t compression,
                                          std::uint32_t image_size,
                                          const BmpHeaderFields& fields);

// Writes bytes already encoded (a whole file) to path as write_bmp writes:
// under a temporary name, renamed over path only once complete. Returns 1
// when path holds them; 0 with path untouched otherwise.
BMPIO_API int write_bmp_bytes(const char* path, std::span<const std::uint8_t> bytes);

}  // namespace bmpio

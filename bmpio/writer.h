// BMP writing: canonical uncompressed files of 1, 4, 8 or 24 bits.
#pragma once
#include <cstdint>
#include <cstdio>

namespace bmpio {

// Writes the file named by the output name (make_output_name): the 54-byte
// header with "Zorv" in the reserved fields and 4000 pixels per metre, the
// first 2, 16 or 256 palette entries (none for depth 24), then the rows
// packed and zero-padded. pixels holds height rows of width source pixels:
// one byte per pixel (0x00/0xFF at depth 1, index x 17 at depth 4, the index
// at depth 8) or three (blue, green, red) at depth 24.
// Returns 1 when the whole file was written and closed; 0 when it could not be
// created or a write or the close failed, in which case a file it created is
// removed again.
int write_bmp(const std::uint8_t* pixels, std::uint32_t width,
              std::uint32_t height, std::uint32_t depth,
              const std::uint8_t* palette);

void write_rows_1bit(std::FILE* file, const std::uint8_t* pixels, std::uint32_t height, std::uint32_t width);
void write_rows_4bit(std::FILE* file, const std::uint8_t* pixels, std::uint32_t height, std::uint32_t width);
void write_rows_8bit(std::FILE* file, const std::uint8_t* pixels, std::uint32_t height, std::uint32_t width);
void write_rows_24bit(std::FILE* file, const std::uint8_t* pixels, std::uint32_t height, std::uint32_t width);

}  // namespace bmpio

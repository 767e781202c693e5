// The row writers behind write_bmp: each stores height rows of width source
// pixels (the forms write_bmp describes) packed and zero-padded to the
// depth's stride, in the order given. They write through the calling
// thread's chunk buffer and leave the stream's error indicator set on a
// failed write.
#pragma once
#include <cstdint>
#include <cstdio>

namespace bmpio::detail {

void write_rows_1bit(std::FILE* file, const std::uint8_t* pixels, std::uint32_t height, std::uint32_t width);
void write_rows_4bit(std::FILE* file, const std::uint8_t* pixels, std::uint32_t height, std::uint32_t width);
void write_rows_8bit(std::FILE* file, const std::uint8_t* pixels, std::uint32_t height, std::uint32_t width);
void write_rows_24bit(std::FILE* file, const std::uint8_t* pixels, std::uint32_t height, std::uint32_t width);

}  // namespace bmpio::detail

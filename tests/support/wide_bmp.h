// Builds BMP files of the wider family that the repair reads: other header
// versions, bit-field masks, short tables, gaps, trailing bytes, wrong
// fields, rows stored top down, run-length streams, data cut short.
#pragma once
#include <cstdint>
#include <vector>

#include "bmp_builder.h"

namespace bmptest {

struct WideBmp {
  std::uint32_t info_size = 40;  // 12 (OS/2 1.x), 16..64 (OS/2 2.x), 40, 52, 56, 108, 124
  std::uint32_t bit_count = 24;
  std::uint32_t compression = 0;  // 0, 1 (RLE8), 2 (RLE4), 3 or 6 (bit fields), or any to refuse
  bool top_down = false;          // rows stored top first, the height negative
  // Red, green, blue, alpha masks: after a 40-byte header with compression 3
  // (three) or 6 (four), inside a 52-byte header or larger.
  std::uint32_t masks[4] = {0, 0, 0, 0};
  std::int32_t table_entries = -1;  // entries stored: -1 the full table
  std::uint32_t colours_used = 0;   // the field
  std::uint32_t colours_important = 0;
  std::uint32_t planes = 1;
  std::uint32_t gap = 0;            // bytes between table and pixels
  std::uint32_t trailing = 0;       // bytes after the pixels
  std::int64_t file_size = -1;      // the field: -1 the true size
  std::int64_t image_size = -1;     // the field: -1 the true size
  std::int32_t x_pixels_per_metre = 2835;
  std::int32_t y_pixels_per_metre = 1417;
  std::int64_t offset = -1;         // the field: -1 the true offset
  std::uint32_t cut = 0;            // bytes cut off the end of the file
};

// A layout of the wider family: header size, bit count, compression and the
// red, green, blue and alpha masks; every other field as WideBmp sets it.
WideBmp wide_layout(std::uint32_t info_size, std::uint32_t bit_count, std::uint32_t compression = 0,
                    std::uint32_t red = 0, std::uint32_t green = 0, std::uint32_t blue = 0,
                    std::uint32_t alpha = 0);

// The file: values are width x height pixel values with the picture's rows
// bottom first (as bmptest::pack_pixels takes them): indices for 1 to 8 bits,
// the stored word for 16 and 32 bits, 0xRRGGBB for 24 bits. table holds
// 4-byte entries (blue, green, red, 0); its first table_entries are stored,
// as 3-byte entries in a 12-byte header.
Bytes make_wide_bmp(const WideBmp& layout, std::uint32_t width, std::uint32_t height,
                    const std::vector<std::uint32_t>& values, const Bytes& table);

}  // namespace bmptest

#include "bmpio/probe.h"

#include <cstring>

#include "bmpio/detail/lookup.h"
#include "bmpio/detail/read.h"
#include "bmpio/io.h"

namespace bmpio {
namespace {

// The accept table. All arithmetic is unsigned 32-bit and wraps, exactly as a
// 32-bit reader of the format computes it; the width enters each stride
// formula as written, without forming width x bit count.
struct Layout {
  std::uint32_t stride;
  std::uint32_t offset;        // 54 + 4 bytes per colour-table entry
  std::uint32_t table_colours; // the only non-zero colours-used value allowed
};

bool uncompressed_layout(std::uint32_t bit_count, std::uint32_t w, Layout* out) {
  switch (bit_count) {
    case 1: *out = {((w + 31) >> 5) * 4, 62, 2}; return true;
    case 2: *out = {((w + 15) >> 4) * 4, 70, 4}; return true;
    case 4: *out = {((w + 7) >> 3) * 4, 118, 16}; return true;
    case 8: *out = {(w + 3) & ~3u, 1078, 256}; return true;
    case 16: *out = {(2 * w + 2) & ~3u, 54, 0}; return true;
    case 24: *out = {(3 * w + 3) & ~3u, 54, 0}; return true;
    case 32: *out = {4 * w, 54, 0}; return true;
    default: return false;
  }
}

// Reads one piece of the header; false when the file ended inside it.
bool read_piece(std::FILE* file, std::uint8_t* scratch, std::size_t count) {
  return read_bytes(file, scratch, count) == count;
}

}  // namespace

int probe_bmp_header(std::FILE* file, std::uint8_t* scratch,
                     std::int32_t* height, std::int32_t* width,
                     std::uint32_t* bit_count, std::uint32_t* compression) {
  auto reject = [&]() {
    *height = 0;
    *width = 0;
    *bit_count = 0;
    *compression = 0;
    return 0;
  };
  std::memset(scratch, 0, 16);

  // Bytes 0-1: the signature "BM".
  if (!read_piece(file, scratch, 2)) return reject();
  if (scratch[0] != 'B' || scratch[1] != 'M') return reject();

  // Bytes 2-17: file size, two reserved words, pixel-data offset, header size.
  if (!read_piece(file, scratch, 16)) return reject();
  const std::uint32_t file_size = read_u32le(scratch + 0);
  const std::uint32_t offset = read_u32le(scratch + 8);
  if (read_u32le(scratch + 12) != 40) return reject();  // information header

  // Bytes 18-33: width, height, planes, bit count, compression.
  bool complete = read_piece(file, scratch, 16);
  const std::int32_t w = read_s32le(scratch + 0);
  const std::int32_t h = read_s32le(scratch + 4);
  const std::uint16_t planes = read_u16le(scratch + 8);
  const std::uint32_t bits = read_u16le(scratch + 10);
  const std::uint32_t comp = read_u32le(scratch + 12);
  *width = w;
  *height = h;
  *bit_count = bits;
  *compression = comp;

  // Bytes 34-37: image size.
  complete = read_piece(file, scratch, 4) && complete;
  const std::uint32_t image_size = read_u32le(scratch);

  // Bytes 38-53: two resolutions, colours used, colours important.
  complete = read_piece(file, scratch, 16) && complete;
  const std::uint32_t colours_used = read_u32le(scratch + 8);

  if (!complete) return reject();            // file ends inside its header
  if (planes != 1) return reject();          // planes
  if ((colours_used >> 16) != 0) return reject();  // colours used, upper half

  const std::uint32_t uw = static_cast<std::uint32_t>(w);
  const std::uint32_t uh = static_cast<std::uint32_t>(h);
  if (comp == 0) {
    Layout layout;
    if (!uncompressed_layout(bits, uw, &layout)) return reject();
    const std::uint32_t expected_image = layout.stride * uh;
    const std::uint32_t expected_file = expected_image + layout.offset;
    if (offset != layout.offset) return reject();
    if (colours_used != 0 && colours_used != layout.table_colours) return reject();
    if (image_size != 0 && image_size != expected_image) return reject();
    if (file_size != 0 && file_size != expected_file) return reject();
    return 1;
  }
  if (comp == 1 || comp == 2) {
    // RLE8 needs 8 bits and RLE4 4 bits; the stream follows the full table.
    const std::uint32_t need_bits = comp == 1 ? 8 : 4;
    const std::uint32_t need_offset = comp == 1 ? 1078 : 118;
    const std::uint32_t table_colours = comp == 1 ? 256 : 16;
    if (bits != need_bits) return reject();
    if (offset != need_offset) return reject();
    if (colours_used != 0 && colours_used != table_colours) return reject();
    // With the stream's size unknown (0) any file size is accepted.
    if (image_size != 0 && file_size != 0 &&
        file_size != image_size + need_offset) {
      return reject();
    }
    return 1;
  }
  return reject();  // compression 3 (bit fields) and everything else
}

FileHandle open_probed(const char* path, BmpHeaderInfo* info) {
  FileHandle file = open_for_reading(path);
  if (!file) return file;
  if (!probe_bmp_header(file.get(), ColourLookup, &info->height, &info->width,
                        &info->bit_count, &info->compression)) {
    return FileHandle{};
  }
  return file;
}

int probe_bmp_file(const char* path, std::int32_t* height, std::int32_t* width,
                   std::uint32_t* bit_count) {
  FileHandle file = open_for_reading(path);
  if (!file) return 0;
  std::uint32_t compression = 0;
  return probe_bmp_header(file.get(), ColourLookup, height, width, bit_count,
                          &compression);
}

}  // namespace bmpio

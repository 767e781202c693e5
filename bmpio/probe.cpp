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

// Reads one piece of the header, counting what the file delivered; false
// when the file ended inside it.
bool read_piece(std::FILE* file, std::uint8_t* scratch, std::size_t count,
                std::uint32_t* delivered) {
  const std::size_t got = read_bytes(file, scratch, count);
  *delivered += static_cast<std::uint32_t>(got);
  return got == count;
}

// The rules of the accept table, checked in this order once the header is
// complete. The colours-used field comes before the offset: a short colour
// table moves the offset too, and the table is the cause to name. A value of
// 65536 or more is never the table size, so the field is always compared as
// a whole 32-bit value.
ProbeReason judge_layout(ProbeFindings* f) {
  const std::uint32_t uw = static_cast<std::uint32_t>(f->width);
  const std::uint32_t uh = static_cast<std::uint32_t>(f->height);
  if (f->compression == 0) {
    Layout layout;
    if (!uncompressed_layout(f->bit_count, uw, &layout)) return ProbeReason::kLayout;
    f->stride = layout.stride;
    f->table_colours = layout.table_colours;
    f->expected_offset = layout.offset;
    f->expected_image = layout.stride * uh;
    f->expected_file = f->expected_image + layout.offset;
  } else if (f->compression == 1 || f->compression == 2) {
    // RLE8 needs 8 bits and RLE4 4 bits; the stream follows the full table.
    if (f->bit_count != (f->compression == 1 ? 8u : 4u)) return ProbeReason::kLayout;
    f->table_colours = f->compression == 1 ? 256 : 16;
    f->expected_offset = 54 + 4 * f->table_colours;
    f->expected_file = f->image_size + f->expected_offset;
  } else {
    return ProbeReason::kLayout;  // compression 3 (bit fields) and the rest
  }
  if (f->colours_used != 0 && f->colours_used != f->table_colours) {
    return ProbeReason::kColoursUsed;  // a short colour table
  }
  if (f->offset != f->expected_offset) return ProbeReason::kPixelOffset;
  if (f->compression == 0) {
    if (f->image_size != 0 && f->image_size != f->expected_image) return ProbeReason::kImageSize;
    if (f->file_size != 0 && f->file_size != f->expected_file) return ProbeReason::kFileSize;
    return ProbeReason::kNone;
  }
  // With the stream's size unknown (0) any file size is accepted.
  if (f->image_size != 0 && f->file_size != 0 && f->file_size != f->expected_file) {
    return ProbeReason::kFileSize;
  }
  return ProbeReason::kNone;
}

}  // namespace

const char* probe_reason_code(ProbeReason reason) {
  switch (reason) {
    case ProbeReason::kNone: return "";
    case ProbeReason::kTruncatedHeader: return "truncated-header";
    case ProbeReason::kSignature: return "signature";
    case ProbeReason::kInfoHeaderSize: return "info-header-size";
    case ProbeReason::kPlanes: return "planes";
    case ProbeReason::kLayout: return "layout";
    case ProbeReason::kColoursUsed: return "colours-used";
    case ProbeReason::kPixelOffset: return "pixel-offset";
    case ProbeReason::kImageSize: return "image-size";
    case ProbeReason::kFileSize: return "file-size";
  }
  return "";
}

ProbeReason judge_bmp_header(std::FILE* file, std::uint8_t* scratch, ProbeFindings* findings) {
  ProbeFindings& f = *findings;
  f = ProbeFindings{};
  auto verdict = [&](ProbeReason reason) {
    f.reason = reason;
    return reason;
  };
  std::memset(scratch, 0, 16);

  // Bytes 0-1: the signature "BM".
  if (!read_piece(file, scratch, 2, &f.header_bytes)) return verdict(ProbeReason::kTruncatedHeader);
  f.signature[0] = scratch[0];
  f.signature[1] = scratch[1];
  if (scratch[0] != 'B' || scratch[1] != 'M') return verdict(ProbeReason::kSignature);

  // Bytes 2-17: file size, two reserved words, pixel-data offset, header size.
  if (!read_piece(file, scratch, 16, &f.header_bytes)) return verdict(ProbeReason::kTruncatedHeader);
  f.file_size = read_u32le(scratch + 0);
  f.offset = read_u32le(scratch + 8);
  f.info_size = read_u32le(scratch + 12);
  if (f.info_size != 40) return verdict(ProbeReason::kInfoHeaderSize);

  // Bytes 18-33: width, height, planes, bit count, compression.
  bool complete = read_piece(file, scratch, 16, &f.header_bytes);
  f.width = read_s32le(scratch + 0);
  f.height = read_s32le(scratch + 4);
  f.planes = read_u16le(scratch + 8);
  f.bit_count = read_u16le(scratch + 10);
  f.compression = read_u32le(scratch + 12);

  // Bytes 34-37: image size.
  complete = read_piece(file, scratch, 4, &f.header_bytes) && complete;
  f.image_size = read_u32le(scratch);

  // Bytes 38-53: two resolutions, colours used, colours important.
  complete = read_piece(file, scratch, 16, &f.header_bytes) && complete;
  f.colours_used = read_u32le(scratch + 8);

  if (!complete) return verdict(ProbeReason::kTruncatedHeader);  // ends inside its header
  if (f.planes != 1) return verdict(ProbeReason::kPlanes);
  return verdict(judge_layout(&f));
}

int probe_bmp_header(std::FILE* file, std::uint8_t* scratch,
                     std::int32_t* height, std::int32_t* width,
                     std::uint32_t* bit_count, std::uint32_t* compression) {
  ProbeFindings findings;
  const bool accepted = judge_bmp_header(file, scratch, &findings) == ProbeReason::kNone;
  *height = accepted ? findings.height : 0;
  *width = accepted ? findings.width : 0;
  *bit_count = accepted ? findings.bit_count : 0;
  *compression = accepted ? findings.compression : 0;
  return accepted ? 1 : 0;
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

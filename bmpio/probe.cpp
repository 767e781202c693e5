#include "bmpio/probe.h"

#include "bmpio/io.h"

namespace bmpio {
namespace {

// Reads one piece of the header, counting what the file delivered; false
// when the file ended inside it.
bool read_piece(Source& source, std::uint8_t* scratch, std::size_t count,
                std::uint32_t* delivered) {
  const std::size_t got = read_source(source, scratch, count);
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
  // RLE8 needs 8 bits and RLE4 4 bits; compression 3 (bit fields), the rest,
  // and the layouts that are only repaired are no accepted layout at all.
  const auto row = find_layout(f->bit_count, f->compression);
  if (!row) return ProbeReason::kLayout;
  const Layout& layout = kLayouts[*row];
  f->table_colours = layout.table_entries;
  f->expected_offset = layout.offset;
  if (!is_run_length(layout)) {
    f->stride = row_stride<std::uint32_t>(layout.bit_count, uw);
    f->expected_image = f->stride * uh;
    f->expected_file = f->expected_image + f->expected_offset;
  } else {
    // The stream follows the full table.
    f->expected_file = f->image_size + f->expected_offset;
  }
  if (f->colours_used != 0 && f->colours_used != f->table_colours) {
    return ProbeReason::kColoursUsed;  // a short colour table
  }
  if (f->offset != f->expected_offset) return ProbeReason::kPixelOffset;
  if (!is_run_length(layout)) {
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

ProbeReason judge_bmp_header(Source& source, ProbeFindings* findings) {
  ProbeFindings& f = *findings;
  f = ProbeFindings{};
  auto verdict = [&](ProbeReason reason) {
    f.reason = reason;
    return reason;
  };
  std::uint8_t scratch[16] = {};
  // Bytes 0-1: the signature "BM".
  if (!read_piece(source, scratch, 2, &f.header_bytes)) return verdict(ProbeReason::kTruncatedHeader);
  f.signature[0] = scratch[0];
  f.signature[1] = scratch[1];
  if (scratch[0] != 'B' || scratch[1] != 'M') return verdict(ProbeReason::kSignature);

  // Bytes 2-17: file size, two reserved words, pixel-data offset, header size.
  if (!read_piece(source, scratch, 16, &f.header_bytes)) return verdict(ProbeReason::kTruncatedHeader);
  f.file_size = read_u32le(scratch + 0);
  f.offset = read_u32le(scratch + 8);
  f.info_size = read_u32le(scratch + 12);
  if (f.info_size != 40) return verdict(ProbeReason::kInfoHeaderSize);

  // Bytes 18-33: width, height, planes, bit count, compression.
  bool complete = read_piece(source, scratch, 16, &f.header_bytes);
  f.width = read_s32le(scratch + 0);
  f.height = read_s32le(scratch + 4);
  f.planes = read_u16le(scratch + 8);
  f.bit_count = read_u16le(scratch + 10);
  f.compression = read_u32le(scratch + 12);

  // Bytes 34-37: image size.
  complete = read_piece(source, scratch, 4, &f.header_bytes) && complete;
  f.image_size = read_u32le(scratch);

  // Bytes 38-53: two resolutions, colours used, colours important.
  complete = read_piece(source, scratch, 16, &f.header_bytes) && complete;
  f.colours_used = read_u32le(scratch + 8);

  if (!complete) return verdict(ProbeReason::kTruncatedHeader);  // ends inside its header
  if (f.planes != 1) return verdict(ProbeReason::kPlanes);
  return verdict(judge_layout(&f));
}

int probe_bmp_header(Source& source, BmpHeaderInfo* info) {
  ProbeFindings findings;
  const bool accepted = judge_bmp_header(source, &findings) == ProbeReason::kNone;
  info->height = accepted ? findings.height : 0;
  info->width = accepted ? findings.width : 0;
  info->bit_count = accepted ? findings.bit_count : 0;
  info->compression = accepted ? findings.compression : 0;
  return accepted ? 1 : 0;
}

int probe_bmp_file(const char* path, std::int32_t* height, std::int32_t* width,
                   std::uint32_t* bit_count) {
  FileHandle file = open_for_reading(path);
  if (!file) return 0;
  Source source = source_of_file(file.get());
  BmpHeaderInfo info;
  const int accepted = probe_bmp_header(source, &info);
  *height = info.height;
  *width = info.width;
  *bit_count = info.bit_count;
  return accepted;
}

}  // namespace bmpio

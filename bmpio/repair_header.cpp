// The header of the wider BMP family, every version read into one record.
//
// After the 14-byte file header comes the information header, whose first
// four bytes give its size and so its version:
//
//   12            OS/2 1.x: 16-bit width, height, planes and bit count; the
//                 colour table's entries are 3 bytes (blue, green, red)
//   40            Windows: the fields the programs read; with compression 3
//                 the three colour masks follow it, with 6 four masks
//   52, 56        40 bytes and the colour masks, then also the alpha mask
//   108, 124      V4 and V5: the masks, then colour space and profile fields
//   16 to 64      OS/2 2.x (any other size): the first 40 bytes as Windows
//                 has them, fields past the size read as 0; compression 3
//                 is Huffman 1-D and 4 is RLE24 there
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bmpio/detail/repair.h"
#include "bmpio/io.h"
#include "bmpio/layouts.h"
#include "bmpio/outcome.h"
#include "bmpio/probe.h"

namespace bmpio::detail {
namespace {

constexpr std::uint32_t kFileHeaderBytes = 14;
constexpr std::uint32_t kLargestInfoHeader = 124;

// Fills refusal with the probe's reason code and sentence for findings (a
// rule the probe has too); returns false.
bool refuse(RepairRefusal* refusal, const ProbeFindings& findings) {
  refusal->reason = probe_reason_code(findings.reason);
  refusal->detail = describe(findings);
  return false;
}

// Fills refusal with a repair rule's reason code and sentence; returns false.
bool refuse(RepairRefusal* refusal, const RepairFindings& findings) {
  refusal->reason = repair_reason_code(findings.rule);
  refusal->detail = describe(findings);
  return false;
}

RepairFindings repair_findings(RepairRule rule, const WideHeader& h, std::size_t file_bytes) {
  RepairFindings f;
  f.rule = rule;
  f.file_bytes = file_bytes;
  f.header_bytes = h.header_end;
  f.info_size = h.info_size;
  f.bit_count = h.bit_count;
  f.compression = h.compression;
  f.offset = h.offset;
  for (int i = 0; i < 3; ++i) f.masks[i] = h.masks[i];
  f.masks[3] = h.alpha_mask;
  return f;
}

// The probe's findings of a layout no row has, as its sentence quotes them.
ProbeFindings unknown_layout(const WideHeader& h) {
  ProbeFindings f;
  f.reason = ProbeReason::kLayout;
  f.bit_count = h.bit_count;
  f.compression = h.compression;
  return f;
}

bool windows_size(std::uint32_t size) {
  return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// The pixel kind of a bit count and compression, or a refusal.
bool judge_compression(const WideHeader& h, std::size_t file_bytes, RepairKind* kind,
                       RepairRefusal* refusal) {
  const std::uint32_t bits = h.bit_count;
  const std::uint32_t c = h.compression;
  if (h.family == HeaderFamily::os2_v2 && (c == 3 || c == 4)) {
    return refuse(refusal, repair_findings(RepairRule::os2_compression, h, file_bytes));
  }
  if (h.family == HeaderFamily::windows && (c == 4 || c == 5)) {
    return refuse(refusal, repair_findings(RepairRule::embedded_image, h, file_bytes));
  }
  if (bits == 64) {
    return refuse(refusal, repair_findings(RepairRule::sixty_four_bits, h, file_bytes));
  }
  // The rows of the table: the bit-field ones follow a Windows header only.
  const auto row = find_any_layout(bits, c);
  if (row && (kLayouts[*row].extra_bytes == 0 || h.family == HeaderFamily::windows)) {
    const Layout& l = kLayouts[*row];
    *kind = is_run_length(l)        ? RepairKind::run_length
            : l.extra_bytes != 0    ? RepairKind::bit_fields
            : l.table_entries != 0  ? RepairKind::indexed
                                    : RepairKind::plain;
    return true;
  }
  return refuse(refusal, unknown_layout(h));
}

// Whether the masks locate three channels and perhaps an alpha one, each a
// single run of bits inside the pixel's word, none overlapping another.
bool masks_sound(const WideHeader& h) {
  const std::uint32_t word = h.bit_count == 16 ? 0xFFFFu : 0xFFFFFFFFu;
  std::uint32_t seen = 0;
  for (const std::uint32_t mask : h.masks) {
    if (mask_shape(mask).bits == 0 || (mask & ~word) != 0 || (mask & seen) != 0) return false;
    seen |= mask;
  }
  if (h.alpha_mask == 0) return true;
  return mask_shape(h.alpha_mask).bits != 0 && (h.alpha_mask & ~word) == 0 &&
         (h.alpha_mask & seen) == 0;
}

}  // namespace

std::string header_name(const WideHeader& h) {
  char text[64];
  switch (h.family) {
    case HeaderFamily::os2_v1: std::snprintf(text, sizeof text, "OS/2 1.x (12 bytes)"); break;
    case HeaderFamily::os2_v2:
      std::snprintf(text, sizeof text, "OS/2 2.x (%u bytes)", h.info_size);
      break;
    case HeaderFamily::windows: {
      const char* version = h.info_size == 52    ? "V2"
                            : h.info_size == 56  ? "V3"
                            : h.info_size == 108 ? "V4"
                            : h.info_size == 124 ? "V5"
                                                 : "40-byte";
      std::snprintf(text, sizeof text, "%s (%u bytes)", version, h.info_size);
      break;
    }
  }
  return text;
}

bool read_wide_header(std::span<const std::uint8_t> bytes, WideHeader* header,
                      RepairRefusal* refusal) {
  WideHeader& h = *header;
  h = WideHeader{};
  const std::size_t size = bytes.size();
  // Bytes 0-1: the signature; a file shorter than the 54-byte header that
  // ends before the header's size is known is cut short as the probe says.
  ProbeFindings probe;
  probe.header_bytes = static_cast<std::uint32_t>(std::min<std::size_t>(size, kHeaderBytes));
  probe.reason = ProbeReason::kTruncatedHeader;
  if (size < 2) return refuse(refusal, probe);
  if (bytes[0] != 'B' || bytes[1] != 'M') {
    probe.reason = ProbeReason::kSignature;
    std::memcpy(probe.signature, bytes.data(), 2);
    return refuse(refusal, probe);
  }
  // Bytes 2-17: file size, reserved words, pixel-data offset, header size.
  if (size < kFileHeaderBytes + 4) return refuse(refusal, probe);
  h.file_size = read_u32le(bytes.data() + 2);
  h.offset = read_u32le(bytes.data() + 10);
  h.info_size = read_u32le(bytes.data() + 14);
  if (h.info_size == 12) {
    h.family = HeaderFamily::os2_v1;
  } else if (windows_size(h.info_size)) {
    h.family = HeaderFamily::windows;
  } else if (h.info_size >= 16 && h.info_size <= 64) {
    h.family = HeaderFamily::os2_v2;
  } else {
    return refuse(refusal, repair_findings(RepairRule::info_header_size, h, size));
  }
  h.header_end = kFileHeaderBytes + h.info_size;
  if (size < h.header_end) {
    // Short of the 54 bytes every header of the probe has: the probe's words.
    if (size < kHeaderBytes && h.header_end >= kHeaderBytes) return refuse(refusal, probe);
    return refuse(refusal, repair_findings(RepairRule::header_cut_short, h, size));
  }

  // The information header, zero-padded to the largest version.
  std::uint8_t info[kLargestInfoHeader] = {};
  std::memcpy(info, bytes.data() + kFileHeaderBytes, h.info_size);
  if (h.family == HeaderFamily::os2_v1) {
    h.width = read_u16le(info + 4);
    h.height = read_u16le(info + 6);
    h.planes = read_u16le(info + 8);
    h.bit_count = read_u16le(info + 10);
    h.entry_bytes = 3;
  } else {
    h.width = read_s32le(info + 4);
    h.height = read_s32le(info + 8);
    h.planes = read_u16le(info + 12);
    h.bit_count = read_u16le(info + 14);
    h.compression = read_u32le(info + 16);
    h.image_size = read_u32le(info + 20);
    h.x_pixels_per_metre = read_s32le(info + 24);
    h.y_pixels_per_metre = read_s32le(info + 28);
    h.colours_used = read_u32le(info + 32);
    h.colours_important = read_u32le(info + 36);
  }
  if (!judge_compression(h, size, &h.kind, refusal)) return false;

  // The masks: after a 40-byte header (three, or four with compression 6),
  // inside the later versions. A version with an alpha mask (56 bytes and
  // more) gives it for any compression; without bit fields only the bits the
  // plain layout leaves unused (bit 15, the fourth byte) can carry alpha.
  if (h.family == HeaderFamily::windows) {
    const std::uint8_t* masks = info + 40;
    std::uint8_t after[16] = {};
    const Layout& row = kLayouts[*find_any_layout(h.bit_count, h.compression)];
    if (h.info_size == 40 && h.kind == RepairKind::bit_fields) {
      const std::uint32_t count = row.extra_bytes;
      if (size < h.header_end + count) {
        return refuse(refusal, repair_findings(RepairRule::masks_cut_short, h, size));
      }
      std::memcpy(after, bytes.data() + h.header_end, count);
      h.header_end += count;
      masks = after;
    }
    const bool alpha_given =
        h.info_size >= 56 || (h.info_size == 40 && row.kind == Compression::bitfields_alpha);
    const std::uint32_t alpha = alpha_given ? read_u32le(masks + 12) : 0;
    if (h.kind == RepairKind::bit_fields) {
      for (int i = 0; i < 3; ++i) h.masks[i] = read_u32le(masks + 4 * i);
      h.alpha_mask = alpha;
      if (!masks_sound(h)) {
        return refuse(refusal, repair_findings(RepairRule::broken_masks, h, size));
      }
    } else if (h.kind == RepairKind::plain && h.bit_count != 24) {
      const std::uint32_t unused = h.bit_count == 16 ? 0x8000u : 0xFF000000u;
      h.alpha_mask = alpha == unused ? alpha : 0;
    }
  }

  // The colour table: the depth's full size, or fewer entries where colours
  // used says so or the pixels start sooner.
  if (h.offset < h.header_end) {
    return refuse(refusal, repair_findings(RepairRule::offset_in_header, h, size));
  }
  if (h.bit_count <= 8) {
    h.full_entries = 1u << h.bit_count;
    std::uint32_t entries = h.full_entries;
    if (h.colours_used != 0 && h.colours_used < entries) entries = h.colours_used;
    const std::uint32_t room = (h.offset - h.header_end) / h.entry_bytes;
    h.file_entries = room < entries ? room : entries;
  }
  return true;
}

}  // namespace bmpio::detail

/*
 * Turns probe verdicts, repair refusals and statuses into the English sentences and reason codes
 * that front ends show. The describe overloads are the way in: the one for an Outcome chooses
 * between a status's fixed sentence and the probe's, and add_reason appends the probe's sentence
 * piece by piece to the caller's string. Layout names, sizes in words and accepted depths come
 * from the tables in bmpio/layouts.h, so a new row there changes the text without an edit here.
 * The findings are quoted as given, so their fields must be filled in to match the rule they name.
 */
#include "bmpio/outcome.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bmpio/detail/append.h"
#include "bmpio/detail/signature.h"
#include "bmpio/layouts.h"

namespace bmpio {
namespace {

using detail::append_format;


// The name of a compression field: the table's kinds, then the ones it has
// no layout for at all, so that a refusal says what the file holds.
const char* compression_label(std::uint32_t compression) {
  // The table answers for 0, 1, 2, 3 and 6, so the switch sees only other values. The result is
  // never null and can go straight to %s.
  if (const char* name = compression_name(compression)) return name;
  switch (compression) {
    case 4: return "embedded JPEG";
    case 5: return "embedded PNG";
    default: return "unknown";
  }
}

// The row of an accepted pair of bit count and compression.
const Layout& layout_of(const ProbeFindings& f) {
  // The lookup is dereferenced unchecked, so the pair must have an accepted row. add_reason calls
  // this only for kNone and kFileSize, verdicts that presume a known layout.
  return kLayouts[*find_layout(f.bit_count, f.compression)];
}

// Items as a list in words: "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The last item gets " and ", the ones between get a comma: with three items, i = 1 adds ", "
    // and i = 2 adds " and ". One item stands alone, and an empty list gives an empty string.
    if (i != 0) text.append(i + 1 == items.size() ? " and " : ", ");
    text.append(items[i]);
  }
  return text;
}

// The accepted layouts in words, from the table: the bit counts of each
// compression kind, in the order of the rows ("1, 2, 4, 8, 16, 24 and 32 bits
// uncompressed, 8 bits RLE8 and 4 bits RLE4").
std::string accepted_layouts() {
  std::vector<std::string> kinds;
  for (const CompressionKind& kind : kCompressionKinds) {
    std::vector<std::string> depths;
    for (const Layout& layout : kLayouts) {
      if (layout.kind == kind.kind && !layout.repair_only) {
        depths.push_back(std::to_string(layout.bit_count));
      }
    }
    // Both bit-field kinds have only repair-only rows, so their depths stay empty; without this
    // test the list would gain " bits bit-field masks" with no number before it.
    if (!depths.empty()) kinds.push_back(listed(depths) + " bits " + kind.name);
  }
  return listed(kinds);
}

// The format versions whose information headers have these sizes.
const char* header_version(std::uint32_t size) {
  switch (size) {
    case 12: return " (the oldest BMP version, with 16-bit sizes)";
    case 16: case 64: return " (an OS/2 version 2 header)";
    case 52: case 56: return " (the 40-byte header with colour masks appended)";
    case 108: return " (BMP version 4, with colour masks and a colour space)";
    case 124: return " (BMP version 5, with colour masks and a colour profile)";
    // The other texts start with a space because they follow "bytes" directly; an unknown size
    // adds nothing and the sentence still reads.
    default: return "";
  }
}

// The clause for a top-down file, whose size fields must both be 0.
void add_top_down_hint(std::string* out, const ProbeFindings& f) {
  if (f.height < 0) {
    out->append("; the sizes of a top-down file (negative height) wrap modulo 2^32, so its "
                "true sizes are refused and 0 in both size fields passes");
  }
}

// Whether a top-down file's image-size field holds the true size of its rows
// (the stride times the number of rows), which the probe's wrapped
// expectation refuses.
bool honest_top_down_size(const ProbeFindings& f) {
  if (f.height >= 0) return false;
  // Widened before the sign is changed: the lowest 32-bit height, -2147483648, has no positive
  // 32-bit counterpart.
  const auto rows = static_cast<std::uint64_t>(-std::int64_t{f.height});
  // The product is 64-bit and does not wrap here. With stride 8 and height -3 the true size is 24,
  // while the value modulo 2^32 is 4294967272; a field of 24 makes this true.
  return std::uint64_t{f.stride} * rows == f.image_size;
}

// The sentence of each rule the probe applies, with the values it read and
// those the layout needs.
void add_reason(std::string* out, const ProbeFindings& f) {
  switch (f.reason) {
    case ProbeReason::kNone:
      append_format(out, "%s, %d x %d, %s", layout_of(f).name, f.width, f.height,
          f.height < 0 ? "top-down" : "bottom-up");
      break;
    case ProbeReason::kTruncatedHeader:
      append_format(out, "the file holds %u bytes, less than the 54-byte header", f.header_bytes);
      break;
    case ProbeReason::kSignature:
      detail::append_not_bmp(out, f.signature);
      break;
    case ProbeReason::kInfoHeaderSize:
      append_format(out, "the information header is %u bytes%s; only the 40-byte header is read",
          f.info_size, header_version(f.info_size));
      break;
    case ProbeReason::kPlanes:
      append_format(out, "planes is %u, not 1", f.planes);
      break;
    case ProbeReason::kLayout:
      // The string from accepted_layouts() is a temporary that lives until the end of this
      // statement, long enough for its c_str() to be read.
      append_format(out, "%u bits with compression %u (%s) is not a layout that is read; accepted are %s",
          f.bit_count, f.compression, compression_label(f.compression),
          accepted_layouts().c_str());
      break;
    case ProbeReason::kColoursUsed:
      // Three cases: no table at all, a count below the full table (16 for 8-bit pixels, which
      // need 256), and the rest, worded as too many (20 for 4-bit pixels, which have 16).
      if (f.table_colours == 0) {
        append_format(out, "colours used is %u, but %u-bit pixels have no colour table (the field must "
                 "be 0)",
            f.colours_used, f.bit_count);
      } else if (f.colours_used < f.table_colours) {
        append_format(out, "colours used is %u: a short colour table; %u-bit pixels need the full table "
                 "of %u entries (the field 0 or %u)",
            f.colours_used, f.bit_count, f.table_colours, f.table_colours);
      } else {
        append_format(out, "colours used is %u, more than the %u entries of the colour table of %u-bit pixels (the "
                 "field must be 0 or %u)",
            f.colours_used, f.table_colours, f.bit_count, f.table_colours);
      }
      break;
    case ProbeReason::kPixelOffset:
      append_format(out, "the pixel data starts at byte %u, not at byte %u right after the header", f.offset,
          f.expected_offset);
      if (f.table_colours != 0) append_format(out, " and its full colour table of %u entries", f.table_colours);
      // For 8-bit pixels the expected offset is 1078. A file with only 16 table entries starts its
      // pixels at 54 + 64 = 118 and gets the second text; an offset of 1100 gets the first.
      out->append(f.offset > f.expected_offset ? " (a gap before the pixels)"
                                               : " (a short colour table or overlapping data)");
      break;
    case ProbeReason::kImageSize:
      append_format(out, "the image-size field is %u; this layout needs 0 or %u (%u bytes a row x height %d, "
               "modulo 2^32)",
          f.image_size, f.expected_image, f.stride, f.height);
      // This clause already explains the wrapping, so the general hint is added only in the other
      // branch.
      if (honest_top_down_size(f)) {
        append_format(out, "; the rows are stored top down (height %d), and %u is the right size for them: "
                 "the sizes of a top-down file wrap modulo 2^32, so its true sizes are refused "
                 "and 0 in both size fields passes",
            f.height, f.image_size);
      } else {
        add_top_down_hint(out, f);
      }
      break;
    case ProbeReason::kFileSize:
      append_format(out, "the file-size field is %u; this layout needs 0 or %u", f.file_size, f.expected_file);
      // A run-length stream's length does not follow from width and height, so the sum is
      // explained with the header's own image-size field instead of a computed pixel size.
      if (!is_run_length(layout_of(f))) {
        append_format(out, " (%u bytes before the pixels and %u of pixels, modulo 2^32)", f.expected_offset,
            f.expected_image);
      } else {
        append_format(out, " (the image-size field %u plus %u bytes before the stream)", f.image_size,
            f.expected_offset);
      }
      add_top_down_hint(out, f);
      break;
  }
}

}  // namespace

const char* describe(ImageStatus status) {
  switch (status) {
    case ImageStatus::ok: return "no error";
    case ImageStatus::cannot_open: return "the file cannot be opened";
    case ImageStatus::refused: return "the header is not an accepted BMP layout";
    case ImageStatus::zero_side: return "a side is 0";
    case ImageStatus::top_down: return "the rows are stored top down (a negative height)";
    // The limit is spelled out in the text, so it has to change together with
    // specplot::kMaxSpectrumSide.
    case ImageStatus::side_too_long: return "a side is above 2^20";
    case ImageStatus::too_large: return "the picture needs a buffer of 4 GiB or more";
    case ImageStatus::out_of_memory: return "memory ran out";
  }
  // Reached only by a value outside the enumeration; the switch has no default, which lets
  // compilers warn when a new status lacks a sentence.
  return "unknown status";
}

std::string describe(const ProbeFindings& probe) {
  std::string out;
  add_reason(&out, probe);
  return out;
}

std::string describe(const Outcome& outcome) {
  switch (outcome.status) {
    case ImageStatus::refused:
      // Without the probe's verdict (a result made by hand) only the status is known.
      if (outcome.probe.reason == ProbeReason::kNone) return describe(outcome.status);
      return describe(outcome.probe);
    case ImageStatus::cannot_open: {
      std::string out = describe(outcome.status);
      // An os_error of 0 means no errno was recorded, and strerror(0) would add a misleading text.
      // The strerror buffer may be reused by a later call, so its text is used at once.
      if (outcome.os_error != 0) append_format(&out, ": %s", std::strerror(outcome.os_error));
      return out;
    }
    // Success also ends here: an ok outcome gives "no error" even when its probe holds an accepted
    // header's verdict.
    default: return describe(outcome.status);
  }
}

// Codes are taken from the probe's own function so that both report the same spelling. Several
// rules share one code, so a code does not lead back to its rule; describe tells them apart.
const char* repair_reason_code(RepairRule rule) {
  switch (rule) {
    case RepairRule::header_cut_short:
    case RepairRule::masks_cut_short: return probe_reason_code(ProbeReason::kTruncatedHeader);
    case RepairRule::info_header_size: return probe_reason_code(ProbeReason::kInfoHeaderSize);
    case RepairRule::embedded_image:
    case RepairRule::os2_compression:
    case RepairRule::sixty_four_bits:
    case RepairRule::broken_masks: return probe_reason_code(ProbeReason::kLayout);
    case RepairRule::offset_in_header: return probe_reason_code(ProbeReason::kPixelOffset);
    case RepairRule::negative_width:
    case RepairRule::output_too_large: return "size";
  }
  return "";
}

std::string describe(const RepairFindings& f) {
  std::string out;
  // Cast to match %llu, since std::uint64_t is unsigned long on some platforms.
  const auto bytes = static_cast<unsigned long long>(f.file_bytes);
  switch (f.rule) {
    case RepairRule::header_cut_short:
      append_format(&out, "the file holds %llu bytes, less than its %u-byte header", bytes, f.header_bytes);
      break;
    case RepairRule::masks_cut_short:
      append_format(&out, "the file holds %llu bytes and ends inside the bit-field masks after its header",
          bytes);
      break;
    case RepairRule::info_header_size:
      append_format(&out, "the information header is %u bytes, a size no BMP version has", f.info_size);
      break;
    case RepairRule::embedded_image:
      append_format(&out, "compression %u: the pixels are an embedded %s image, which cannot be repaired "
               "into a BMP layout",
          f.compression, f.compression == 4 ? "JPEG" : "PNG");
      break;
    case RepairRule::os2_compression:
      // Under an OS/2 header 3 and 4 mean other things than in the compression table, so
      // compression_label would give the wrong name here. Any value but 3 is called RLE24, so the
      // rule must be set only for 3 or 4.
      append_format(&out, "compression %u of an OS/2 version 2 header (%s) cannot be repaired",
          f.compression, f.compression == 3 ? "Huffman 1-D" : "RLE24");
      break;
    case RepairRule::sixty_four_bits:
      out.append("64 bits a pixel (16 bits a channel) is a layout that cannot be repaired");
      break;
    case RepairRule::broken_masks:
      // The masks are printed in array order as eight hex digits, zeros included: 0x7C00 appears
      // as 00007C00.
      append_format(&out, "the bit-field masks (red %08X, green %08X, blue %08X, alpha %08X) are broken: a "
               "colour mask is zero, not one run of bits, outside the pixel or overlapping another",
          f.masks[0], f.masks[1], f.masks[2], f.masks[3]);
      break;
    case RepairRule::offset_in_header:
      // The header size counts the masks: with three of them it is 54 + 12 = 66, so an offset of
      // 54 lies inside.
      append_format(&out, "the pixel data starts at byte %u, inside the %u bytes of the header", f.offset,
          f.header_bytes);
      break;
    case RepairRule::negative_width: out.append("the width is negative"); break;
    case RepairRule::output_too_large: out.append("the repaired file would reach 4 GiB"); break;
  }
  return out;
}

}  // namespace bmpio

// The repair: reads a file of the wider family through its WideHeader and
// writes the canonical file with the writer's header, then the full colour
// table, then the rows bottom up (or a bottom-up run-length stream as it is).
#include "bmpio/repair.h"

#include "specplot/sizing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bmpio/probe.h"
#include "bmpio/detail/append.h"
#include "bmpio/detail/repair.h"
#include "bmpio/image.h"
#include "bmpio/io.h"
#include "bmpio/layouts.h"
#include "bmpio/outcome.h"
#include "bmpio/writer.h"

namespace bmpio {

const char* repair_code_name(RepairCode code) {
  switch (code) {
    case RepairCode::header: return "header";
    case RepairCode::bit_fields: return "bit-fields";
    case RepairCode::table: return "table";
    case RepairCode::gap: return "gap";
    case RepairCode::trailing: return "trailing";
    case RepairCode::fields: return "fields";
    case RepairCode::top_down: return "top-down";
    case RepairCode::alpha: return "alpha";
    case RepairCode::cut_short: return "cut-short";
  }
  return "";
}

namespace {

using detail::append_format;

using detail::HeaderFamily;
using detail::RepairKind;
using detail::RepairRefusal;
using detail::WideHeader;

// Appends printf-style text to out.

// A count as people read it: 1,204.
std::string count_text(std::uint64_t n) {
  std::string digits = std::to_string(n);
  for (std::size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, ",");
  return digits;
}

void add_change(RepairResult* r, RepairCode code, std::string text) {
  r->changes.push_back(RepairChange{code, std::move(text)});
}

RepairResult refused(const RepairRefusal& refusal) {
  RepairResult r;
  r.status = RepairStatus::refused;
  r.reason = refusal.reason;
  r.detail = refusal.detail;
  return r;
}

// The sides the programs take: both positive, none above the spectrum's
// longest side, and a picture of 3 bytes a pixel below 4 GiB; a refusal says
// why in the library's sentence for that size rule.
bool sides_taken(std::int64_t width, std::int64_t rows, RepairRefusal* refusal) {
  refusal->reason = "size";
  ImageStatus status = ImageStatus::ok;
  if (width < 0) {
    status = ImageStatus::top_down;
  } else if (width == 0 || rows == 0) {
    status = ImageStatus::zero_side;
  } else if (width > specplot::kMaxSpectrumSide || rows > specplot::kMaxSpectrumSide) {
    status = ImageStatus::side_too_long;
  } else {
    status = image_size_status(static_cast<std::int32_t>(rows), static_cast<std::int32_t>(width), 3);
  }
  if (status == ImageStatus::ok) {
    refusal->reason = "";
    return true;
  }
  if (width < 0) {
    RepairFindings findings;
    findings.rule = RepairRule::negative_width;
    refusal->reason = repair_reason_code(findings.rule);
    refusal->detail = describe(findings);
  } else {
    refusal->detail = describe(status);
  }
  return false;
}

bool accepted_as_it_is(std::span<const std::uint8_t> bytes) {
  BmpHeaderInfo info;
  if (probe_image(bytes, &info) != ImageStatus::ok || info.height <= 0) return false;
  RepairRefusal unused;
  return sides_taken(info.width, info.height, &unused);
}

bool default_masks(const WideHeader& h) {
  if (h.bit_count == 16) return h.masks[0] == 0x7C00 && h.masks[1] == 0x03E0 && h.masks[2] == 0x001F;
  return h.masks[0] == 0x00FF0000 && h.masks[1] == 0x0000FF00 && h.masks[2] == 0x000000FF;
}

// What is written, from what was found.
struct Plan {
  std::uint32_t width = 0;
  std::uint32_t rows = 0;
  bool top_down = false;
  std::uint32_t out_bits = 0;
  std::uint32_t out_compression = 0;  // a bottom-up run-length stream is kept
  const std::uint8_t* data = nullptr;  // the pixel data as far as the file holds it
  std::uint64_t available = 0;
};

// The source row (in file order) into row, completed with zero bytes;
// returns a pointer to it, into the file where the file holds it whole.
const std::uint8_t* source_row(const Plan& p, std::uint64_t stride, std::uint32_t index,
                               std::uint8_t* row) {
  const std::uint64_t at = std::uint64_t{index} * stride;
  if (at + stride <= p.available) return p.data + at;
  const std::uint64_t present = at < p.available ? p.available - at : 0;
  if (present != 0) std::memcpy(row, p.data + at, present);
  std::memset(row + present, 0, stride - present);
  return row;
}

// Zeroes the fourth byte of each 32-bit pixel.
void clear_fourth_bytes(std::uint8_t* row, std::uint32_t width) {
  for (std::uint32_t x = 0; x < width; ++x) row[4 * x + 3] = 0;
}

struct Counts {
  std::uint64_t alpha = 0;       // alpha below the full value
  std::uint64_t zero_alpha = 0;  // alpha 0
  std::uint64_t past_table = 0;
};

using Decoder = void (*)(Source&, detail::LoadWork&, std::uint8_t*, std::uint32_t, std::uint32_t);

// The uncompressed layouts: every stored row converted into its output row.
bool convert_rows(const WideHeader& h, const Plan& p, std::uint8_t* out, Counts* counts) {
  const std::uint64_t in_stride = row_stride<std::uint64_t>(h.bit_count, p.width);
  const std::uint64_t out_stride = row_stride<std::uint64_t>(p.out_bits, p.width);
  Block<std::uint8_t> scratch = request_block<std::uint8_t>(in_stride);
  if (!scratch) return false;
  const bool count_past = h.full_entries != 0 && h.file_entries < h.full_entries;
  const std::uint32_t word_bytes = h.bit_count / 8;
  // Masks other than the plain layout's widen through their row's decoder,
  // which reads them as the row's extra header bytes.
  detail::LoadWork work;
  for (int i = 0; i < 3; ++i) store_u32le(work.extra + 4 * i, h.masks[i]);
  const Decoder widen = word_bytes == 2 ? detail::decode_rgb_bit_fields<2>
                                        : detail::decode_rgb_bit_fields<4>;
  for (std::uint32_t y = 0; y < p.rows; ++y) {
    const std::uint32_t index = p.top_down ? p.rows - 1 - y : y;
    const std::uint8_t* in = source_row(p, in_stride, index, scratch.get());
    std::uint8_t* row = out + y * out_stride;
    if (h.alpha_mask != 0) {
      counts->alpha +=
          detail::count_translucent(in, word_bytes, p.width, h.alpha_mask, &counts->zero_alpha);
    }
    if (p.out_bits == 24 && h.bit_count != 24) {
      Source source = source_of_bytes({in, static_cast<std::size_t>(in_stride)});
      widen(source, work, row, 1, p.width);
    } else {
      std::memcpy(row, in, in_stride);
      if (p.out_bits == 32) clear_fourth_bytes(row, p.width);
      if (count_past) {
        counts->past_table +=
            detail::count_indices_past(row, h.bit_count, p.width, h.file_entries);
      }
    }
    detail::clear_row_padding(row, p.out_bits, p.width, static_cast<std::uint32_t>(out_stride));
  }
  return true;
}

// Decoded indices (one byte a pixel, file order) into stored rows, bottom up.
void store_indices(const Plan& p, const std::uint8_t* indices, std::uint8_t* out) {
  const std::uint64_t out_stride = row_stride<std::uint64_t>(p.out_bits, p.width);
  for (std::uint32_t y = 0; y < p.rows; ++y) {
    const std::uint32_t index = p.top_down ? p.rows - 1 - y : y;
    const std::uint8_t* in = indices + std::uint64_t{index} * p.width;
    std::uint8_t* row = out + y * out_stride;
    std::memset(row, 0, out_stride);
    if (p.out_bits == 8) {
      std::memcpy(row, in, p.width);
    } else {  // 4 bits: the left pixel in the high nibble
      for (std::uint32_t x = 0; x < p.width; ++x) {
        row[x / 2] |= static_cast<std::uint8_t>((in[x] & 15) << ((x & 1) ? 0 : 4));
      }
    }
  }
}

std::uint64_t count_bytes_past(const std::uint8_t* indices, std::uint64_t count,
                               std::uint32_t entries) {
  std::uint64_t past = 0;
  for (std::uint64_t i = 0; i < count; ++i) past += indices[i] >= entries;
  return past;
}

// The colour table written: the file's entries widened to 4 bytes (the
// fourth 0), then black up to the full size. Entries the file ends before
// are black too, as the programs read them.
void write_table(std::span<const std::uint8_t> bytes, const WideHeader& h, std::uint8_t* out) {
  std::memset(out, 0, table_bytes(h.full_entries));
  for (std::uint32_t i = 0; i < h.file_entries; ++i) {
    const std::uint64_t at = h.header_end + std::uint64_t{i} * h.entry_bytes;
    for (std::uint32_t k = 0; k < 3; ++k) {
      if (at + k < bytes.size()) out[4 * i + k] = bytes[at + k];
    }
  }
}

}  // namespace

RepairResult repair(std::span<const std::uint8_t> bytes) {
  RepairResult r;
  if (accepted_as_it_is(bytes)) {
    r.storage = request_block<std::uint8_t>(bytes.size());
    if (!r.storage) {
      r.status = RepairStatus::out_of_memory;
      return r;
    }
    std::memcpy(r.storage.get(), bytes.data(), bytes.size());
    r.size = bytes.size();
    r.status = RepairStatus::unchanged;
    return r;
  }

  WideHeader h;
  RepairRefusal refusal;
  if (!detail::read_wide_header(bytes, &h, &refusal)) return refused(refusal);
  const std::int64_t rows = h.height < 0 ? -std::int64_t{h.height} : h.height;
  if (!sides_taken(h.width, rows, &refusal)) return refused(refusal);

  Plan p;
  p.width = static_cast<std::uint32_t>(h.width);
  p.rows = static_cast<std::uint32_t>(rows);
  p.top_down = h.height < 0;
  p.out_bits = h.bit_count;
  if (h.kind == RepairKind::bit_fields && !default_masks(h)) p.out_bits = 24;
  if (h.kind == RepairKind::run_length && !p.top_down) p.out_compression = h.compression;
  if (h.offset < bytes.size()) {
    p.data = bytes.data() + h.offset;
    p.available = bytes.size() - h.offset;
  }

  // The run-length stream: decoded into indices where they are stored or
  // counted; its length is what the decoders read of it.
  Block<std::uint8_t> indices;
  std::uint64_t stream_bytes = 0;
  RleOutcome outcome = RleOutcome::kEndOfBitmap;
  const bool count_past = h.full_entries != 0 && h.file_entries < h.full_entries;
  if (h.kind == RepairKind::run_length) {
    Source stream = source_of_bytes({p.data, static_cast<std::size_t>(p.available)});
    if (p.top_down || count_past) {
      const std::uint64_t pixels = std::uint64_t{p.width} * p.rows;
      indices = request_block<std::uint8_t>(pixels);
      if (!indices) {
        r.status = RepairStatus::out_of_memory;
        return r;
      }
      std::memset(indices.get(), 0, pixels);
      outcome = decode_rle_indices(stream, h.compression, indices.get(), p.rows, p.width);
      if (count_past) r.undefined_index_pixels = count_bytes_past(indices.get(), pixels, h.file_entries);
    } else {
      outcome = scan_rle_stream(stream, h.compression, p.rows, p.width);
    }
    stream_bytes = std::min(stream.position, p.available);
    // A stream that fills the picture still ends with its end-of-line and
    // end-of-bitmap items, which the decoders need not read.
    while (outcome == RleOutcome::kFilled && p.available - stream_bytes >= 2 &&
           p.data[stream_bytes] == 0 && p.data[stream_bytes + 1] <= 1) {
      stream_bytes += 2;
      if (p.data[stream_bytes - 1] == 1) break;
    }
  }

  // The header as the writer writes it, with the file's resolutions.
  BmpHeaderFields fields;
  fields.x_pixels_per_metre = h.x_pixels_per_metre;
  fields.y_pixels_per_metre = h.y_pixels_per_metre;
  std::uint8_t header[kHeaderBytes];
  const std::uint64_t file_size =
      encode_bmp_header(header, p.width, p.rows, p.out_bits, p.out_compression,
                        static_cast<std::uint32_t>(stream_bytes), fields);
  if (file_size > UINT32_MAX) {
    RepairFindings findings;
    findings.rule = RepairRule::output_too_large;
    refusal.reason = repair_reason_code(findings.rule);
    refusal.detail = describe(findings);
    return refused(refusal);
  }
  r.storage = request_block<std::uint8_t>(file_size);
  if (!r.storage) {
    r.status = RepairStatus::out_of_memory;
    return r;
  }
  r.size = static_cast<std::size_t>(file_size);
  std::uint8_t* out = r.storage.get();
  std::memcpy(out, header, kHeaderBytes);
  write_table(bytes, h, out + kHeaderBytes);
  std::uint8_t* pixels = out + kHeaderBytes + table_bytes(h.full_entries);

  Counts counts;
  const std::uint64_t in_stride = row_stride<std::uint64_t>(h.bit_count, p.width);
  std::uint64_t data_end = 0;  // where the source's pixel data ends
  if (h.kind != RepairKind::run_length) {
    if (!convert_rows(h, p, pixels, &counts)) {
      r = RepairResult{};
      r.status = RepairStatus::out_of_memory;
      return r;
    }
    r.undefined_index_pixels = counts.past_table;
    data_end = h.offset + in_stride * p.rows;
  } else {
    if (p.out_compression != 0) {
      if (stream_bytes != 0) std::memcpy(pixels, p.data, stream_bytes);
    } else {
      store_indices(p, indices.get(), pixels);
    }
    data_end = h.offset + stream_bytes;
  }
  // An alpha of 0 in every pixel is a channel its writer left unused (many
  // write the alpha mask with no alpha), not a picture that is all clear.
  const bool alpha_unused = counts.zero_alpha == std::uint64_t{p.width} * p.rows;
  r.alpha_pixels = alpha_unused ? 0 : counts.alpha;

  // What changed, in file order.
  std::string text;
  if (h.family != HeaderFamily::windows || h.info_size != 40) {
    text = "header: " + detail::header_name(h) + " → 40 bytes";
    if (h.entry_bytes == 3 && h.file_entries != 0) text += ", colour-table entries widened to 4 bytes";
    add_change(&r, RepairCode::header, text);
  }
  if (h.kind == RepairKind::bit_fields) {
    const int digits = h.bit_count == 16 ? 4 : 8;
    text.clear();
    append_format(&text, "bit-fields: masks %0*X/%0*X/%0*X", digits, h.masks[0], digits, h.masks[1], digits,
        h.masks[2]);
    if (p.out_bits == 24) {
      append_format(&text, " (%u-%u-%u bits) → 24-bit", detail::mask_shape(h.masks[0]).bits,
          detail::mask_shape(h.masks[1]).bits, detail::mask_shape(h.masks[2]).bits);
    } else {
      append_format(&text, " → %u-bit plain", p.out_bits);
    }
    add_change(&r, RepairCode::bit_fields, text);
  }
  if (count_past) {
    text.clear();
    const std::uint32_t padded = h.full_entries - h.file_entries;
    append_format(&text, "colour table: %u of %u entries; %u padded black, %s pixel%s use%s them",
        h.file_entries, h.full_entries, padded, count_text(r.undefined_index_pixels).c_str(),
        r.undefined_index_pixels == 1 ? "" : "s", r.undefined_index_pixels == 1 ? "s" : "");
    add_change(&r, RepairCode::table, text);
  }
  const std::uint64_t table_end = h.header_end + std::uint64_t{h.file_entries} * h.entry_bytes;
  const std::uint64_t gap_end = std::min<std::uint64_t>(h.offset, bytes.size());
  if (gap_end > table_end) {
    add_change(&r, RepairCode::gap,
               "gap: " + count_text(gap_end - table_end) + " bytes before the pixels dropped");
  }
  if (bytes.size() > data_end) {
    add_change(&r, RepairCode::trailing,
               "trailing: " + count_text(bytes.size() - data_end) + " bytes after the pixels dropped");
  }

  // Fields that held neither 0 nor a true value, against what is written.
  text.clear();
  auto field = [&](const char* name, std::uint64_t was, std::uint64_t now) {
    append_format(&text, "%s%s %llu → %llu", text.empty() ? "fields: " : "; ", name,
        static_cast<unsigned long long>(was), static_cast<unsigned long long>(now));
  };
  const std::uint64_t source_image = h.kind == RepairKind::run_length ? stream_bytes
                                                                      : in_stride * p.rows;
  if (h.planes != 1) field("planes", h.planes, 1);
  if (h.file_size != 0 && h.file_size != bytes.size() && h.file_size != h.offset + source_image) {
    field("file size", h.file_size, file_size);
  }
  if (h.image_size != 0 && h.image_size != source_image) {
    field("image size", h.image_size, read_u32le(header + 34));
  }
  if (h.colours_used > h.full_entries) field("colours used", h.colours_used, h.full_entries);
  if (h.colours_important > h.full_entries) field("important colours", h.colours_important, 0);
  if (!text.empty()) add_change(&r, RepairCode::fields, text);

  if (p.top_down) {
    text.clear();
    if (h.kind == RepairKind::run_length) {
      append_format(&text, "top-down: the %s stream decoded and stored uncompressed bottom up, height %d → %u",
          compression_name(h.compression), h.height, p.rows);
    } else {
      append_format(&text, "top-down: rows flipped, height %d → %u", h.height, p.rows);
    }
    add_change(&r, RepairCode::top_down, text);
  }
  if (h.alpha_mask != 0 && alpha_unused) {
    add_change(&r, RepairCode::alpha, "alpha dropped: it is 0 in every pixel (unused)");
  } else if (h.alpha_mask != 0) {
    add_change(&r, RepairCode::alpha,
               "alpha dropped: " + count_text(r.alpha_pixels) +
                   (r.alpha_pixels == 1 ? " pixel was" : " pixels were") + " not opaque");
  }
  const char* missing_as = h.full_entries != 0 ? "colour-table entry 0" : "black";
  if (h.kind == RepairKind::run_length) {
    if (outcome == RleOutcome::kStreamEnded) {
      add_change(&r, RepairCode::cut_short,
                 std::string("pixel data cut short: the run-length stream ends before the "
                             "picture is full; the pixels it does not reach are ") +
                     missing_as);
    }
  } else {
    const std::uint64_t whole_rows = std::min<std::uint64_t>(p.available / in_stride, p.rows);
    if (whole_rows < p.rows) {
      text.clear();
      append_format(&text, "pixel data cut short: %s of %u rows missing, read as zero bytes (%s)",
          count_text(p.rows - whole_rows).c_str(), p.rows, missing_as);
      add_change(&r, RepairCode::cut_short, text);
    }
  }
  r.status = RepairStatus::repaired;
  return r;
}

}  // namespace bmpio

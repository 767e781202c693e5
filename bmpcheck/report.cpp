#include "bmpcheck/report.h"

#include "bmpcheck/advice.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "bmpio/detail/signature.h"
#include "swatchgrid/palette.h"

namespace bmpcheck {
namespace {

using bmpio::ProbeFindings;
using bmpio::ProbeReason;

// Appends printf-style text to out, however long it is.
[[gnu::format(printf, 2, 3)]] void add(std::string* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (n > 0) {
    const std::size_t at = out->size();
    out->resize(at + static_cast<std::size_t>(n) + 1);
    std::vsnprintf(out->data() + at, static_cast<std::size_t>(n) + 1, format, again);
    out->resize(at + static_cast<std::size_t>(n));
  }
  va_end(again);
}

using u64 = unsigned long long;

// A header cut short cannot be converted: the rest of the file is missing.
constexpr const char* kTruncatedAdvice =
    "the file is incomplete: copy or export it again from its source";

const char* compression_name(std::uint32_t compression) {
  switch (compression) {
    case 0: return "uncompressed";
    case 1: return "RLE8";
    case 2: return "RLE4";
    case 3: return "bit-field masks";
    case 4: return "embedded JPEG";
    case 5: return "embedded PNG";
    case 6: return "bit-field masks with alpha";
    default: return "unknown";
  }
}

const char* header_version(std::uint32_t size) {
  switch (size) {
    case 12: return " (the oldest BMP version, with 16-bit sizes)";
    case 16: case 64: return " (an OS/2 version 2 header)";
    case 52: case 56: return " (the 40-byte header with colour masks appended)";
    case 108: return " (BMP version 4, with colour masks and a colour space)";
    case 124: return " (BMP version 5, with colour masks and a colour profile)";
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

void add_reason(std::string* out, const FileReport& r) {
  const ProbeFindings& f = r.findings;
  switch (f.reason) {
    case ProbeReason::kNone:
      break;
    case ProbeReason::kTruncatedHeader:
      add(out, "the file holds %u bytes, less than the 54-byte header", f.header_bytes);
      break;
    case ProbeReason::kSignature:
      bmpio::detail::append_not_bmp(out, f.signature);
      break;
    case ProbeReason::kInfoHeaderSize:
      add(out, "the information header is %u bytes%s; only the 40-byte header is read",
          f.info_size, header_version(f.info_size));
      break;
    case ProbeReason::kPlanes:
      add(out, "planes is %u, not 1", f.planes);
      break;
    case ProbeReason::kLayout:
      add(out, "%u bits with compression %u (%s) is not a layout that is read; accepted are "
               "1, 2, 4, 8, 16, 24 and 32 bits uncompressed, 8 bits RLE8 and 4 bits RLE4",
          f.bit_count, f.compression, compression_name(f.compression));
      break;
    case ProbeReason::kColoursUsed:
      if (f.table_colours == 0) {
        add(out, "colours used is %u, but %u-bit pixels have no colour table (the field must "
                 "be 0)",
            f.colours_used, f.bit_count);
      } else if (f.colours_used < f.table_colours) {
        add(out, "colours used is %u: a short colour table; %u-bit pixels need the full table "
                 "of %u entries (the field 0 or %u)",
            f.colours_used, f.bit_count, f.table_colours, f.table_colours);
      } else {
        add(out, "colours used is %u, more than the %u entries of the colour table of %u-bit pixels (the "
                 "field must be 0 or %u)",
            f.colours_used, f.table_colours, f.bit_count, f.table_colours);
      }
      break;
    case ProbeReason::kPixelOffset:
      add(out, "the pixel data starts at byte %u, not at byte %u right after the header", f.offset,
          f.expected_offset);
      if (f.table_colours != 0) add(out, " and its full colour table of %u entries", f.table_colours);
      out->append(f.offset > f.expected_offset ? " (a gap before the pixels)"
                                               : " (a short colour table or overlapping data)");
      break;
    case ProbeReason::kImageSize:
      add(out, "the image-size field is %u; this layout needs 0 or %u (%u bytes a row x height %d, "
               "modulo 2^32)",
          f.image_size, f.expected_image, f.stride, f.height);
      add_top_down_hint(out, f);
      break;
    case ProbeReason::kFileSize:
      add(out, "the file-size field is %u; this layout needs 0 or %u", f.file_size, f.expected_file);
      if (f.compression == 0) {
        add(out, " (%u bytes before the pixels and %u of pixels, modulo 2^32)", f.expected_offset,
            f.expected_image);
      } else {
        add(out, " (the image-size field %u plus %u bytes before the stream)", f.image_size,
            f.expected_offset);
      }
      add_top_down_hint(out, f);
      break;
  }
}

void add_layout(std::string* out, const ProbeFindings& f) {
  add(out, "%u-bit, %s, %d x %d, %s", f.bit_count, compression_name(f.compression), f.width,
      f.height, f.height < 0 ? "top-down" : "bottom-up");
}

// A byte count as people read it: bytes below 1 MiB, else MiB or GiB.
std::string size_clause(std::uint64_t bytes) {
  std::string text;
  if (bytes >= (std::uint64_t{1} << 30)) {
    add(&text, "%.1f GiB", static_cast<double>(bytes) / (1 << 30));
  } else if (bytes >= (std::uint64_t{1} << 20)) {
    add(&text, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
  } else {
    add(&text, "%llu bytes", static_cast<u64>(bytes));
  }
  return text;
}

std::uint64_t specplot_bytes(const FileReport& r) {
  return r.sizes.image_bytes + r.sizes.canvas_bytes + 2 * r.sizes.samples_bytes;
}

// The reason behind a status other than the usual one.
void add_swatchgrid(std::string* out, const FileReport& r) {
  add(out, "exit status %d", r.swatchgrid_status);
  if (r.swatchgrid_status == 1) {
    out->append(": the path is too long to form the output name");
    return;
  }
  if (r.swatchgrid_status == 3) {
    if (r.swatchgrid_reason == bmpio::ImageStatus::too_large) {
      out->append(": its pixel buffer would reach 4 GiB");
    } else {
      out->append(": the width or height is 0 or negative");
    }
    return;
  }
  if (r.palette_class == 0) {
    add(out, " if its pixel buffer of %s can be allocated (3 if not); palette not determined: "
             "the picture is larger than bmpcheck decodes",
        size_clause(r.swatchgrid_bytes).c_str());
    return;
  }
  if (r.palette_class == 24) {
    out->append("; more than 256 colours: a computed palette of 256, 8-bit chart");
  } else {
    add(out, "; exact palette of %u colour%s, %u-bit chart", r.colours, r.colours == 1 ? "" : "s",
        r.palette_class);
  }
}

void add_specplot(std::string* out, const FileReport& r) {
  add(out, "exit status %d", r.specplot_status);
  if (r.specplot_status == 1) {
    out->append(": the path is too long to form the output name");
    return;
  }
  if (r.specplot_status == 3) {
    switch (r.specplot_reason) {
      case bmpio::ImageStatus::zero_side: out->append(": a side is 0"); break;
      case bmpio::ImageStatus::top_down:
        out->append(": the rows are stored top down (a negative height)");
        break;
      case bmpio::ImageStatus::side_too_long: out->append(": a side is above 2^20"); break;
      default:
        add(out, ": its canvas of %u x %u needs a buffer of 4 GiB or more",
            r.sizes.padded_width, r.sizes.padded_height);
        break;
    }
    return;
  }
  if (r.grey == 1) out->append("; grey");
  if (r.grey == 0) out->append("; colour");
  add(out, ", canvas %u x %u, %s of buffers", r.sizes.padded_width, r.sizes.padded_height,
      size_clause(specplot_bytes(r)).c_str());
  if (r.grey < 0) out->append("; grey or colour not determined: the picture is larger than bmpcheck decodes");
}

// The notes on the pixel data, each one sentence.
template <typename Sink>
void for_each_note(const FileReport& r, Sink sink) {
  const ProbeFindings& f = r.findings;
  std::string note;
  if (r.length_known && r.data_end != 0) {
    if (r.file_length < r.data_end) {
      add(&note, "the file ends %llu bytes before its pixel data does: the missing bytes read as 0",
          static_cast<u64>(r.data_end - r.file_length));
      if (f.table_colours != 0) {
        note.append(r.file_length < f.offset
                        ? " (a missing pixel is colour-table entry 0; the table's missing "
                          "entries are black)"
                        : " (a missing pixel is colour-table entry 0)");
      }
      sink(note);
      note.clear();
    } else if (r.file_length > r.data_end) {
      add(&note, "%llu bytes after the pixel data are ignored",
          static_cast<u64>(r.file_length - r.data_end));
      sink(note);
      note.clear();
    }
  }
  if (f.height < 0) {
    sink(std::string("neither program draws a top-down file (negative height): both end with "
                     "exit status 3; a conversion writes its rows bottom-up"));
  }
  if (r.name_note == 1) {
    sink("the path has no '.' to end its base: the outputs are named \"" + r.palette_name +
         "\" and \"" + r.frequency_name + "\", in the current folder");
  } else if (r.name_note == 2) {
    sink("the path's last '.' is in a folder name: the outputs are \"" + r.palette_name +
         "\" and \"" + r.frequency_name + "\"");
  }
  if (r.rle && r.rle_outcome == bmpio::RleOutcome::kStreamEnded) {
    sink(std::string("the run-length stream ends before the picture is full and without an "
                     "end-of-bitmap item: pixels it does not reach are 0 (black)"));
  }
  if (r.rle && r.rle_outcome == bmpio::RleOutcome::kOverrun) {
    sink(std::string("the run-length stream runs past the end of the picture: the rest is dropped"));
  }
}

// Length of the valid UTF-8 sequence at s, or 0.
std::size_t utf8_length(const unsigned char* s) {
  const unsigned c = s[0];
  auto cont = [&](std::size_t i) { return (s[i] & 0xC0) == 0x80; };
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    const unsigned lo = c == 0xE0 ? 0xA0 : 0x80;
    const unsigned hi = c == 0xED ? 0x9F : 0xBF;
    return s[1] >= lo && s[1] <= hi && cont(2) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    const unsigned lo = c == 0xF0 ? 0x90 : 0x80;
    const unsigned hi = c == 0xF4 ? 0x8F : 0xBF;
    return s[1] >= lo && s[1] <= hi && cont(2) && cont(3) ? 4 : 0;
  }
  return 0;
}

void add_json_status(std::string* out, const char* key, bool known, int status) {
  if (known) {
    add(out, ", \"%s\": %d", key, status);
  } else {
    add(out, ", \"%s\": null", key);
  }
}

}  // namespace

std::string json_string(const char* s, bool* replaced) {
  std::string out = "\"";
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  while (*p != 0) {
    const unsigned c = *p;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++p;
    } else if (c < 0x20 || c == 0x7F) {
      add(&out, "\\u%04x", c);
      ++p;
    } else if (const std::size_t n = utf8_length(p); n != 0) {
      out.append(reinterpret_cast<const char*>(p), n);
      p += n;
    } else {
      out += "\xEF\xBF\xBD";  // U+FFFD
      *replaced = true;
      ++p;
    }
  }
  out += '"';
  return out;
}

std::string detail_sentence(const FileReport& r) {
  std::string out;
  if (!r.opened) {
    add(&out, "the file cannot be opened: %s", std::strerror(r.open_error));
  } else if (accepted(r)) {
    add_layout(&out, r.findings);
  } else {
    add_reason(&out, r);
  }
  return out;
}

namespace {

// The conversion lines of a file: the commands the log has not seen, or a
// pointer to them when it has seen them all.
void add_advice(std::string* out, const FileReport& r, AdviceLog* log) {
  const std::vector<Advice> advice = advice_for(r);
  if (advice.empty()) return;
  std::vector<const Advice*> fresh;
  for (const Advice& a : advice) {
    bool seen = false;
    if (log != nullptr) {
      for (const std::string& p : log->printed) seen = seen || p == a.command;
    }
    if (!seen) fresh.push_back(&a);
  }
  if (fresh.empty()) {
    out->append("  to convert it: the commands above\n");
    return;
  }
  out->append("  to convert it into a file both programs read (IN is this file, OUT the new "
              "file's path):\n");
  for (const Advice* a : fresh) {
    add(out, "    %s\n", a->command.c_str());
    if (log != nullptr) log->printed.push_back(a->command);
  }
  if (fresh.size() < advice.size()) out->append("    (or a command above)\n");
}

}  // namespace

std::string human_report(const char* path, const FileReport& r, AdviceLog* log) {
  std::string out = path;
  if (!accepted(r)) {
    add(&out, ": refused (%s): %s\n", r.opened ? bmpio::probe_reason_code(r.findings.reason)
                                               : "unreadable",
        detail_sentence(r).c_str());
    if (r.opened && r.findings.reason == ProbeReason::kTruncatedHeader) {
      add(&out, "  %s\n", kTruncatedAdvice);
    }
    add_advice(&out, r, log);
    return out;
  }
  add(&out, ": accepted: %s\n", detail_sentence(r).c_str());
  out.append("  swatchgrid: ");
  add_swatchgrid(&out, r);
  out.append("\n  specplot:   ");
  add_specplot(&out, r);
  out.append("\n");
  for_each_note(r, [&](const std::string& note) { add(&out, "  note: %s\n", note.c_str()); });
  add_advice(&out, r, log);
  return out;
}

std::string json_report(const char* path, const FileReport& r) {
  bool replaced = false;
  std::string out = "{\"path\": " + json_string(path, &replaced);
  if (replaced) {
    out.append(", \"path_hex\": \"");
    for (const char* p = path; *p != 0; ++p) add(&out, "%02x", static_cast<unsigned char>(*p));
    out.append("\"");
  }
  const bool ok = accepted(r);
  const ProbeFindings& f = r.findings;
  add(&out, ", \"accepted\": %s", ok ? "true" : "false");
  if (ok) {
    out.append(", \"reason\": null");
  } else {
    add(&out, ", \"reason\": \"%s\"",
        r.opened ? bmpio::probe_reason_code(f.reason) : "unreadable");
  }
  bool unused = false;
  out.append(", \"detail\": " + json_string(detail_sentence(r).c_str(), &unused));
  if (ok) {
    add(&out, ", \"width\": %d, \"height\": %d, \"bit_count\": %u, \"compression\": %u", f.width,
        f.height, f.bit_count, f.compression);
  } else {
    out.append(", \"width\": null, \"height\": null, \"bit_count\": null, \"compression\": null");
  }
  add(&out, ", \"swatchgrid\": %d, \"specplot\": %d", r.swatchgrid_status, r.specplot_status);
  const bool exact = r.decoded && r.palette_class != 0 && r.palette_class != 24;
  add_json_status(&out, "colours", exact, static_cast<int>(r.colours));
  if (r.grey < 0) {
    out.append(", \"grey\": null");
  } else {
    add(&out, ", \"grey\": %s", r.grey == 1 ? "true" : "false");
  }
  if (r.decoded && r.palette_class != 0) {
    add(&out, ", \"palette\": \"%s\", \"chart_depth\": %u", exact ? "exact" : "computed",
        swatchgrid::chart_depth(r.palette_class));
  } else {
    out.append(", \"palette\": null, \"chart_depth\": null");
  }
  if (ok && r.specplot_sized) {
    add(&out, ", \"canvas\": {\"width\": %u, \"height\": %u}, \"specplot_bytes\": %llu",
        r.sizes.padded_width, r.sizes.padded_height, static_cast<u64>(specplot_bytes(r)));
  } else {
    out.append(", \"canvas\": null, \"specplot_bytes\": null");
  }
  if (ok && r.swatchgrid_bytes != 0) {
    add(&out, ", \"swatchgrid_bytes\": %llu", static_cast<u64>(r.swatchgrid_bytes));
  } else {
    out.append(", \"swatchgrid_bytes\": null");
  }
  out.append(", \"notes\": [");
  bool first = true;
  if (ok) {
    for_each_note(r, [&](const std::string& note) {
      if (!first) out.append(", ");
      first = false;
      out.append(json_string(note.c_str(), &unused));
    });
  }
  out.append("], \"advice\": [");
  first = true;
  for (const Advice& a : advice_for(r)) {
    if (!first) out.append(", ");
    first = false;
    add(&out, "{\"tool\": \"%s\", \"command\": ", a.tool);
    out.append(json_string(a.command.c_str(), &unused) + "}");
  }
  out.append("]}\n");
  return out;
}

}  // namespace bmpcheck

/*
 * Turns a finished FileReport into text, either indented lines for people or one JSON object.
 * human_report and json_report read the report without changing it, take the layout or refusal
 * from detail_sentence and the conversions from advice_for, and share for_each_note, which passes
 * each note to a sink the caller supplies. The helpers append to one growing string, so the order
 * of calls is the order of the output. Many fields hold a result only for some outcomes, so flags
 * and status codes such as opened, decoded and specplot_sized are consulted before the fields that
 * depend on them.
 */
#include "bmpcheck/report.h"

#include "bmpcheck/advice.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bmpio/detail/append.h"
#include "bmpio/layouts.h"
#include "specplot/sizing.h"
#include "swatchgrid/palette.h"

namespace bmpcheck {
namespace {

using bmpio::detail::append_format;

using bmpio::ProbeFindings;
using bmpio::ProbeReason;


using u64 = unsigned long long;

// A header cut short cannot be converted: the rest of the file is missing.
constexpr const char* kTruncatedAdvice =
    "the file is incomplete: copy or export it again from its source";

// A byte count as people read it: bytes below 1 MiB, else MiB or GiB.
std::string size_clause(std::uint64_t bytes) {
  std::string text;
  // The larger unit is tested first, since a size of 1 GiB also passes the MiB test. 1572864 bytes
  // give "1.5 MiB", while 1048575 stay a plain byte count.
  if (bytes >= (std::uint64_t{1} << 30)) {
    append_format(&text, "%.1f GiB", static_cast<double>(bytes) / (1 << 30));
  } else if (bytes >= (std::uint64_t{1} << 20)) {
    append_format(&text, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
  } else {
    append_format(&text, "%llu bytes", static_cast<u64>(bytes));
  }
  return text;
}

// A name as the lines for people print it: byte for byte, but a newline as
// \n and every other control character as \xHH, so that a name cannot break
// a line or drive the terminal.
std::string printable(const std::string& name) {
  std::string out;
  for (const char ch : name) {
    // Plain char may be signed: without this cast a UTF-8 byte such as 0xC3 would be negative,
    // pass the test against 0x20 and be escaped as a control character.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\n') {
      out.append("\\n");
    } else if (c < 0x20 || c == 0x7F) {
      append_format(&out, "\\x%02X", c);
    } else {
      out += ch;
    }
  }
  return out;
}

// Why a program that would write its output is predicted to fail there.
void add_output_folder(std::string* out, const FileReport& r) {
  // The folder comes from the user's path, so it goes through printable like every other name in
  // these lines.
  append_format(out, " (the output's folder \"%s\" cannot be written by this user)",
      printable(r.output_folder).c_str());
}

// What specplot requests for the picture, as specplot counts it.
std::uint64_t specplot_bytes(const FileReport& r) {
  // Height comes before width in this call. The casts keep the value only of sides that are not
  // negative: a height of -1 would become 4294967295. So callers come here only after ruling out a
  // size refusal or checking specplot_sized.
  return specplot::specplot_bytes(static_cast<std::uint32_t>(r.findings.height),
                                  static_cast<std::uint32_t>(r.findings.width));
}

// The reason behind a status other than the usual one.
void add_swatchgrid(std::string* out, const FileReport& r) {
  // The tests follow what stops a run. A usage or size status ends the line, because no palette
  // exists to describe. An output status does not: the folder clause is added and the palette is
  // still told, as the picture itself could be charted.
  append_format(out, "exit status %d", r.swatchgrid_status);
  if (r.swatchgrid_status == swatchgrid::kStatusOutput) add_output_folder(out, r);
  if (r.swatchgrid_status == swatchgrid::kStatusUsage) {
    append_format(out, ": %s", bmpio::kNameTooLongSentence);
    return;
  }
  // Only too_large has its own wording; any other reason under this status is told as a side that
  // is 0 or negative.
  if (r.swatchgrid_status == swatchgrid::kStatusSize) {
    if (r.swatchgrid_reason == bmpio::ImageStatus::too_large) {
      out->append(": its pixel buffer would reach 4 GiB");
    } else {
      out->append(": the width or height is 0 or negative");
    }
    return;
  }
  // Class 0 means the picture was not decoded, so the printed status is conditional: it holds only
  // if the buffer can be allocated, which the check did not try.
  if (r.palette_class == 0) {
    append_format(out, " if its pixel buffer of %s can be allocated (3 if not); palette not determined: "
             "the picture is larger than bmpcheck decodes",
        size_clause(r.swatchgrid_bytes).c_str());
    return;
  }
  // Class 24 stands for more colours than a palette of 256 can hold. The other classes are
  // themselves the chart's bits a pixel, so 2 colours in class 1 read "exact palette of 2 colours,
  // 1-bit chart".
  if (r.palette_class == 24) {
    out->append("; more than 256 colours: a computed palette of 256, 8-bit chart");
  } else {
    append_format(out, "; exact palette of %u colour%s, %u-bit chart", r.colours, r.colours == 1 ? "" : "s",
        r.palette_class);
  }
}

void add_specplot(std::string* out, const FileReport& r) {
  // Built like add_swatchgrid: usage and size statuses end the line, while an output status adds
  // the folder and goes on to the canvas.
  append_format(out, "exit status %d", r.specplot_status);
  if (r.specplot_status == specplot::kStatusOutput) add_output_folder(out, r);
  if (r.specplot_status == specplot::kStatusUsage) {
    append_format(out, ": %s", bmpio::kNameTooLongSentence);
    return;
  }
  if (r.specplot_status == specplot::kStatusSize) {
    // The three named reasons concern the picture's own sides and have a ready sentence in
    // describe. What is left is the size of the canvas, so the default case prints the padded
    // sides, which must be filled in by then.
    switch (r.specplot_reason) {
      case bmpio::ImageStatus::zero_side:
      case bmpio::ImageStatus::top_down:
      case bmpio::ImageStatus::side_too_long:
        append_format(out, ": %s", bmpio::describe(r.specplot_reason));
        break;
      default:
        append_format(out, ": its canvas of %u x %u needs a buffer of 4 GiB or more",
            r.sizes.padded_width, r.sizes.padded_height);
        break;
    }
    return;
  }
  // grey has three states, and -1 matches neither test here; it gets its own clause at the end of
  // the line.
  if (r.grey == 1) out->append("; grey");
  if (r.grey == 0) out->append("; colour");
  append_format(out, ", canvas %u x %u, %s of buffers", r.sizes.padded_width, r.sizes.padded_height,
      size_clause(specplot_bytes(r)).c_str());
  if (r.grey < 0) out->append("; grey or colour not determined: the picture is larger than bmpcheck decodes");
}

// The notes on the pixel data, each one sentence; for_text prints the names
// in them as the lines for people do (JSON escapes them its own way).
template <typename Sink>
void for_each_note(const FileReport& r, bool for_text, Sink sink) {
  const ProbeFindings& f = r.findings;
  std::string note;
  // A data_end of 0 means there is no known end to compare with, and without a known length
  // nothing can be said either. With both, a file of 1000 bytes whose data ends at 1200 is
  // reported as 200 bytes short; equal lengths give no note.
  if (r.length_known && r.data_end != 0) {
    if (r.file_length < r.data_end) {
      append_format(&note, "the file ends %llu bytes before its pixel data does: the missing bytes read as 0",
          static_cast<u64>(r.data_end - r.file_length));
      // Missing bytes read as 0, and in a picture with a colour table 0 is an index, not a colour,
      // so the pixel shows entry 0. If the file ends even before offset, the table itself may be
      // cut, hence the longer wording.
      if (f.table_colours != 0) {
        note.append(r.file_length < f.offset
                        ? " (a missing pixel is colour-table entry 0; the table's missing "
                          "entries are black)"
                        : " (a missing pixel is colour-table entry 0)");
      }
      sink(note);
      note.clear();
    } else if (r.file_length > r.data_end) {
      append_format(&note, "%llu bytes after the pixel data are ignored",
          static_cast<u64>(r.file_length - r.data_end));
      sink(note);
      note.clear();
    }
  }
  if (f.height < 0) {
    sink(std::string("neither program draws a top-down file (negative height): both end with "
                     "exit status 3; a conversion writes its rows bottom-up"));
  }
  // JSON needs the raw names: json_string escapes them later, and running printable first would
  // turn a newline into a backslash and an n that a script could not tell from the real
  // characters.
  const std::string palette = for_text ? printable(r.palette_name) : r.palette_name;
  const std::string frequency = for_text ? printable(r.frequency_name) : r.frequency_name;
  if (r.name_note == 1) {
    sink("the path has no '.' to end its base: the outputs are named \"" + palette +
         "\" and \"" + frequency + "\", in the current folder");
  } else if (r.name_note == 2) {
    sink("the path's last '.' is in a folder name: the outputs are \"" + palette +
         "\" and \"" + frequency + "\"");
  }
  // The outcome is looked at only when rle is set, since the field has a default value that says
  // nothing about an uncompressed file.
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
  // Expects a string that ends with a zero byte. Each following byte is tested before the next one
  // is read, and a zero fails every such test, so a sequence cut off by the end of the string
  // returns 0 without reading past it.
  const unsigned c = s[0];
  auto cont = [&](std::size_t i) { return (s[i] & 0xC0) == 0x80; };
  if (c < 0x80) return 1;
  // Lead bytes 0xC0 and 0xC1 are left out because they could only spell ASCII characters in two
  // bytes, which UTF-8 forbids.
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    // The second byte has a narrower range after two lead bytes: after 0xE0 it starts at 0xA0 to
    // exclude overlong forms, and after 0xED it stops at 0x9F to exclude the surrogates U+D800 to
    // U+DFFF.
    const unsigned lo = c == 0xE0 ? 0xA0 : 0x80;
    const unsigned hi = c == 0xED ? 0x9F : 0xBF;
    return s[1] >= lo && s[1] <= hi && cont(2) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    // The same narrowing for four bytes: 0xF0 needs at least 0x90 to exclude overlong forms, and
    // 0xF4 at most 0x8F so that nothing exceeds U+10FFFF.
    const unsigned lo = c == 0xF0 ? 0x90 : 0x80;
    const unsigned hi = c == 0xF4 ? 0x8F : 0xBF;
    return s[1] >= lo && s[1] <= hi && cont(2) && cont(3) ? 4 : 0;
  }
  return 0;
}

// The code of a refusal: the probe's, or "unreadable" for a file that could
// not be opened or read.
const char* reason_code(const FileReport& r) {
  // opened must be tested first: the findings of a file that was not opened still hold kNone, the
  // reason of an accepted one.
  return r.opened ? bmpio::probe_reason_code(r.findings.reason) : "unreadable";
}

// Writes the key even when the value is not known, as null, so a script finds the same keys in
// each object. The leading comma means it cannot be the first member.
void add_json_status(std::string* out, const char* key, bool known, int status) {
  if (known) {
    append_format(out, ", \"%s\": %d", key, status);
  } else {
    append_format(out, ", \"%s\": null", key);
  }
}

}  // namespace

// *replaced is only ever set to true, never cleared, so the caller must start it at false; one
// flag can then collect the result of several calls.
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
      // 0x7F is escaped as well, though JSON does not require it, so the output line holds no
      // control character from the input.
      append_format(&out, "\\u%04x", c);
      ++p;
    } else if (const std::size_t n = utf8_length(p); n != 0) {
      out.append(reinterpret_cast<const char*>(p), n);
      p += n;
    } else {
      // Only one byte is consumed, so decoding picks up again at the next valid character: the
      // bytes E2 82 41 give two U+FFFD and then "A".
      out += "\xEF\xBF\xBD";  // U+FFFD
      *replaced = true;
      ++p;
    }
  }
  out += '"';
  return out;
}

// An unopened file has no findings to describe, so the sentence is built from a cannot_open
// outcome carrying the saved errno.
std::string detail_sentence(const FileReport& r) {
  if (!r.opened) {
    bmpio::Outcome unreadable = bmpio::outcome_of(bmpio::ImageStatus::cannot_open);
    unreadable.os_error = r.open_error;
    return bmpio::describe(unreadable);
  }
  return bmpio::describe(r.findings);  // the layout, or why it is refused
}

namespace {

// Uses the same test as printable, so a name counts as holding a control character exactly when
// printable would have to escape something.
bool has_control(const std::string& s) {
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// The conversion lines of a file: each advised tool with its package and its
// command line for this file, then the tools left out and why.
void add_advice(std::string* out, const char* path, const FileReport& r) {
  const AdviceSet set = advice_for(path, r);
  if (set.no_path) {
    out->append("  to convert it: no command line can name this input (standard input, or a "
                "path too long for the output's name); check it as a file with a shorter path\n");
    return;
  }
  if (!set.advice.empty()) {
    // Commands are printed below byte for byte, since escaping them would name a different file.
    // An argument with a control character therefore suppresses them all.
    bool control = false;
    for (const std::string& arg : set.advice.front().argv) control = control || has_control(arg);
    if (control) {
      out->append("  to convert it: the name holds control characters, so the commands are "
                  "given only in the JSON form (bmpcheck --json)\n");
    } else {
      out->append(set.advice.size() == 1 ? "  to convert it into a file both programs read:\n"
                                         : "  to convert it into a file both programs read, use "
                                           "one of:\n");
      for (const Advice& a : set.advice) {
        append_format(out, "    %s (Debian package %s):\n      %s\n", tool_name(a.tool),
            tool_package(a.tool), a.command.c_str());
        if (!a.note.empty()) append_format(out, "      note: %s\n", a.note.c_str());
      }
    }
  }
  // Reached even when the commands were withheld or there were none, so the tools left out are
  // still explained; only an input without a usable path returns earlier.
  for (const Unadvised& u : set.unadvised) append_format(out, "  not advised: %s\n", u.reason);
}

}  // namespace

std::string human_report(const char* path, const FileReport& r) {
  std::string out = printable(path);
  // A refused file gets its reason and the conversions but no predictions or notes, because those
  // describe a run on an accepted header.
  if (!accepted(r)) {
    append_format(&out, ": refused (%s): %s\n", reason_code(r), detail_sentence(r).c_str());
    if (r.opened && r.findings.reason == ProbeReason::kTruncatedHeader) {
      append_format(&out, "  %s\n", kTruncatedAdvice);
    }
    add_advice(&out, path, r);
    return out;
  }
  if (drawn_by_neither(r)) {
    // The header passes, but both runs stop at its sizes: say why first.
    std::string why = bmpio::describe(r.swatchgrid_reason);
    // A reason shared by both programs is given once; two different ones are joined with "and".
    if (r.specplot_reason != r.swatchgrid_reason) {
      why += ", and ";
      why += bmpio::describe(r.specplot_reason);
    }
    append_format(&out, ": readable, but neither program draws it: %s; %s\n", why.c_str(),
        detail_sentence(r).c_str());
  } else {
    append_format(&out, ": accepted: %s\n", detail_sentence(r).c_str());
  }
  out.append("  swatchgrid: ");
  add_swatchgrid(&out, r);
  out.append("\n  specplot:   ");
  add_specplot(&out, r);
  out.append("\n");
  for_each_note(r, true,
                [&](const std::string& note) { append_format(&out, "  note: %s\n", note.c_str()); });
  add_advice(&out, path, r);
  return out;
}

std::string json_report(const char* path, const FileReport& r) {
  bool replaced = false;
  std::string out = "{\"path\": " + json_string(path, &replaced);
  // U+FFFD has lost the original byte, so the path is repeated in hexadecimal to let a script
  // recover it: the bytes 61 FF give "61ff".
  if (replaced) {
    out.append(", \"path_hex\": \"");
    for (const char* p = path; *p != 0; ++p) append_format(&out, "%02x", static_cast<unsigned char>(*p));
    out.append("\"");
  }
  const bool ok = accepted(r);
  const ProbeFindings& f = r.findings;
  append_format(&out, ", \"accepted\": %s", ok ? "true" : "false");
  if (ok) {
    out.append(", \"reason\": null");
  } else {
    append_format(&out, ", \"reason\": \"%s\"", reason_code(r));
  }
  // Receives the flag for strings other than the path; replacements in those are not reported.
  bool unused = false;
  out.append(", \"detail\": " + json_string(detail_sentence(r).c_str(), &unused));
  // The sides and format are null for a refusal, while the two predicted statuses that follow are
  // numbers either way.
  if (ok) {
    append_format(&out, ", \"width\": %d, \"height\": %d, \"bit_count\": %u, \"compression\": %u", f.width,
        f.height, f.bit_count, f.compression);
  } else {
    out.append(", \"width\": null, \"height\": null, \"bit_count\": null, \"compression\": null");
  }
  append_format(&out, ", \"swatchgrid\": %d, \"specplot\": %d", r.swatchgrid_status, r.specplot_status);
  // The colour count is exact only up to 256, so class 24 gives null for "colours" although the
  // picture was decoded, and "computed" for the palette.
  const bool exact = r.decoded && r.palette_class != 0 && r.palette_class != 24;
  add_json_status(&out, "colours", exact, static_cast<int>(r.colours));
  if (r.grey < 0) {
    out.append(", \"grey\": null");
  } else {
    append_format(&out, ", \"grey\": %s", r.grey == 1 ? "true" : "false");
  }
  if (r.decoded && r.palette_class != 0) {
    append_format(&out, ", \"palette\": \"%s\", \"chart_depth\": %u", exact ? "exact" : "computed",
        swatchgrid::chart_depth(r.palette_class));
  } else {
    out.append(", \"palette\": null, \"chart_depth\": null");
  }
  // The canvas needs both tests: a header can be accepted while specplot stopped before its sizes
  // were worked out.
  if (ok && r.specplot_sized) {
    append_format(&out, ", \"canvas\": {\"width\": %u, \"height\": %u}, \"specplot_bytes\": %llu",
        r.sizes.padded_width, r.sizes.padded_height, static_cast<u64>(specplot_bytes(r)));
  } else {
    out.append(", \"canvas\": null, \"specplot_bytes\": null");
  }
  if (ok && r.swatchgrid_bytes != 0) {
    append_format(&out, ", \"swatchgrid_bytes\": %llu", static_cast<u64>(r.swatchgrid_bytes));
  } else {
    out.append(", \"swatchgrid_bytes\": null");
  }
  out.append(", \"notes\": [");
  // Carries the comma between array elements, and is set back to true before each new array.
  bool first = true;
  if (ok) {
    for_each_note(r, false, [&](const std::string& note) {
      if (!first) out.append(", ");
      first = false;
      out.append(json_string(note.c_str(), &unused));
    });
  }
  out.append("], \"advice\": [");
  const AdviceSet set = advice_for(path, r);
  first = true;
  for (const Advice& a : set.advice) {
    if (!first) out.append(", ");
    first = false;
    append_format(&out, "{\"tool\": \"%s\", \"package\": \"%s\", \"command\": ", tool_code(a.tool),
        tool_package(a.tool));
    out.append(json_string(a.command.c_str(), &unused) + ", \"argv\": [");
    // argv repeats the command as separate arguments, which a script can run without parsing shell
    // quoting.
    for (std::size_t i = 0; i < a.argv.size(); ++i) {
      if (i != 0) out.append(", ");
      out.append(json_string(a.argv[i].c_str(), &unused));
    }
    out.append("], \"note\": ");
    out.append(a.note.empty() ? std::string("null") : json_string(a.note.c_str(), &unused));
    out.append("}");
  }
  out.append("], \"not_advised\": [");
  first = true;
  for (const Unadvised& u : set.unadvised) {
    if (!first) out.append(", ");
    first = false;
    append_format(&out, "{\"tool\": \"%s\", \"reason\": ", tool_code(u.tool));
    out.append(json_string(u.reason, &unused) + "}");
  }
  out.append("]}\n");
  return out;
}

}  // namespace bmpcheck

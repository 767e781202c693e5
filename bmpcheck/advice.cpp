#include "bmpcheck/advice.h"

#include <bit>
#include <cstring>

#include "bmpfix/entry.h"
#include "bmpio/naming.h"

namespace bmpcheck {
namespace {

// The layouts some tool is known to read wrong. Each was found by converting
// generated files of the class with the installed tools and comparing the
// pictures (tests/bmpcheck/check_advice.py does so in every run).
enum class LayoutClass {
  os2_v2_header,      // an OS/2 2.x header: 16 to 64 bytes, other than 40, 52 and 56
  os2_v2_not_64,      // an OS/2 2.x header of other than 64 bytes
  pillow_bit_fields,  // bit-field masks other than the few fixed sets Pillow reads
  narrow_bit_fields,  // bit-field masks with a colour channel of fewer than 5 bits
  alpha_bit_fields,   // compression 6: bit fields with an alpha mask
  rle_short_table,    // a run-length stream with a colour table shorter than its bits allow
};

// Tool x layout class -> not advised, and why; every pair not listed is
// advised (bmpfix wherever the repair reads the file).
struct Rule {
  Tool tool;
  LayoutClass layout;
  const char* reason;
};

constexpr Rule kRules[] = {
    {Tool::imagemagick, LayoutClass::os2_v2_header,
     "ImageMagick misreads the pixels of an OS/2 2.x header"},
    {Tool::imagemagick, LayoutClass::narrow_bit_fields,
     "ImageMagick darkens colour channels of fewer than 5 bits (it shifts them, 15 of 4 bits "
     "becomes 240)"},
    {Tool::imagemagick, LayoutClass::alpha_bit_fields,
     "ImageMagick does not read compression 6 (bit fields with an alpha mask)"},
    {Tool::pillow, LayoutClass::os2_v2_not_64,
     "Pillow reads no OS/2 2.x header but the 64-byte one"},
    {Tool::pillow, LayoutClass::alpha_bit_fields,
     "Pillow does not read compression 6 (bit fields with an alpha mask)"},
    {Tool::pillow, LayoutClass::pillow_bit_fields,
     "Pillow refuses these bit-field masks (\"Unsupported BMP bitfields layout\")"},
    {Tool::pillow, LayoutClass::rle_short_table,
     "Pillow misreads a run-length stream with a short colour table"},
};

// ImageMagick reads "name[0]" as a frame of name and "fmt:name" as a format.
constexpr const char* kImageMagickName =
    "ImageMagick reads '[' and ':' in a name as its own syntax";

// The masks Pillow reads: 16 bits 5-6-5 and 5-5-5; 24 bits 8-8-8; 32 bits as
// red, green, blue and alpha (0 when none).
struct PillowMasks {
  std::uint32_t bits;
  std::uint32_t masks[4];
  bool alpha_counts;  // 32 bits compare the alpha mask too
};

constexpr PillowMasks kPillowMasks[] = {
    {16, {0xF800, 0x07E0, 0x001F, 0}, false},
    {16, {0x7C00, 0x03E0, 0x001F, 0}, false},
    {24, {0xFF0000, 0xFF00, 0xFF, 0}, false},
    {32, {0xFF0000, 0xFF00, 0xFF, 0}, true},
    {32, {0xFF000000, 0xFF0000, 0xFF00, 0}, true},
    {32, {0xFF000000, 0xFF0000, 0xFF00, 0xFF}, true},
    {32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, true},
    {32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, true},
    {32, {0, 0, 0, 0}, true},
};

bool os2_v2(const FileReport& r) {
  return r.info_size >= 16 && r.info_size <= 64 && r.info_size != 40 && r.info_size != 52 &&
         r.info_size != 56;
}

// Bit fields: compression 3 or 6 in a header of the Windows family (in an
// OS/2 2.x header compression 3 is Huffman 1-D).
bool windows_bit_fields(const FileReport& r) {
  return (r.stored_compression == 3 || r.stored_compression == 6) && !os2_v2(r) &&
         r.info_size != 12;
}

bool in_class(const FileReport& r, LayoutClass layout) {
  if (!r.header_read) return false;
  switch (layout) {
    case LayoutClass::os2_v2_header:
      return os2_v2(r);
    case LayoutClass::os2_v2_not_64:
      return os2_v2(r) && r.info_size != 64;
    case LayoutClass::alpha_bit_fields:
      return windows_bit_fields(r) && r.stored_compression == 6;
    case LayoutClass::narrow_bit_fields:
      for (int i = 0; i < 3; ++i) {
        if (windows_bit_fields(r) && std::popcount(r.masks[i]) < 5) return true;
      }
      return false;
    case LayoutClass::pillow_bit_fields: {
      if (!windows_bit_fields(r) || r.stored_compression != 3) return false;
      for (const PillowMasks& p : kPillowMasks) {
        if (p.bits == r.stored_bit_count && p.masks[0] == r.masks[0] &&
            p.masks[1] == r.masks[1] && p.masks[2] == r.masks[2] &&
            (!p.alpha_counts || p.masks[3] == r.masks[3])) {
          return false;
        }
      }
      return true;
    }
    case LayoutClass::rle_short_table:
      return (r.stored_compression == 1 || r.stored_compression == 2) &&
             r.stored_bit_count <= 8 && r.colours_used != 0 &&
             r.colours_used < (1u << r.stored_bit_count);
  }
  return false;
}

// ImageMagick reads -strip and -type TrueColor as the options they are, and
// a name given ./ in front as a name, whatever it starts with. -strip drops
// profiles and comments (which it would otherwise append after the pixels),
// -type TrueColor makes it write 24-bit pixels without a colour table (a
// paletted output of its own may list fewer colours than a full table), and
// BMP3: selects the 40-byte header. The colours, and so the palette chart,
// stay the same.
std::string imagemagick_path(const std::string& path) {
  return path[0] == '/' ? path : "./" + path;
}

// Pillow writes the 40-byte header and bottom-up rows; converted to RGB every
// picture becomes 24-bit. The paths come from sys.argv, never from the code.
constexpr const char* kPillowRgb =
    "from PIL import Image; import sys; "
    "Image.open(sys.argv[1]).convert(\"RGB\").save(sys.argv[2], \"BMP\")";

// For a paletted file: a paletted, grey or two-level picture keeps its mode,
// a paletted one with its table padded to the full 256 entries (Pillow
// otherwise writes only the colours it holds, a short table); any other mode
// becomes RGB.
constexpr const char* kPillowPaletted =
    "from PIL import Image; import sys; im = Image.open(sys.argv[1]); "
    "im = im if im.mode in (\"1\", \"L\", \"P\") else im.convert(\"RGB\"); "
    "im.mode != \"P\" or im.putpalette((im.getpalette() + [0] * 768)[:768]); "
    "im.save(sys.argv[2], \"BMP\")";

// An argument the shell takes as it is: a program's name or an option.
bool plain_word(const std::string& arg) {
  for (const char c : arg) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
          c == '-')) {
      return false;
    }
  }
  return !arg.empty();
}

// The advice for argv, where the arguments from first_path on that are not
// plain words are paths (or code) and are quoted; a path always is.
Advice made(Tool tool, std::vector<std::string> argv, std::size_t first_path,
            const FileReport& r) {
  Advice a{tool, std::move(argv), "", r.alpha_dropped};
  for (std::size_t i = 0; i < a.argv.size(); ++i) {
    if (i != 0) a.command += ' ';
    const std::string& arg = a.argv[i];
    a.command += i >= first_path || !plain_word(arg) ? shell_quoted(arg) : arg;
  }
  return a;
}

}  // namespace

const char* tool_code(Tool tool) {
  switch (tool) {
    case Tool::bmpfix: return "bmpfix";
    case Tool::imagemagick: return "imagemagick";
    case Tool::pillow: return "pillow";
  }
  return "";
}

const char* tool_name(Tool tool) {
  switch (tool) {
    case Tool::bmpfix: return "bmpfix";
    case Tool::imagemagick: return "ImageMagick";
    case Tool::pillow: return "Pillow";
  }
  return "";
}

const char* tool_package(Tool tool) {
  switch (tool) {
    case Tool::bmpfix: return "bmpio";
    case Tool::imagemagick: return "imagemagick";
    case Tool::pillow: return "python3-pil";
  }
  return "";
}

std::string shell_quoted(const std::string& s) {
  std::string out = "'";
  for (const char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

AdviceSet advice_for(const char* path, const FileReport& r) {
  AdviceSet set;
  if (!r.opened) return set;
  const bmpio::ProbeFindings& f = r.findings;
  const bool refused = f.reason != bmpio::ProbeReason::kNone;
  if (refused && f.reason == bmpio::ProbeReason::kTruncatedHeader) return set;
  // Accepted: only rows stored top down (with a positive width) can be
  // mended by a conversion; the other run-time refusals are about size.
  if (!refused && !(f.height < 0 && f.width > 0)) return set;

  // Every tool writes where bmpfix writes by default.
  char name[bmpio::kOutputNameSize];
  if (std::strcmp(path, "-") == 0 || path[0] == '\0' ||
      !bmpio::make_output_name(path, bmpfix::kFixedSuffix, name)) {
    set.no_path = true;
    return set;
  }
  const std::string in = path;
  const std::string out = name;

  if (r.repairable) {
    set.advice.push_back(made(Tool::bmpfix, {"bmpfix", "--", in, out}, 2, r));
  }
  const auto excluded = [&](Tool tool) {
    for (const Rule& rule : kRules) {
      if (rule.tool == tool && in_class(r, rule.layout)) {
        set.unadvised.push_back({tool, rule.reason});
        return true;
      }
    }
    return false;
  };
  if (!excluded(Tool::imagemagick)) {
    if (in.find_first_of("[:") != std::string::npos ||
        out.find_first_of("[:") != std::string::npos) {
      set.unadvised.push_back({Tool::imagemagick, kImageMagickName});
    } else {
      set.advice.push_back(made(Tool::imagemagick,
                                {"convert", imagemagick_path(in), "-strip", "-type", "TrueColor",
                                 "BMP3:" + imagemagick_path(out)},
                                5, r));
    }
  }
  if (!excluded(Tool::pillow)) {
    const std::uint32_t bits = r.header_read ? r.stored_bit_count : f.bit_count;
    const bool paletted = bits >= 1 && bits <= 8;
    set.advice.push_back(
        made(Tool::pillow, {"python3", "-c", paletted ? kPillowPaletted : kPillowRgb, in, out}, 2, r));
  }
  return set;
}

}  // namespace bmpcheck

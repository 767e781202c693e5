#include "bmpcheck/advice.h"

namespace bmpcheck {
namespace {

// ImageMagick reads every BMP variant and most other formats. -strip drops
// profiles and comments (which it would otherwise append after the pixels),
// -type TrueColor makes it write 24-bit pixels without a colour table (a
// paletted output of its own may list fewer colours than a full table), and
// BMP3: selects the 40-byte header. The colours, and so the palette chart,
// stay the same.
constexpr const char* kImageMagick = "convert IN -strip -type TrueColor BMP3:OUT";

// Pillow writes the 40-byte header and bottom-up rows; converted to RGB every
// picture becomes 24-bit.
constexpr const char* kPillowRgb =
    "python3 -c 'from PIL import Image; Image.open(\"IN\").convert(\"RGB\").save(\"OUT\", "
    "\"BMP\")'";

// For a paletted file: a paletted, grey or two-level picture keeps its mode,
// a paletted one with its table padded to the full 256 entries (Pillow
// otherwise writes only the colours it holds, a short table); any other mode
// becomes RGB.
constexpr const char* kPillowPaletted =
    "python3 -c 'from PIL import Image; im = Image.open(\"IN\"); "
    "im = im if im.mode in (\"1\", \"L\", \"P\") else im.convert(\"RGB\"); "
    "im.mode != \"P\" or im.putpalette((im.getpalette() + [0] * 768)[:768]); "
    "im.save(\"OUT\", \"BMP\")'";

}  // namespace

std::vector<Advice> advice_for(const FileReport& r) {
  std::vector<Advice> advice;
  if (!r.opened) return advice;
  const bmpio::ProbeFindings& f = r.findings;
  const bool refused = f.reason != bmpio::ProbeReason::kNone;
  if (refused && f.reason == bmpio::ProbeReason::kTruncatedHeader) return advice;
  // Accepted: only rows stored top down (with a positive width) can be
  // mended by a conversion; the other run-time refusals are about size.
  if (!refused && !(f.height < 0 && f.width > 0)) return advice;
  const bool paletted = f.bit_count >= 1 && f.bit_count <= 8;
  advice.push_back({"imagemagick", kImageMagick});
  advice.push_back({"pillow", paletted ? kPillowPaletted : kPillowRgb});
  return advice;
}

}  // namespace bmpcheck

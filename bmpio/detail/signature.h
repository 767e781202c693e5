// What the first two bytes of a file that is not a BMP say about it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace bmpio::detail {

// What a file that is not a BMP at all probably is, from its first bytes, as
// a clause to append ("" when nothing is recognised).
inline const char* other_format(const std::uint8_t* s) {
  if (s[0] == 0x89 && s[1] == 'P') return " (it looks like a PNG file)";
  if (s[0] == 0xFF && s[1] == 0xD8) return " (it looks like a JPEG file)";
  if (s[0] == 'G' && s[1] == 'I') return " (it looks like a GIF file)";
  if ((s[0] == 'I' && s[1] == 'I') || (s[0] == 'M' && s[1] == 'M')) return " (it looks like a TIFF file)";
  if (s[0] == 'B' && s[1] == 'A') return " (an OS/2 bitmap array)";
  return "";
}

// One byte as the sentences quote it: 'c' when printable, else 0xNN.
inline void append_quoted_byte(std::string* out, std::uint8_t b) {
  char text[8];
  if (b >= 0x20 && b < 0x7F && b != '\'' && b != '\\') {
    std::snprintf(text, sizeof text, "'%c'", b);
  } else {
    std::snprintf(text, sizeof text, "0x%02X", b);
  }
  out->append(text);
}

// The sentence for a file whose first two bytes are not "BM": "the file
// starts with 0x89 'P', not "BM": it is not a BMP file (it looks like a PNG
// file)".
inline void append_not_bmp(std::string* out, const std::uint8_t* signature) {
  out->append("the file starts with ");
  append_quoted_byte(out, signature[0]);
  out->append(" ");
  append_quoted_byte(out, signature[1]);
  out->append(", not \"BM\": it is not a BMP file");
  out->append(other_format(signature));
}

}  // namespace bmpio::detail

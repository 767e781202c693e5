// The colour lookup of one load and the operations that prepare it for a
// layout.
#pragma once
#include <cstddef>
#include <cstdint>

#include "bmpio/layouts.h"

namespace bmpio::detail {

// 256 entries of blue, green, red, reserved, the longest colour table: the
// file's colour table as read, then prepared for its layout. The packed
// decoders index it with a pixel byte masked down to one pixel's bits.
inline constexpr std::size_t kLookupBytes = kMaxTableBytes;

// The working storage of one load, owned by the load: the lookup, the read
// buffer the row decoders stream pixel data through (48 x 256 bytes, a
// multiple of the 1, 2, 3 and 4 bytes of a pixel and of the 4-byte word, so
// pieces of a row end on pixel boundaries), and the layout's extra header
// bytes (bit-field masks) as read. About 13 KiB, so a load keeps it on the
// heap rather than on a small thread stack.
inline constexpr std::size_t kReadBufferBytes = 48 * 256;
struct LoadWork {
  alignas(16) std::uint8_t lookup[kLookupBytes];
  alignas(16) std::uint8_t buffer[kReadBufferBytes];
  std::uint8_t extra[kMaxExtraHeaderBytes];
};

// The colour of entry index: its first three bytes (blue, green, red); the
// fourth never reaches an image.
inline const std::uint8_t* colour_entry(const std::uint8_t* lookup, unsigned index) {
  return lookup + 4 * index;
}

// The grey byte of entry index: its first byte, which holds the entry's grey
// level once a make_grey_lookup_* has run.
inline std::uint8_t grey_byte(const std::uint8_t* lookup, unsigned index) {
  return lookup[4 * index];
}

// Copy colour-table entries within the lookup so that a pixel byte masked
// down to one pixel's bits indexes that pixel's colour directly.
void expand_lookup_1bit(std::uint8_t* lookup);
void expand_lookup_2bit(std::uint8_t* lookup);
void expand_lookup_4bit(std::uint8_t* lookup);

// Convert the colour table in the lookup in place: the first byte of each
// entry becomes its grey level, copied so that masked pixel bytes index it
// directly.
void make_grey_lookup_1bit(std::uint8_t* lookup);
void make_grey_lookup_2bit(std::uint8_t* lookup);
void make_grey_lookup_4bit(std::uint8_t* lookup);
void make_grey_lookup_8bit(std::uint8_t* lookup);

}  // namespace bmpio::detail

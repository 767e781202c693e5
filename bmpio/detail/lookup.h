// The per-thread colour lookup of the loaders and the operations that prepare
// it for a bit count.
#pragma once
#include <cstdint>

namespace bmpio {

// 256 entries of blue, green, red, reserved, one table per thread. Every
// loader reads the file's colour table into it, and the packed decoders index
// it with a pixel byte masked down to one pixel's bits. The header probe
// borrows its first 16 bytes as scratch, so every loader reads its colour
// table again after probing.
alignas(16) extern thread_local constinit std::uint8_t ColourLookup[1024];

// The colour of entry index: its first three bytes (blue, green, red); the
// fourth never reaches an image.
inline const std::uint8_t* colour_entry(unsigned index) { return ColourLookup + 4 * index; }

// The grey byte of entry index: its first byte, which holds the entry's grey
// level once a make_grey_lookup_* has run.
inline std::uint8_t grey_byte(unsigned index) { return ColourLookup[4 * index]; }

// Copy colour-table entries within the ColourLookup so that a pixel byte
// masked down to one pixel's bits indexes that pixel's colour directly.
void expand_lookup_1bit();
void expand_lookup_2bit();
void expand_lookup_4bit();

// Convert the colour table in the ColourLookup in place: the first byte of
// each entry becomes its grey level, copied so that masked pixel bytes index
// it directly.
void make_grey_lookup_1bit();
void make_grey_lookup_2bit();
void make_grey_lookup_4bit();
void make_grey_lookup_8bit();

}  // namespace bmpio

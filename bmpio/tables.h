// The library's shared static tables.
#pragma once
#include <cstdint>

namespace bmpio {

// 256 entries of blue, green, red, reserved. Every loader reads the file's
// colour table into it, and the packed decoders index it with a pixel byte
// masked down to one pixel's bits. The header probe borrows its first 16 bytes
// as scratch, so every loader reads its colour table again after probing.
// The 16-, 24- and 32-bit decoders use it as their 16-byte read buffer.
alignas(16) extern std::uint8_t ColourLookup[1024];

// Entry i is (i, i, i, 0): the colour table of 8-bit grey output, and the
// table whose exact presence lets the grey loader copy pixel values unchanged.
alignas(16) extern const std::uint8_t GreyRamp[1024];

}  // namespace bmpio

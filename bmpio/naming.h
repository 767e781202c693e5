// Output naming: the input path up to its last '.', then a program suffix.
#pragma once

#include "bmpio/export.h"

namespace bmpio {

// Suffixes are NUL-padded 16-byte fields, always copied whole; the NUL bytes
// terminate the output name.
inline constexpr char kPaletteSuffix[16] = " Palette.bmp";
inline constexpr char kFrequencySuffix[16] = " Frequency.bmp";

// Only the first kPathLimit bytes of an input path are examined, and the base
// plus the 16-byte suffix field must fit in them.
inline constexpr unsigned kPathLimit = 260;
inline constexpr unsigned kOutputNameSize = 1024;

// Derives the output name from path and the 16-byte suffix field (all 16
// bytes are copied, so only a 16-byte array binds to suffix) into name. The
// base is the path up to its last '.' (any '.' but the first character, also
// one inside a folder name); a path with no such '.' has an empty base, so
// its output name is the suffix alone.
// Returns 1 when the name was stored; 0, leaving name unchanged, when path is
// null, has no terminating NUL within its first 260 bytes, or has a base
// longer than 244 bytes.
BMPIO_API int make_output_name(const char* path, const char (&suffix)[16],
                               char (&name)[kOutputNameSize]);

}  // namespace bmpio

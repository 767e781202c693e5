// The library's constant colour table.
#pragma once
#include <cstdint>

#include "bmpio/export.h"
#include "bmpio/layouts.h"

namespace bmpio {

// Entry i is (i, i, i, 0): the colour table of 8-bit grey output, and the
// table whose exact presence lets the grey loader copy pixel values unchanged.
// A full 256-entry table, 16-byte aligned.
BMPIO_API extern const std::uint8_t (&GreyRamp)[kMaxTableBytes];

}  // namespace bmpio

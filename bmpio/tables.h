// The library's constant colour table.
#pragma once
#include <cstdint>

#include "bmpio/export.h"

namespace bmpio {

// Entry i is (i, i, i, 0): the colour table of 8-bit grey output, and the
// table whose exact presence lets the grey loader copy pixel values unchanged.
// 1024 bytes, 16-byte aligned.
BMPIO_API extern const std::uint8_t (&GreyRamp)[1024];

}  // namespace bmpio

#include "bmpio/tables.h"

namespace bmpio {

alignas(16) std::uint8_t ColourLookup[1024];

alignas(16) const std::uint8_t GreyRamp[1024] = {
#define BMPIO_RAMP4(i) std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 0
#define BMPIO_RAMP16(i)                                                        \
  BMPIO_RAMP4(i), BMPIO_RAMP4(i + 1), BMPIO_RAMP4(i + 2), BMPIO_RAMP4(i + 3),  \
      BMPIO_RAMP4(i + 4), BMPIO_RAMP4(i + 5), BMPIO_RAMP4(i + 6),              \
      BMPIO_RAMP4(i + 7), BMPIO_RAMP4(i + 8), BMPIO_RAMP4(i + 9),              \
      BMPIO_RAMP4(i + 10), BMPIO_RAMP4(i + 11), BMPIO_RAMP4(i + 12),           \
      BMPIO_RAMP4(i + 13), BMPIO_RAMP4(i + 14), BMPIO_RAMP4(i + 15)
    BMPIO_RAMP16(0),   BMPIO_RAMP16(16),  BMPIO_RAMP16(32),  BMPIO_RAMP16(48),
    BMPIO_RAMP16(64),  BMPIO_RAMP16(80),  BMPIO_RAMP16(96),  BMPIO_RAMP16(112),
    BMPIO_RAMP16(128), BMPIO_RAMP16(144), BMPIO_RAMP16(160), BMPIO_RAMP16(176),
    BMPIO_RAMP16(192), BMPIO_RAMP16(208), BMPIO_RAMP16(224), BMPIO_RAMP16(240),
#undef BMPIO_RAMP16
#undef BMPIO_RAMP4
};

}  // namespace bmpio

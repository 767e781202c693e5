#include "swatchgrid/census.h"

namespace swatchgrid {

std::uint8_t CensusBitmap[1u << 21];
std::uint8_t ChartPalette[1024];

// Placeholder until the census lands.
std::uint32_t classify_palette(const std::uint8_t*, std::uint32_t, std::uint32_t) { return 24; }

}  // namespace swatchgrid

#include "swatchgrid/quantise.h"

namespace swatchgrid {

// Placeholder until the quantiser lands.
void build_quantised_palette(const std::uint8_t*, std::uint32_t, std::uint32_t) {}

}  // namespace swatchgrid

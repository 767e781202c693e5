#include "bmpio/colour_load.h"

namespace bmpio {

// Placeholder until the decoders land: every load fails.
int load_rgb_image(std::uint8_t*, const char*, std::int32_t, std::int32_t) { return 0; }

}  // namespace bmpio

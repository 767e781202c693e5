#include "bmpio/grey_load.h"

namespace bmpio {

// Placeholder until grey loading lands: every load fails.
int load_grey_image(std::uint8_t*, const char*, std::int32_t, std::int32_t) { return 0; }

}  // namespace bmpio

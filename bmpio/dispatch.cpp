#include "bmpio/dispatch.h"

namespace bmpio {

// Placeholders until load dispatch lands.
int load_image(std::uint8_t*, std::uint8_t*, const char*, std::int32_t, std::int32_t,
               std::uint32_t) {
  return 0;
}
void extract_channel(const std::uint8_t*, std::uint8_t*, std::uint32_t, std::size_t) {}

}  // namespace bmpio

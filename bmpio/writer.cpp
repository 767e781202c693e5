#include "bmpio/writer.h"

namespace bmpio {

// Placeholder until the writer lands.
int write_bmp(const std::uint8_t*, std::uint32_t, std::uint32_t, std::uint32_t,
              const std::uint8_t*) {
  return 0;
}

}  // namespace bmpio

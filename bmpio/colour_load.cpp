// The colour lookup's expansion for the packed layouts.

#include <cstring>

#include "bmpio/detail/lookup.h"

namespace bmpio::detail {

void expand_lookup_1bit(std::uint8_t* lookup) {
  // Entry (byte AND mask) must be colour 1 for every single-bit mask.
  for (unsigned e = 2; e <= 128; e <<= 1) std::memcpy(lookup + 4 * e, lookup + 4, 4);
}

void expand_lookup_2bit(std::uint8_t* lookup) {
  // A 2-bit field v in any of the four positions is v, 4v, 16v or 64v.
  for (unsigned v = 1; v <= 3; ++v) {
    std::memcpy(lookup + 4 * (4 * v), lookup + 4 * v, 4);
    std::memcpy(lookup + 4 * (16 * v), lookup + 4 * v, 4);
    std::memcpy(lookup + 4 * (64 * v), lookup + 4 * v, 4);
  }
}

void expand_lookup_4bit(std::uint8_t* lookup) {
  // A high nibble v masked with 240 is 16v.
  for (unsigned v = 1; v <= 15; ++v) std::memcpy(lookup + 4 * (16 * v), lookup + 4 * v, 4);
}

}  // namespace bmpio::detail

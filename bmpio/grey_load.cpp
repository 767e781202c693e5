// The grey lookup: a colour table turned into grey levels in place.

#include "bmpio/detail/lookup.h"
#include "bmpio/grey_load.h"

namespace bmpio::detail {
namespace {

// The first byte of each of the first entries becomes the entry's grey level.
void grey_levels(std::uint8_t* lookup, unsigned entries) {
  for (unsigned v = 0; v < entries; ++v) {
    std::uint8_t* e = lookup + 4 * v;
    e[0] = luma(e[0], e[1], e[2]);
  }
}

}  // namespace

void make_grey_lookup_1bit(std::uint8_t* lookup) {
  grey_levels(lookup, 2);
  for (unsigned m = 2; m <= 128; m <<= 1) lookup[4 * m] = lookup[4];
}

void make_grey_lookup_2bit(std::uint8_t* lookup) {
  grey_levels(lookup, 4);
  for (unsigned v = 1; v < 4; ++v) {
    const std::uint8_t g = lookup[4 * v];
    lookup[4 * (4 * v)] = g;
    lookup[4 * (16 * v)] = g;
    lookup[4 * (64 * v)] = g;
  }
}

void make_grey_lookup_4bit(std::uint8_t* lookup) {
  grey_levels(lookup, 16);
  for (unsigned v = 1; v < 16; ++v) lookup[4 * (16 * v)] = lookup[4 * v];
}

void make_grey_lookup_8bit(std::uint8_t* lookup) { grey_levels(lookup, 256); }

}  // namespace bmpio::detail

// The project's own generated images: a deterministic set covering every
// accepted layout, used by the golden tests, the fuzz seed corpus and the
// bundled sample.
#pragma once
#include <string>
#include <vector>

#include "bmp_builder.h"

namespace bmptest {

struct Sample {
  std::string name;  // file name, e.g. "rgb24_97x61.bmp"
  Bytes bytes;
};

// A small deterministic generator (xorshift32), so generated images never
// depend on the standard library's random engines or distributions.
struct Rng {
  std::uint32_t state;
  std::uint32_t next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  std::uint32_t below(std::uint32_t n) { return next() % n; }
};

// A colour table of n distinct, colourful entries whose fourth bytes are
// random (they must never matter).
Bytes colourful_table(unsigned n, std::uint32_t seed);

// Every sample, always the same bytes in the same order.
std::vector<Sample> sample_set();

// The picture bundled with the project (docs/sample.bmp): 24 bits, 256 x 192.
Bytes bundled_sample();

// RLE streams of rows of pixel values (rows in file order): encoded runs for
// repeats, absolute runs otherwise, an end of line after each row and an end
// of bitmap at the end. For RLE4 the values are 4-bit indices.
Bytes encode_rle8(std::uint32_t width, std::uint32_t height,
                  const std::vector<std::uint32_t>& values);
Bytes encode_rle4(std::uint32_t width, std::uint32_t height,
                  const std::vector<std::uint32_t>& values);

}  // namespace bmptest

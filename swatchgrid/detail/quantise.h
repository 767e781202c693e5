// The quantiser's own steps, declared for the tests and the benchmarks; not
// installed, not exported.
#pragma once
#include <cstdint>

namespace swatchgrid {

// octant_centres: 8 colours, cell_centres: 64 colours, 3 bytes each
// (channels 0, 1, 2); writes the four variants of every cell into palette.
void write_cell_variants(const std::uint8_t* octant_centres, const std::uint8_t* cell_centres,
                         std::uint8_t* palette);

// Pixels per register in the loops build_quantised_palette runs on this build
// and processor: 8 (AVX2) or 4 (SSE4.1), chosen at run time, or 1 (plain
// loops). Every set of loops gives the same palette; the tests check each.
int quantise_lane_count();

}  // namespace swatchgrid

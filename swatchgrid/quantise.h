// Quantised palette for images of more than 256 colours.
#pragma once
#include <cstdint>

namespace swatchgrid {

// Overwrites all 256 ChartPalette entries with the two-level mean split.
void build_quantised_palette(const std::uint8_t* rgb, std::uint32_t height, std::uint32_t width);

// octant_centres: 8 colours, cell_centres: 64 colours, 3 bytes each
// (channels 0, 1, 2); writes the four variants of every cell.
void write_cell_variants(const std::uint8_t* octant_centres, const std::uint8_t* cell_centres);

// Pixels per register in the loops build_quantised_palette runs on this build
// and processor: 8 (AVX2) or 4 (SSE4.1), chosen at run time, or 1 (plain
// loops). Every set of loops gives the same palette; the tests check each.
int quantise_lane_count();

}  // namespace swatchgrid

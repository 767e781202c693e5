#include "swatchgrid/quantise.h"

#include <cstring>

#include "swatchgrid/census.h"

namespace swatchgrid {
namespace {

// Channel sums and pixel count of a set of pixels. 64 bits wide, so that no
// image the entry can load (fewer than 2^32 bytes) overflows them.
struct ColourSum {
  std::uint64_t sum[3];
  std::uint64_t count;
};

inline void add_pixel(ColourSum& s, const std::uint8_t* p) {
  s.sum[0] += p[0];
  s.sum[1] += p[1];
  s.sum[2] += p[2];
  s.count += 1;
}

// Per channel sum div count, truncated; the sums hold byte values, so the
// mean fits a byte. The caller makes sure count is not zero.
inline void mean_of(const ColourSum& s, std::uint8_t* out) {
  for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(s.sum[c] / s.count);
}

// 1 when x > r, from the sign of r - x (no branch).
inline std::uint32_t greater(std::uint8_t x, std::uint8_t r) {
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(r) - x) >> 31;
}

// [x0 > r0] + 2 [x1 > r1] + 4 [x2 > r2]: equal counts as not greater.
inline std::uint32_t octant_of(const std::uint8_t* x, const std::uint8_t* r) {
  return greater(x[0], r[0]) | (greater(x[1], r[1]) << 1) | (greater(x[2], r[2]) << 2);
}

// Cell 8 o + s of a pixel: o its octant relative to the mean colour, s its
// octant relative to that octant's centre.
inline std::uint32_t cell_of(const std::uint8_t* p, const std::uint8_t* mean,
                             const std::uint8_t* octant_centres) {
  const std::uint32_t o = octant_of(p, mean);
  return 8 * o + octant_of(p, octant_centres + 3 * o);
}

inline std::int32_t distance(const std::uint8_t* p, const std::uint8_t* entry) {
  const std::int32_t d0 = static_cast<std::int32_t>(p[0]) - entry[0];
  const std::int32_t d1 = static_cast<std::int32_t>(p[1]) - entry[1];
  const std::int32_t d2 = static_cast<std::int32_t>(p[2]) - entry[2];
  return d0 * d0 + d1 * d1 + d2 * d2;
}

// All ones when a < 0, else 0.
inline std::uint32_t negative_mask(std::int32_t a) {
  return static_cast<std::uint32_t>(a >> 31);
}

// The nearest of a cell's four variants. The second replaces the first only
// when strictly nearer; the third and fourth replace the choice so far also
// when equally near. Decided from signs of distance differences.
inline std::uint32_t nearest_variant(const std::uint8_t* p, const std::uint8_t* variants) {
  const std::int32_t d0 = distance(p, variants);
  const std::int32_t d1 = distance(p, variants + 4);
  const std::int32_t d2 = distance(p, variants + 8);
  const std::int32_t d3 = distance(p, variants + 12);
  std::uint32_t take = negative_mask(d1 - d0);  // d1 < d0
  std::uint32_t v = take & 1;
  std::int32_t best = static_cast<std::int32_t>((take & static_cast<std::uint32_t>(d1)) |
                                                (~take & static_cast<std::uint32_t>(d0)));
  take = ~negative_mask(best - d2);  // d2 <= best
  v = (take & 2) | (~take & v);
  best = static_cast<std::int32_t>((take & static_cast<std::uint32_t>(d2)) |
                                   (~take & static_cast<std::uint32_t>(best)));
  take = ~negative_mask(best - d3);  // d3 <= best
  return (take & 3) | (~take & v);
}

}  // namespace

void write_cell_variants(const std::uint8_t* octant_centres, const std::uint8_t* cell_centres) {
  for (std::uint32_t j = 0; j < 64; ++j) {
    const std::uint8_t* k = cell_centres + 3 * j;
    const std::uint8_t* p = octant_centres + 3 * (j / 8);
    std::uint8_t* e = ChartPalette + 16 * j;
    // The centre, then the centre with channel 0, 1 or 2 of the octant centre.
    const std::uint8_t variants[16] = {
        k[0], k[1], k[2], 0,
        p[0], k[1], k[2], 0,
        k[0], p[1], k[2], 0,
        k[0], k[1], p[2], 0,
    };
    std::memcpy(e, variants, sizeof variants);
  }
}

void build_quantised_palette(const std::uint8_t* rgb, std::uint32_t height, std::uint32_t width) {
  const std::uint64_t n = static_cast<std::uint64_t>(height) * width;
  const std::uint8_t* end = rgb + 3 * n;

  // Mean colour M of all pixels.
  ColourSum total{};
  for (const std::uint8_t* p = rgb; p != end; p += 3) add_pixel(total, p);
  std::uint8_t mean[3] = {0, 0, 0};
  if (total.count != 0) mean_of(total, mean);

  // First split: octants relative to M; an empty octant is centred on M.
  ColourSum octants[8] = {};
  for (const std::uint8_t* p = rgb; p != end; p += 3) add_pixel(octants[octant_of(p, mean)], p);
  std::uint8_t octant_centres[8 * 3];
  for (std::uint32_t o = 0; o < 8; ++o) {
    if (octants[o].count != 0) {
      mean_of(octants[o], octant_centres + 3 * o);
    } else {
      std::memcpy(octant_centres + 3 * o, mean, 3);
    }
  }

  // Second split: each octant into 8 cells relative to its centre; an empty
  // cell is centred on its octant's centre.
  ColourSum cells[64] = {};
  for (const std::uint8_t* p = rgb; p != end; p += 3) {
    add_pixel(cells[cell_of(p, mean, octant_centres)], p);
  }
  std::uint8_t cell_centres[64 * 3];
  for (std::uint32_t j = 0; j < 64; ++j) {
    if (cells[j].count != 0) {
      mean_of(cells[j], cell_centres + 3 * j);
    } else {
      std::memcpy(cell_centres + 3 * j, octant_centres + 3 * (j / 8), 3);
    }
  }

  write_cell_variants(octant_centres, cell_centres);

  // One assignment pass against the candidates as they stand, then every
  // candidate that received pixels moves to their mean.
  ColourSum entries[256] = {};
  for (const std::uint8_t* p = rgb; p != end; p += 3) {
    const std::uint32_t j = cell_of(p, mean, octant_centres);
    add_pixel(entries[4 * j + nearest_variant(p, ChartPalette + 16 * j)], p);
  }
  for (std::uint32_t i = 0; i < 256; ++i) {
    if (entries[i].count != 0) mean_of(entries[i], ChartPalette + 4 * i);
  }
}

}  // namespace swatchgrid

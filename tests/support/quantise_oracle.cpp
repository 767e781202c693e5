#include "quantise_oracle.h"

#include <cstring>

namespace bmptest {
namespace {

using Colour = std::array<std::uint8_t, 3>;

struct Sum {
  std::uint64_t c[3] = {0, 0, 0};
  std::uint64_t count = 0;
  void add(const std::uint8_t* p) {
    for (int k = 0; k < 3; ++k) c[k] += p[k];
    ++count;
  }
  // Truncated mean per channel; an empty set takes if_empty.
  Colour mean_or(const Colour& if_empty) const {
    if (count == 0) return if_empty;
    Colour m;
    for (int k = 0; k < 3; ++k) m[k] = static_cast<std::uint8_t>(c[k] / count);
    return m;
  }
};

// Equal counts as not greater.
int octant(const std::uint8_t* p, const Colour& r) {
  return (p[0] > r[0] ? 1 : 0) + (p[1] > r[1] ? 2 : 0) + (p[2] > r[2] ? 4 : 0);
}

}  // namespace

std::array<std::uint8_t, 1024> quantise_oracle(const std::uint8_t* rgb, std::size_t n) {
  Sum all;
  for (std::size_t i = 0; i < n; ++i) all.add(rgb + 3 * i);
  const Colour m = all.mean_or({0, 0, 0});

  Sum octants[8];
  for (std::size_t i = 0; i < n; ++i) octants[octant(rgb + 3 * i, m)].add(rgb + 3 * i);
  Colour e[8];
  for (int o = 0; o < 8; ++o) e[o] = octants[o].mean_or(m);

  auto cell = [&](const std::uint8_t* p) {
    const int o = octant(p, m);
    return 8 * o + octant(p, e[o]);
  };
  Sum cells[64];
  for (std::size_t i = 0; i < n; ++i) cells[cell(rgb + 3 * i)].add(rgb + 3 * i);

  // Entry 4j is the cell centre K; entry 4j + 1 + c is K with channel c of
  // the octant centre.
  std::array<std::uint8_t, 1024> palette{};
  for (int j = 0; j < 64; ++j) {
    const Colour k = cells[j].mean_or(e[j / 8]);
    for (int v = 0; v < 4; ++v) {
      for (int c = 0; c < 3; ++c) palette[16 * j + 4 * v + c] = v == c + 1 ? e[j / 8][c] : k[c];
    }
  }

  // Nearest variant by squared distance: the second only when strictly
  // nearer than the first, the third and fourth also when equally near.
  Sum entries[256];
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* p = rgb + 3 * i;
    const int j = cell(p);
    int d[4];
    for (int v = 0; v < 4; ++v) {
      d[v] = 0;
      for (int c = 0; c < 3; ++c) {
        const int diff = p[c] - palette[16 * j + 4 * v + c];
        d[v] += diff * diff;
      }
    }
    int v = 0;
    if (d[1] < d[0]) v = 1;
    if (d[2] <= d[v]) v = 2;
    if (d[3] <= d[v]) v = 3;
    entries[4 * j + v].add(p);
  }
  for (int i = 0; i < 256; ++i) {
    if (entries[i].count == 0) continue;
    const Colour c = entries[i].mean_or({0, 0, 0});
    std::memcpy(&palette[4 * i], c.data(), 3);
  }
  return palette;
}

}  // namespace bmptest

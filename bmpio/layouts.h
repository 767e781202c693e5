// The accepted layouts and the size rules of the format, each written once.
//
// A BMP is accepted only in a canonical layout: the 14-byte file header, the
// 40-byte information header, the complete colour table (where the depth has
// one) and the pixel data, each right after the other. The table below lists
// those layouts; the probe, the loaders, the dispatcher and the checker all
// read it, and the library's decoders are indexed by its rows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

namespace bmpio {

struct Layout {
  std::uint32_t bit_count;
  std::uint32_t compression;    // 0 none, 1 RLE8, 2 RLE4
  std::uint32_t table_entries;  // colour-table entries: 2, 4, 16, 256, or 0 (no table)
};

// Every accepted layout, uncompressed ones by depth, then the run-length ones.
inline constexpr Layout kLayouts[] = {
    {1, 0, 2},   {2, 0, 4},  {4, 0, 16}, {8, 0, 256}, {16, 0, 0},
    {24, 0, 0},  {32, 0, 0}, {8, 1, 256}, {4, 2, 16},
};
inline constexpr std::size_t kLayoutCount = sizeof kLayouts / sizeof kLayouts[0];

// The row of an accepted pair of bit count and compression, or none.
constexpr std::optional<std::size_t> find_layout(std::uint32_t bit_count,
                                                 std::uint32_t compression) {
  for (std::size_t i = 0; i < kLayoutCount; ++i) {
    if (kLayouts[i].bit_count == bit_count && kLayouts[i].compression == compression) return i;
  }
  return std::nullopt;
}

constexpr bool is_run_length(const Layout& layout) { return layout.compression != 0; }

// Entries of the complete colour table of a bit count: its uncompressed
// layout's (a run-length layout has its depth's), 0 for the depths without a
// table.
constexpr std::uint32_t table_entries_of(std::uint32_t bit_count) {
  const auto row = find_layout(bit_count, 0);
  return row ? kLayouts[*row].table_entries : 0;
}
static_assert(table_entries_of(1) == 2 && table_entries_of(4) == 16 &&
              table_entries_of(8) == 256 && table_entries_of(24) == 0);

// Bytes before the pixel data: both headers and the full colour table.
inline constexpr std::uint32_t kHeaderBytes = 54;
constexpr std::uint32_t table_bytes(std::uint32_t entries) { return 4 * entries; }
constexpr std::uint32_t pixel_offset(const Layout& layout) {
  return kHeaderBytes + table_bytes(layout.table_entries);
}

// Bytes of one stored row: its pixels' bits rounded up to a whole 32-bit
// word. In 32-bit arithmetic the result wraps exactly as a 32-bit reader of
// the format computes it (the probe's size checks compare those values); in
// 64-bit arithmetic it is exact for every 32-bit width. Below a byte a pixel
// the width is rounded up to whole words of pixels, so width x bit count is
// never formed.
template <typename U>
constexpr U row_stride(U bit_count, U width) {
  if (bit_count < 8) {
    const U per_word = U{32} / bit_count;
    return (width + (per_word - 1)) / per_word * 4;
  }
  return (bit_count / 8 * width + 3) & ~U{3};
}
static_assert(row_stride<std::uint32_t>(1, 33) == 8 && row_stride<std::uint32_t>(24, 1) == 4 &&
              row_stride<std::uint32_t>(16, 3) == 8 && row_stride<std::uint32_t>(4, 9) == 8);
static_assert(row_stride<std::uint64_t>(32, 0xFFFFFFFFu) == 0x3FFFFFFFCull);

// The longest side a spectrum is computed for: the largest FFT plan.
inline constexpr std::uint32_t kMaxSpectrumSide = 1u << 20;

}  // namespace bmpio

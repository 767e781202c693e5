// The accepted layouts and the size rules of the format, each written once.
//
// A BMP is accepted only in a canonical layout: the 14-byte file header, the
// 40-byte information header, any extra header bytes the layout has, the
// complete colour table (where the depth has one) and the pixel data, each
// right after the other. The table below lists those layouts, one row each,
// and the layouts only the repair reads, marked repair only; a row says
// everything about its layout, and the probe, the loaders, the dispatcher,
// the decoders' dispatch, the checker and the repair all read it. Adding a
// layout is adding a row here and its row of decoders (bmpio/codecs.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

namespace bmpio {

// Bytes of the two headers every layout starts with: the 14-byte file header
// and the 40-byte information header.
inline constexpr std::uint32_t kHeaderBytes = 54;

// A colour-table entry: blue, green, red and a reserved byte.
inline constexpr std::uint32_t kTableEntryBytes = 4;
// The longest colour table, that of 8-bit pixels: 256 entries, 1024 bytes.
inline constexpr std::uint32_t kMaxTableEntries = 256;
inline constexpr std::uint32_t kMaxTableBytes = kMaxTableEntries * kTableEntryBytes;
// The most header bytes a layout may have between the information header and
// its colour table: room for four 32-bit channel masks.
inline constexpr std::uint32_t kMaxExtraHeaderBytes = 16;

// How a layout stores its pixels, as the compression field names it.
enum class Compression : std::uint8_t {
  none,       // rows of packed pixels, each padded to a whole 32-bit word
  rle8,       // a run-length stream of 8-bit pixels
  rle4,       // a run-length stream of 4-bit pixels
  bitfields,  // rows as for none, channels picked out by masks after the header
  bitfields_alpha,  // as bitfields, with an alpha mask after the colour masks
};

// A compression kind: the value of the header's field and its name in text.
struct CompressionKind {
  Compression kind;
  std::uint32_t field;
  const char* name;
};

// Every kind, in the order of the enumeration.
inline constexpr CompressionKind kCompressionKinds[] = {
    {Compression::none, 0, "uncompressed"},
    {Compression::rle8, 1, "RLE8"},
    {Compression::rle4, 2, "RLE4"},
    {Compression::bitfields, 3, "bit-field masks"},
    {Compression::bitfields_alpha, 6, "bit-field masks with alpha"},
};

constexpr const CompressionKind& compression_kind(Compression kind) {
  return kCompressionKinds[static_cast<std::size_t>(kind)];
}

// The kind of a compression field's value, or null when it is none of the
// kinds above.
constexpr const CompressionKind* find_compression(std::uint32_t field) {
  for (const CompressionKind& k : kCompressionKinds) {
    if (k.field == field) return &k;
  }
  return nullptr;
}

// The name of a compression field's value ("RLE8"), or null when it is none
// of the kinds above.
constexpr const char* compression_name(std::uint32_t field) {
  const CompressionKind* k = find_compression(field);
  return k != nullptr ? k->name : nullptr;
}

// One layout. The sizes are those of the canonical file: the header bytes,
// then the extra header bytes, then the full colour table, and the pixel data
// at offset.
struct Layout {
  std::uint32_t bit_count;
  Compression kind;
  std::uint32_t compression;    // the compression field: the kind's value
  std::uint32_t table_entries;  // colour-table entries: 2, 4, 16, 256, or 0 (no table)
  std::uint32_t entry_bytes;    // bytes of one entry
  std::uint32_t table_bytes;    // entries x entry bytes
  std::uint32_t extra_bytes;    // between the information header and the table
  std::uint32_t offset;         // of the pixel data: header, extra and table bytes
  bool scanned;      // the pixel data is a run-length stream (scan_rle_stream reads it)
  bool repair_only;  // refused by the probe; only a repair reads it
  const char* name;  // in text: "<bit count>-bit, <compression name>"
};

// Every layout: the accepted uncompressed ones by depth, then the
// run-length ones, then those that are only repaired: bit-field masks after
// the 40-byte header, three (compression 3) or four with alpha (6). Columns: bit count, kind,
// compression field, table entries, entry bytes, table bytes, extra header
// bytes, pixel-data offset, scanned, repair only, name. A repair-only row is
// found by find_any_layout and refused by the probe, whose find_layout passes
// over it.
inline constexpr Layout kLayouts[] = {
    {1,  Compression::none, 0, 2,   4, 8,    0, 62,   false, false, "1-bit, uncompressed"},
    {2,  Compression::none, 0, 4,   4, 16,   0, 70,   false, false, "2-bit, uncompressed"},
    {4,  Compression::none, 0, 16,  4, 64,   0, 118,  false, false, "4-bit, uncompressed"},
    {8,  Compression::none, 0, 256, 4, 1024, 0, 1078, false, false, "8-bit, uncompressed"},
    {16, Compression::none, 0, 0,   4, 0,    0, 54,   false, false, "16-bit, uncompressed"},
    {24, Compression::none, 0, 0,   4, 0,    0, 54,   false, false, "24-bit, uncompressed"},
    {32, Compression::none, 0, 0,   4, 0,    0, 54,   false, false, "32-bit, uncompressed"},
    {8,  Compression::rle8, 1, 256, 4, 1024, 0, 1078, true,  false, "8-bit, RLE8"},
    {4,  Compression::rle4, 2, 16,  4, 64,   0, 118,  true,  false, "4-bit, RLE4"},
    {16, Compression::bitfields,       3, 0, 4, 0, 12, 66, false, true, "16-bit, bit-field masks"},
    {32, Compression::bitfields,       3, 0, 4, 0, 12, 66, false, true, "32-bit, bit-field masks"},
    {16, Compression::bitfields_alpha, 6, 0, 4, 0, 16, 70, false, true, "16-bit, bit-field masks with alpha"},
    {32, Compression::bitfields_alpha, 6, 0, 4, 0, 16, 70, false, true, "32-bit, bit-field masks with alpha"},
};
inline constexpr std::size_t kLayoutCount = sizeof kLayouts / sizeof kLayouts[0];

// The row of a pair of bit count and compression field, repair-only rows
// included, or none.
constexpr std::optional<std::size_t> find_any_layout(std::uint32_t bit_count,
                                                     std::uint32_t compression) {
  for (std::size_t i = 0; i < kLayoutCount; ++i) {
    if (kLayouts[i].bit_count == bit_count && kLayouts[i].compression == compression) return i;
  }
  return std::nullopt;
}

// The row of an accepted pair of bit count and compression field, or none:
// the probe's lookup, which a repair-only row never passes.
constexpr std::optional<std::size_t> find_layout(std::uint32_t bit_count,
                                                 std::uint32_t compression) {
  const auto row = find_any_layout(bit_count, compression);
  if (!row || kLayouts[*row].repair_only) return std::nullopt;
  return row;
}

constexpr bool is_run_length(const Layout& layout) { return layout.scanned; }

// Entries of the complete colour table of a bit count: those of its accepted
// uncompressed layout (a run-length layout has its depth's), 0 for the
// depths without a table.
constexpr std::uint32_t table_entries_of(std::uint32_t bit_count) {
  const auto row = find_layout(bit_count, compression_kind(Compression::none).field);
  return row ? kLayouts[*row].table_entries : 0;
}
static_assert(table_entries_of(1) == 2 && table_entries_of(4) == 16 &&
              table_entries_of(8) == 256 && table_entries_of(24) == 0);

constexpr std::uint32_t table_bytes(std::uint32_t entries) { return kTableEntryBytes * entries; }

// The widest pixel of any row, in bytes (a packed pixel counts as one).
constexpr std::uint32_t max_pixel_bytes() {
  std::uint32_t widest = 1;
  for (const Layout& l : kLayouts) widest = l.bit_count / 8 > widest ? l.bit_count / 8 : widest;
  return widest;
}
inline constexpr std::uint32_t kMaxPixelBytes = max_pixel_bytes();

namespace layout_checks {

constexpr bool same_text(const char* a, const char* b) {
  for (; *a != 0 || *b != 0; ++a, ++b) {
    if (*a != *b) return false;
  }
  return true;
}

// The row's name is its bit count in decimal, "-bit, " and its kind's name.
constexpr bool name_fits(const Layout& l) {
  char digits[10] = {};
  std::size_t n = 0;
  for (std::uint32_t v = l.bit_count; v != 0 || n == 0; v /= 10) {
    digits[n++] = static_cast<char>('0' + v % 10);
  }
  const char* p = l.name;
  while (n != 0) {
    if (*p++ != digits[--n]) return false;
  }
  const char* middle = "-bit, ";
  while (*middle != 0) {
    if (*p++ != *middle++) return false;
  }
  return same_text(p, compression_kind(l.kind).name);
}

// The extra header bytes of a kind: a 32-bit mask for each channel it names.
constexpr std::uint32_t masks_bytes(Compression kind) {
  switch (kind) {
    case Compression::bitfields: return 12;
    case Compression::bitfields_alpha: return 16;
    default: return 0;
  }
}

constexpr bool row_holds(const Layout& l) {
  const bool stream = l.kind == Compression::rle8 || l.kind == Compression::rle4;
  // Masks name channels of whole 16- or 32-bit words, and no row of them is
  // read by the programs (yet): the probe's list of accepted rows is theirs.
  const bool masks = masks_bytes(l.kind) != 0;
  if (masks && (l.table_entries != 0 || !l.repair_only ||
                (l.bit_count != 16 && l.bit_count != 32))) {
    return false;
  }
  return l.compression == compression_kind(l.kind).field && l.scanned == stream &&
         l.extra_bytes == masks_bytes(l.kind) &&
         l.entry_bytes == kTableEntryBytes && l.table_entries <= kMaxTableEntries &&
         l.table_bytes == l.table_entries * l.entry_bytes &&
         l.extra_bytes <= kMaxExtraHeaderBytes &&
         l.offset == kHeaderBytes + l.extra_bytes + l.table_bytes && name_fits(l);
}

constexpr bool rows_hold() {
  for (std::size_t k = 0; k < sizeof kCompressionKinds / sizeof kCompressionKinds[0]; ++k) {
    if (static_cast<std::size_t>(kCompressionKinds[k].kind) != k) return false;
  }
  for (std::size_t i = 0; i < kLayoutCount; ++i) {
    if (!row_holds(kLayouts[i])) return false;
    // A pair of bit count and compression names one row.
    if (*find_any_layout(kLayouts[i].bit_count, kLayouts[i].compression) != i) return false;
  }
  return true;
}

}  // namespace layout_checks

static_assert(layout_checks::rows_hold(),
              "each row's sizes, kind, name and key agree, and no two rows share a key");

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

}  // namespace bmpio

// The repair: a BMP file of the wider family (other header versions, short
// colour tables, bit-field masks, gaps and trailing bytes, wrong size fields,
// rows stored top down, an alpha channel) rewritten in the canonical layout
// that the programs read, with the same picture.
//
//   bmpio::RepairResult r = bmpio::repair(bytes);
//   if (!r) { std::puts(r.detail.c_str()); return; }       // r.reason says why
//   for (const bmpio::RepairChange& c : r.changes) std::puts(c.text.c_str());
//   bmpio::write_bmp_bytes("photo Fixed.bmp", r.bytes());  // bmpio/writer.h
//
// A call keeps its working storage to itself and may run on any thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bmpio/export.h"
#include "bmpio/memory.h"

namespace bmpio {

// What was changed, one entry per kind of change.
enum class RepairCode : std::uint8_t {
  header,      // another header version became the 40-byte header
  bit_fields,  // bit-field masks became a plain layout
  table,       // a short colour table was completed with black entries
  gap,         // bytes between the header or table and the pixels were dropped
  trailing,    // bytes after the pixel data were dropped
  fields,      // wrong size, colour-count or planes fields were recomputed
  top_down,    // rows stored top down were stored bottom up
  alpha,       // an alpha channel or mask was dropped
  cut_short,   // pixel data cut short was completed as the programs read it
};

// The code's name as a user sees it: "header", "bit-fields", "table", "gap",
// "trailing", "fields", "top-down", "alpha", "cut-short".
BMPIO_API const char* repair_code_name(RepairCode code);

struct RepairChange {
  RepairCode code;
  std::string text;  // plain words: "header: V5 (124 bytes) → 40 bytes"
};

enum class RepairStatus : std::uint8_t {
  repaired,       // bytes hold the repaired file
  unchanged,      // both programs accept the file already: bytes are a copy of it
  refused,        // nothing can be repaired: reason and detail say why
  out_of_memory,  // the repaired file's memory could not be obtained
};

struct RepairResult {
  RepairStatus status = RepairStatus::refused;
  Block<std::uint8_t> storage;  // the file written, size bytes
  std::size_t size = 0;
  std::vector<RepairChange> changes;  // empty when unchanged or refused
  std::uint64_t alpha_pixels = 0;            // pixels whose alpha was not opaque
  std::uint64_t undefined_index_pixels = 0;  // pixels indexing past the file's table
  // When refused: bmpcheck's reason code ("signature", "info-header-size",
  // "layout", "pixel-offset", "truncated-header", or "size" for sides the
  // programs refuse) and the sentence that explains it; empty otherwise.
  const char* reason = "";
  std::string detail;

  // Whether there are bytes to write (repaired or unchanged).
  explicit operator bool() const {
    return status == RepairStatus::repaired || status == RepairStatus::unchanged;
  }
  std::span<const std::uint8_t> bytes() const { return {storage.get(), size}; }
};

// Repairs the BMP file held in bytes. A file that both programs accept
// already is copied byte for byte (unchanged); any other that can be read is
// rewritten: the 40-byte header as the library's writer writes it (reserved
// bytes 0, exact sizes, colours used the full table) with the file's
// resolutions, the full colour table, and the pixels uncompressed (a
// bottom-up run-length stream is kept as it is), paletted files at their own
// depth, 16-, 24- and 32-bit files plain, other bit-field masks as 24 bits.
// An alpha channel is dropped: bit-field masks name it, or a header of 56
// bytes or more gives the alpha mask 8000 (16 bits) or FF000000 (32 bits) of
// a plain layout; without one the fourth byte of a 32-bit pixel is no alpha.
// Every 32-bit file written has fourth bytes 0. An alpha of 0 in every pixel
// is taken as a channel left unused, and no pixel is counted.
// Pixel data cut short reads as zero bytes, as the programs read it. The work
// is bounded by the bytes given and by the size of the file written, which
// the programs' size limits bound. The result is accepted by probe_image.
BMPIO_API RepairResult repair(std::span<const std::uint8_t> bytes);

}  // namespace bmpio

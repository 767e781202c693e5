// The repair's own pieces: the header of the wider family read into one
// record and the pixel conversions. The layouts it reads are rows of
// kLayouts (bmpio/layouts.h), those the probe refuses marked repair only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "bmpio/detail/bitfields.h"

namespace bmpio::detail {

// How a layout's pixels are stored.
enum class RepairKind : std::uint8_t {
  indexed,     // palette indices, uncompressed
  plain,       // 16-bit 5-5-5, 24-bit or 32-bit pixels, uncompressed
  run_length,  // RLE8 or RLE4
  bit_fields,  // 16- or 32-bit words whose channels the masks locate
};

enum class HeaderFamily : std::uint8_t {
  windows,  // 40 (with masks after it for bit fields), 52, 56, 108, 124 bytes
  os2_v1,   // 12 bytes: 16-bit sides, 3-byte table entries
  os2_v2,   // 16 to 64 bytes but 40, 52, 56
};

// Everything the repair takes from a header, whatever its version.
struct WideHeader {
  HeaderFamily family = HeaderFamily::windows;
  std::uint32_t info_size = 0;
  std::uint32_t file_size = 0;     // the field
  std::uint32_t offset = 0;        // pixel-data offset
  std::int32_t width = 0;
  std::int32_t height = 0;         // as stored; negative: top down
  std::uint32_t planes = 0;
  std::uint32_t bit_count = 0;
  std::uint32_t compression = 0;
  std::uint32_t image_size = 0;
  std::int32_t x_pixels_per_metre = 0;
  std::int32_t y_pixels_per_metre = 0;
  std::uint32_t colours_used = 0;
  std::uint32_t colours_important = 0;
  RepairKind kind = RepairKind::plain;
  // Bit-field masks (kind bit_fields), and an alpha mask where the header
  // has one (0: none).
  std::uint32_t masks[3] = {0, 0, 0};  // red, green, blue
  std::uint32_t alpha_mask = 0;
  std::uint32_t header_end = 0;    // first byte after the header and its masks
  std::uint32_t entry_bytes = 4;   // bytes of a colour-table entry
  std::uint32_t full_entries = 0;  // entries of the depth's full table (0: none)
  std::uint32_t file_entries = 0;  // entries the file holds before its pixels
};

// Why a header cannot be repaired: bmpcheck's reason code and its sentence.
struct RepairRefusal {
  const char* reason = "";
  std::string detail;
};

// Reads the header of bytes into header. Returns true when its layout can
// be repaired; false with refusal filled otherwise. Sides are not judged.
bool read_wide_header(std::span<const std::uint8_t> bytes, WideHeader* header,
                      RepairRefusal* refusal);

// The header's version as the change text names it: "V5 (124 bytes)".
std::string header_name(const WideHeader& header);

// Pixels of a row of words (2 or 4 bytes each) whose alpha under the mask is
// not the mask's full value; adds those whose alpha is 0 to *zero.
std::uint64_t count_translucent(const std::uint8_t* in, std::uint32_t word_bytes,
                                std::uint32_t width, std::uint32_t alpha_mask,
                                std::uint64_t* zero);

// Pixels of a row of bit_count-bit indices (1, 2, 4, 8) at or past entries.
std::uint64_t count_indices_past(const std::uint8_t* row, std::uint32_t bit_count,
                                 std::uint32_t width, std::uint32_t entries);

// Clears the bits of a stored row after its last pixel (the row's padding).
void clear_row_padding(std::uint8_t* row, std::uint32_t bit_count, std::uint32_t width,
                       std::uint32_t stride);

}  // namespace bmpio::detail

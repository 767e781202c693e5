// The repair's pixel conversions, one row at a time (the bit-field rows
// widen through their decoder, bmpio/detail/bitfields.h).
#include <cstring>

#include "bmpio/detail/repair.h"
#include "bmpio/io.h"

namespace bmpio::detail {
namespace {

std::uint32_t read_word(const std::uint8_t* p, std::uint32_t word_bytes) {
  return word_bytes == 2 ? read_u16le(p) : read_u32le(p);
}

}  // namespace

// Compares the masked bits in place, without shifting them down: opaque means every mask bit is
// set. The count in zero is added to, not reset, so it can run over several rows.
std::uint64_t count_translucent(const std::uint8_t* in, std::uint32_t word_bytes,
                                std::uint32_t width, std::uint32_t alpha_mask,
                                std::uint64_t* zero) {
  std::uint64_t count = 0;
  for (std::uint32_t x = 0; x < width; ++x, in += word_bytes) {
    const std::uint32_t alpha = read_word(in, word_bytes) & alpha_mask;
    count += alpha != alpha_mask;
    *zero += alpha == 0;
  }
  return count;
}

// An index equal to entries is already past the table. Below 8 bits, bit_count must divide 8 so
// that no pixel straddles two bytes.
std::uint64_t count_indices_past(const std::uint8_t* row, std::uint32_t bit_count,
                                 std::uint32_t width, std::uint32_t entries) {
  std::uint64_t count = 0;
  if (bit_count == 8) {
    for (std::uint32_t x = 0; x < width; ++x) count += row[x] >= entries;
    return count;
  }
  // Several pixels a byte, the leftmost in the most significant bits.
  const std::uint32_t per_byte = 8 / bit_count;
  const unsigned mask = (1u << bit_count) - 1;
  for (std::uint32_t x = 0; x < width; ++x) {
    // With 4 bits, x = 3 gives shift 8 - 4 * 2 = 0, the low nibble of byte 1.
    const unsigned shift = 8 - bit_count * (x % per_byte + 1);
    count += ((row[x / per_byte] >> shift) & mask) >= entries;
  }
  return count;
}

void clear_row_padding(std::uint8_t* row, std::uint32_t bit_count, std::uint32_t width,
                       std::uint32_t stride) {
  // Widened before multiplying, so a large width cannot wrap.
  const std::uint64_t bits = std::uint64_t{bit_count} * width;
  const std::uint64_t whole = bits / 8;
  const unsigned rest = static_cast<unsigned>(bits % 8);
  std::uint64_t first_clear = whole;
  if (rest != 0) {
    // Keeps the pixels in the partly used byte: 10 one-bit pixels leave rest 2, and FF00 >> 2 cut
    // to a byte is C0.
    row[whole] &= static_cast<std::uint8_t>(0xFF00u >> rest);
    first_clear = whole + 1;
  }
  if (first_clear < stride) std::memset(row + first_clear, 0, stride - first_clear);
}

}  // namespace bmpio::detail

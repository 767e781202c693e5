// Heap blocks for pixel buffers, sample arrays and plan tables: one rule for
// which requests are made, one owner type that frees them.
#pragma once
#include <cstdint>
#include <memory>
#include <type_traits>

#include "bmpio/export.h"

namespace bmpio {

// Blocks of this many bytes or more start on a 2 MiB boundary and are offered
// to the kernel for transparent huge pages, so that touching a large array for
// the first time costs one page fault per 2 MiB instead of one per 4 KiB.
inline constexpr std::uint64_t kHugePageBytes = std::uint64_t{1} << 21;

// Whether a request of this many bytes is made at all: one of 0 bytes or of
// 2^32 bytes or more is not, and counts as failed.
constexpr bool requestable(std::uint64_t bytes) { return bytes != 0 && bytes <= UINT32_MAX; }

// Returns an uninitialised block of bytes bytes, or null when the request is
// not requestable or memory runs out. The block must be
// given back to release_bytes with the same byte count.
BMPIO_API void* request_bytes(std::uint64_t bytes) noexcept;
// Frees a block from request_bytes; null is left alone.
BMPIO_API void release_bytes(void* block, std::uint64_t bytes) noexcept;

// Frees a block through release_bytes; it remembers the block's size.
struct BlockRelease {
  std::uint64_t bytes = 0;
  void operator()(void* block) const noexcept { release_bytes(block, bytes); }
};
// An owned block of T, freed on every path out of the scope that owns it.
template <typename T>
using Block = std::unique_ptr<T[], BlockRelease>;

// A block of count uninitialised elements of T, empty when count x sizeof(T)
// is 0 or at least 2^32 or when memory runs out. T is a plain value type
// (bytes, samples, table entries): nothing is constructed or destroyed.
template <typename T>
Block<T> request_block(std::uint64_t count) noexcept {
  static_assert(std::is_trivial_v<T>, "blocks hold plain values only");
  if (count > UINT32_MAX / sizeof(T)) return Block<T>();
  const std::uint64_t bytes = count * sizeof(T);
  return Block<T>(static_cast<T*>(request_bytes(bytes)), BlockRelease{bytes});
}

}  // namespace bmpio

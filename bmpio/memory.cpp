#include "bmpio/memory.h"

#include <cstddef>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace bmpio {
namespace {

constexpr std::align_val_t kHugePageAlignment{static_cast<std::size_t>(kHugePageBytes)};

bool is_large(std::uint64_t bytes) { return bytes >= kHugePageBytes; }

// Asks for huge pages over the block. Where the kernel lacks them (or they are
// switched off) the call fails and the block simply keeps small pages.
void advise_huge_pages(void* block, std::uint64_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  madvise(block, static_cast<std::size_t>(bytes), MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

}  // namespace

void* request_bytes(std::uint64_t bytes) noexcept {
  if (!requestable(bytes)) return nullptr;
  const auto size = static_cast<std::size_t>(bytes);
  if (!is_large(bytes)) return ::operator new(size, std::nothrow);
  void* block = ::operator new(size, kHugePageAlignment, std::nothrow);
  if (block != nullptr) advise_huge_pages(block, bytes);
  return block;
}

void release_bytes(void* block, std::uint64_t bytes) noexcept {
  if (block == nullptr) return;
  if (!is_large(bytes)) {
    ::operator delete(block);
  } else {
    ::operator delete(block, kHugePageAlignment);
  }
}

}  // namespace bmpio

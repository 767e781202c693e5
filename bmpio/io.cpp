#include "bmpio/io.h"

#include <cstring>

#include "bmpio/detail/read.h"

namespace bmpio {

FileHandle open_for_reading(const char* path) {
  if (path == nullptr) return FileHandle{};
  return FileHandle{std::fopen(path, "rb")};
}

std::size_t read_bytes(std::FILE* file, void* destination, std::size_t count) {
  if (count == 0) return 0;
  const std::size_t got = std::fread(destination, 1, count, file);
  if (got < count) {
    std::memset(static_cast<std::uint8_t*>(destination) + got, 0, count - got);
  }
  return got;
}

}  // namespace bmpio

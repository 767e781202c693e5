#include "bmpio/io.h"

#include <algorithm>
#include <cstring>

#include "bmpio/source.h"

namespace bmpio {

FileHandle open_for_reading(const char* path) {
  if (path == nullptr) return FileHandle{};
  return FileHandle{std::fopen(path, "rb")};
}

std::size_t read_source(Source& source, void* destination, std::size_t count) {
  if (count == 0) return 0;
  auto* out = static_cast<std::uint8_t*>(destination);
  std::size_t got = 0;
  if (source.file != nullptr) {
    if (!source.ended) got = std::fread(out, 1, count, source.file);
  } else if (source.position < source.size) {
    got = static_cast<std::size_t>(std::min<std::uint64_t>(count, source.size - source.position));
    std::memcpy(out, source.bytes + source.position, got);
  }
  source.position += got;
  if (got < count) {
    source.ended = true;
    std::memset(out + got, 0, count - got);
  }
  return got;
}

const std::uint8_t* view_source(Source& source, std::uint8_t* fallback, std::size_t count,
                                std::size_t* delivered) {
  if (source.file == nullptr && source.position <= source.size &&
      count <= source.size - source.position) {
    const std::uint8_t* here = source.bytes + source.position;
    source.position += count;
    *delivered = count;
    return here;
  }
  *delivered = read_source(source, fallback, count);
  return fallback;
}

}  // namespace bmpio

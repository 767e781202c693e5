/*
 * Reads from a stdio stream or a memory block through one Source, whose position carries over
 * between calls. A copying read zero-fills whatever is missing; a view lends memory in place and
 * otherwise falls back to that copying read.
 */
#include "bmpio/io.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "bmpio/source.h"

namespace bmpio {

FileHandle open_for_reading(const char* path) {
  if (path == nullptr) return FileHandle{};
  FileHandle file{std::fopen(path, "rb")};
  // A folder opens for reading here but holds no bytes to read: it fails as
  // the open it is, with errno EISDIR.
  struct stat st;
  if (file && fstat(fileno(file.get()), &st) == 0 && S_ISDIR(st.st_mode)) {
    file.reset();
    // Set after the reset, since closing the file may itself change errno.
    errno = EISDIR;
  }
  return file;
}

std::size_t read_source(Source& source, void* destination, std::size_t count) {
  if (count == 0) return 0;
  auto* out = static_cast<std::uint8_t*>(destination);
  std::size_t got = 0;
  if (source.file != nullptr) {
    // Once a read fell short, the stream is not touched again and later reads yield zeros.
    if (!source.ended) got = std::fread(out, 1, count, source.file);
  } else if (source.position < source.size) {
    // With size 60, position 54 and count 10, 6 bytes are copied and 4 zeroed.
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
  // Testing position first keeps the unsigned subtraction from wrapping.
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

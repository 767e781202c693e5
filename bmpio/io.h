// Opening files for reading, and the byte order of the format's fields.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "bmpio/export.h"

namespace bmpio {

struct FileCloser {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
// An open file that is closed on every path out of the scope that owns it.
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Opens path for binary reading; empty when path is null or cannot be opened
// (errno says why; EISDIR for a folder, which holds no bytes to read).
BMPIO_API FileHandle open_for_reading(const char* path);

// Little-endian field readers: the result never depends on the host's byte
// order or on the alignment of bytes.
inline std::uint16_t read_u16le(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t read_u32le(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) |
         (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) |
         (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::int32_t read_s32le(const std::uint8_t* p) {
  return static_cast<std::int32_t>(read_u32le(p));
}
inline void store_u16le(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void store_u32le(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

}  // namespace bmpio

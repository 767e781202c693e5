// Where the bytes of an input come from: an open file or bytes in memory.
//
// Every loader reads its input through a Source, strictly from the front, and
// both kinds behave the same: bytes past the end read as 0, a read reports
// how many bytes were really there, and the work of a read never exceeds what
// was asked for. A Source neither opens nor closes anything; the file or the
// bytes belong to the caller and must outlive it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "bmpio/export.h"

namespace bmpio {

struct Source {
  std::FILE* file = nullptr;             // read through stdio, or
  const std::uint8_t* bytes = nullptr;   // read from memory: size bytes
  std::uint64_t size = 0;
  std::uint64_t position = 0;            // bytes delivered so far
  bool ended = false;                    // a read has come up short
};

// A source reading file (open for binary reading) from its current position.
inline Source source_of_file(std::FILE* file) {
  Source s;
  s.file = file;
  return s;
}

// A source reading bytes from their first one.
inline Source source_of_bytes(std::span<const std::uint8_t> bytes) {
  Source s;
  s.bytes = bytes.data();
  s.size = bytes.size();
  return s;
}

// Reads count bytes into destination; bytes the source does not deliver (it
// has ended, or a read failed) are set to 0. Returns the number delivered.
BMPIO_API std::size_t read_source(Source& source, void* destination, std::size_t count);

// The next count bytes, without copying when the source is memory that holds
// them all: a pointer into it. Otherwise they are read into fallback (count
// bytes) as read_source does. Sets *delivered to the bytes really there.
BMPIO_API const std::uint8_t* view_source(Source& source, std::uint8_t* fallback,
                                          std::size_t count, std::size_t* delivered);

}  // namespace bmpio

// Reading pixel data from an open file: the loaders' and decoders' one way in.
#pragma once
#include <cstddef>
#include <cstdio>

namespace bmpio {

// Reads count bytes into destination. Bytes that the file does not deliver
// (it ended, or a read failed) are set to 0, so a truncated file decodes
// deterministically. Returns the number of bytes actually delivered.
std::size_t read_bytes(std::FILE* file, void* destination, std::size_t count);

}  // namespace bmpio

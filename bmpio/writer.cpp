#include "bmpio/writer.h"

#include <cstdio>
#include <cstring>

#include "bmpio/detail/output_file.h"
#include "bmpio/io.h"
#include "bmpio/layouts.h"

namespace bmpio {
namespace {

// Where the encoded bytes go: a stream, or memory known to be large enough.
// The packed rows collect whole 4-byte words in the sink's own chunk and hand
// them on a chunk at a time; the bytes that arrive are the same as with one
// write per word. A sink lives for one encoding, on the caller's stack.
struct ByteSink {
  static constexpr std::size_t kChunkSize = 4096;
  std::FILE* file = nullptr;
  std::uint8_t* memory = nullptr;
  std::size_t chunk_used = 0;
  alignas(16) std::uint8_t chunk[kChunkSize];

  void put(const void* bytes, std::size_t count) {
    if (count == 0) return;
    if (file != nullptr) {
      std::fwrite(bytes, 1, count, file);
    } else {
      std::memcpy(memory, bytes, count);
      memory += count;
    }
  }
  void flush_chunk() {
    put(chunk, chunk_used);
    chunk_used = 0;
  }
  // Appends one 4-byte word to the chunk.
  void put_word(const std::uint8_t* word) {
    if (chunk_used == kChunkSize) flush_chunk();
    std::memcpy(chunk + chunk_used, word, 4);
    chunk_used += 4;
  }
};

// Zero bytes for row padding (at most 3 bytes are ever needed).
constexpr std::uint8_t kZeros[4] = {0, 0, 0, 0};

// 8 source pixels of the 4-bit chart form: each output byte takes the high
// nibble of one source byte and the low nibble of the next, the left pixel in
// the high nibble.
void pack_word_4bit(const std::uint8_t* src, std::uint8_t* word) {
  for (int k = 0; k < 4; ++k) {
    word[k] = static_cast<std::uint8_t>((src[2 * k] & 0xF0) |
                                        (src[2 * k + 1] & 0x0F));
  }
}

// 32 source pixels of the 1-bit chart: output bit 7 - i of a byte is bit
// 7 - i of the i-th source byte of its group of eight (0x00 or 0xFF in the
// chart, so the whole byte stands for the pixel), the left pixel in bit 7.
void pack_word_1bit(const std::uint8_t* src, std::uint8_t* word) {
  for (int k = 0; k < 4; ++k) {
    const std::uint8_t* s = src + 8 * k;
    word[k] = static_cast<std::uint8_t>(
        (s[0] & 0x80) | (s[1] & 0x40) | (s[2] & 0x20) | (s[3] & 0x10) |
        (s[4] & 0x08) | (s[5] & 0x04) | (s[6] & 0x02) | (s[7] & 0x01));
  }
}

// Rows of a packed depth: every full group of per_word source pixels becomes
// one word; a last partial group is copied into a zeroed group first, so its
// unused bits and bytes come out 0 by the same packing.
void write_packed_rows(ByteSink& sink, const std::uint8_t* pixels,
                       std::uint32_t height, std::uint32_t width,
                       std::uint32_t per_word,
                       void (*pack)(const std::uint8_t*, std::uint8_t*)) {
  const std::uint32_t groups = width / per_word;
  const std::uint32_t rest = width % per_word;
  std::uint8_t word[4];
  std::uint8_t tail[32];
  const std::uint8_t* row = pixels;
  for (std::uint32_t y = 0; y < height; ++y, row += width) {
    const std::uint8_t* src = row;
    for (std::uint32_t g = 0; g < groups; ++g, src += per_word) {
      pack(src, word);
      sink.put_word(word);
    }
    if (rest != 0) {
      std::memset(tail, 0, sizeof tail);
      std::memcpy(tail, src, rest);
      pack(tail, word);
      sink.put_word(word);
    }
  }
  sink.flush_chunk();
}

// Byte-oriented rows of row_bytes each, padded with pad zero bytes; without
// padding the rows are already the file's layout and go out in one write.
void write_byte_rows(ByteSink& sink, const std::uint8_t* pixels,
                     std::uint32_t height, std::size_t row_bytes,
                     std::size_t pad) {
  if (pad == 0) {
    const std::size_t total = row_bytes * height;
    sink.put(pixels, total);
    return;
  }
  const std::uint8_t* row = pixels;
  for (std::uint32_t y = 0; y < height; ++y, row += row_bytes) {
    sink.put(row, row_bytes);
    sink.put(kZeros, pad);
  }
}

bool depth_written(std::uint32_t depth) {
  return depth == 1 || depth == 4 || depth == 8 || depth == 24;
}

// The pixel data's size: rows of the depth's stride.
std::uint64_t image_size_of(std::uint32_t width, std::uint32_t height, std::uint32_t depth) {
  return row_stride<std::uint64_t>(depth, width) * height;
}

// Whether the arguments describe a file that can be written.
bool arguments_accepted(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                        std::uint32_t depth, const std::uint8_t* palette) {
  // depth: only the four depths the programs write
  if (!depth_written(depth)) return false;
  // palette: every indexed depth stores a colour table
  if (table_entries_of(depth) != 0 && palette == nullptr) return false;
  // pixels: required whenever there is a pixel to store
  return pixels != nullptr || width == 0 || height == 0;
}

// The header, the colour table and the rows, in file order.
void encode(ByteSink& sink, const std::uint8_t* pixels, std::uint32_t width,
            std::uint32_t height, std::uint32_t depth, const std::uint8_t* palette) {
  const std::uint32_t entries = table_entries_of(depth);
  std::uint8_t header[kHeaderBytes];
  encode_bmp_header(header, width, height, depth, 0, 0, kProgramHeaderFields);
  sink.put(header, sizeof header);
  sink.put(palette, table_bytes(entries));
  switch (depth) {
    case 1:
      write_packed_rows(sink, pixels, height, width, 32, pack_word_1bit);
      break;
    case 4:
      write_packed_rows(sink, pixels, height, width, 8, pack_word_4bit);
      break;
    case 8:
      // Padding brings W up to a multiple of 4.
      write_byte_rows(sink, pixels, height, width, (4 - (width & 3)) & 3);
      break;
    default:
      // 3W + (W mod 4) is a multiple of 4, so the padding is W mod 4 bytes.
      write_byte_rows(sink, pixels, height, static_cast<std::size_t>(width) * 3, width & 3);
      break;
  }
}

}  // namespace

std::uint64_t encode_bmp_header(std::span<std::uint8_t, kHeaderBytes> out, std::uint32_t width,
                                std::uint32_t height, std::uint32_t bit_count,
                                std::uint32_t compression, std::uint32_t image_size,
                                const BmpHeaderFields& fields) {
  const auto row = find_layout(bit_count, compression);
  if (!row) return 0;
  const Layout& layout = kLayouts[*row];
  const std::uint32_t entries = layout.table_entries;
  const std::uint32_t offset = layout.offset;
  const std::uint64_t pixel_bytes = is_run_length(layout)
                                        ? image_size
                                        : image_size_of(width, height, bit_count);
  const std::uint64_t file_size = offset + pixel_bytes;

  // The 54-byte header, every multi-byte field little-endian.
  std::uint8_t* header = out.data();
  header[0] = 'B';
  header[1] = 'M';
  store_u32le(header + 2, static_cast<std::uint32_t>(file_size));
  std::memcpy(header + 6, fields.reserved, 4);
  store_u32le(header + 10, offset);
  store_u32le(header + 14, 40);  // information-header size
  store_u32le(header + 18, width);
  store_u32le(header + 22, height);
  store_u16le(header + 26, 1);  // planes
  store_u16le(header + 28, static_cast<std::uint16_t>(bit_count));
  store_u32le(header + 30, compression);
  store_u32le(header + 34, static_cast<std::uint32_t>(pixel_bytes));
  store_u32le(header + 38, static_cast<std::uint32_t>(fields.x_pixels_per_metre));
  store_u32le(header + 42, static_cast<std::uint32_t>(fields.y_pixels_per_metre));
  store_u32le(header + 46, entries);  // colours used
  store_u32le(header + 50, 0);        // colours important
  return file_size;
}

std::uint64_t bmp_file_size(std::uint32_t width, std::uint32_t height, std::uint32_t depth) {
  if (!depth_written(depth)) return 0;
  return kHeaderBytes + table_bytes(table_entries_of(depth)) + image_size_of(width, height, depth);
}

std::uint64_t encode_bmp(std::span<std::uint8_t> out, const std::uint8_t* pixels,
                         std::uint32_t width, std::uint32_t height, std::uint32_t depth,
                         const std::uint8_t* palette) {
  if (!arguments_accepted(pixels, width, height, depth, palette)) return 0;
  const std::uint64_t size = bmp_file_size(width, height, depth);
  if (out.size() < size) return 0;
  ByteSink sink;
  sink.memory = out.data();
  encode(sink, pixels, width, height, depth, palette);
  return size;
}

int write_bmp(const char* path, const std::uint8_t* pixels, std::uint32_t width,
              std::uint32_t height, std::uint32_t depth, const std::uint8_t* palette) {
  if (path == nullptr || !arguments_accepted(pixels, width, height, depth, palette)) return 0;
  // An unnamed temporary file that cannot be named at the end (some file
  // systems refuse) is written again under a named one.
  for (const detail::TemporaryKind kind :
       {detail::TemporaryKind::unnamed_first, detail::TemporaryKind::named}) {
    detail::OutputFile file;
    if (!detail::open_output_file(&file, path, kind)) return 0;
    ByteSink sink;
    sink.file = file.stream;
    encode(sink, pixels, width, height, depth, palette);
    const detail::CommitResult result = detail::commit_output_file(&file);
    if (result != detail::CommitResult::link_failed) {
      return result == detail::CommitResult::committed;
    }
  }
  return 0;
}

int write_bmp_bytes(const char* path, std::span<const std::uint8_t> bytes) {
  if (path == nullptr) return 0;
  for (const detail::TemporaryKind kind :
       {detail::TemporaryKind::unnamed_first, detail::TemporaryKind::named}) {
    detail::OutputFile file;
    if (!detail::open_output_file(&file, path, kind)) return 0;
    ByteSink sink;
    sink.file = file.stream;
    sink.put(bytes.data(), bytes.size());
    const detail::CommitResult result = detail::commit_output_file(&file);
    if (result != detail::CommitResult::link_failed) {
      return result == detail::CommitResult::committed;
    }
  }
  return 0;
}

}  // namespace bmpio

/*
 * Builds BMP files as byte vectors, one little-endian field at a time, and supplies the file,
 * checksum, directory and program-run helpers that tests use around them. make_bmp and
 * make_rle_bmp derive a Header from the layout, fill in a grey table where none is given, and pass
 * both with the pixel data to build_bmp, which only joins them. A malformed file therefore comes
 * from altering a Header before that step or patching the bytes after it. TempDir changes the
 * working directory of the whole process, so relative paths depend on which one is entered.
 */
#include "bmp_builder.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

namespace bmptest {
namespace {

// Shifting instead of copying memory puts the low byte first on any host: 0x1234 is stored as 34
// 12.
void put_u16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put_u32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

std::uint64_t stride_for(unsigned bit_count, std::uint64_t width) {
  // Three pixels at 24 bits are 72 bits: (72 + 31) / 32 = 3 words, times 4 = 12 bytes. The 64-bit
  // width keeps the product from wrapping for any 32-bit width.
  return (width * bit_count + 31) / 32 * 4;
}

unsigned table_entries_for(unsigned bit_count) {
  return bit_count <= 8 ? (1u << bit_count) : 0;
}

Header canonical_header(std::int32_t width, std::int32_t height,
                        unsigned bit_count, unsigned compression,
                        std::uint32_t data_size) {
  Header h;
  h.width = width;
  h.height = height;
  h.bit_count = static_cast<std::uint16_t>(bit_count);
  h.compression = compression;
  // Table entries take 4 bytes each, so 8 bits gives 54 + 4 * 256 = 1078 and 24 bits gives 54.
  h.offset = 54 + 4 * table_entries_for(bit_count);
  if (compression == 0) {
    h.image_size = static_cast<std::uint32_t>(
        stride_for(bit_count, static_cast<std::uint32_t>(width)) *
        static_cast<std::uint32_t>(height));
  } else {
    h.image_size = data_size;
  }
  // Needs image_size and offset, so both are set above.
  h.file_size = h.image_size + h.offset;
  return h;
}

// The order of these calls is the file layout: 14 bytes of file header, then 40 of info header.
// header_size is written as a value only; changing it does not change how many bytes come out.
Bytes header_bytes(const Header& h) {
  Bytes out;
  out.insert(out.end(), h.signature.begin(), h.signature.end());
  put_u32(out, h.file_size);
  out.insert(out.end(), h.reserved.begin(), h.reserved.end());
  put_u32(out, h.offset);
  put_u32(out, h.header_size);
  put_u32(out, static_cast<std::uint32_t>(h.width));
  put_u32(out, static_cast<std::uint32_t>(h.height));
  put_u16(out, h.planes);
  put_u16(out, h.bit_count);
  put_u32(out, h.compression);
  put_u32(out, h.image_size);
  put_u32(out, static_cast<std::uint32_t>(h.x_pixels_per_metre));
  put_u32(out, static_cast<std::uint32_t>(h.y_pixels_per_metre));
  put_u32(out, h.colours_used);
  put_u32(out, h.colours_important);
  return out;
}

// Nothing is checked against the header, so its offset and sizes may disagree with the table and
// data that follow.
Bytes build_bmp(const Header& header, const Bytes& table, const Bytes& data) {
  Bytes out = header_bytes(header);
  out.insert(out.end(), table.begin(), table.end());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

Bytes pack_pixels(unsigned bit_count, std::uint32_t width, std::uint32_t height,
                  const std::vector<std::uint32_t>& values, std::uint8_t pad_byte) {
  // Widening before the multiplication keeps a large width x height from wrapping at 32 bits and
  // matching by accident.
  if (values.size() != static_cast<std::size_t>(width) * height) {
    // A fixture written wrongly: stop loudly rather than build a wrong file.
    std::fprintf(stderr, "pack_pixels: %zu values for %u x %u pixels\n", values.size(),
                 static_cast<unsigned>(width), static_cast<unsigned>(height));
    std::abort();
  }
  const std::size_t stride = stride_for(bit_count, width);
  Bytes out;
  out.reserve(stride * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    Bytes row;
    const std::uint32_t* px = values.data() + static_cast<std::size_t>(y) * width;
    if (bit_count <= 8) {
      const unsigned per_byte = 8 / bit_count;
      // Rounds up to whole bytes: 3 pixels at 4 bits, two to a byte, use 2 bytes.
      const std::size_t used = (static_cast<std::size_t>(width) + per_byte - 1) / per_byte;
      row.assign(used, 0);
      for (std::uint32_t x = 0; x < width; ++x) {
        // The leftmost pixel takes the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by 0.
        // The mask below cuts a value to its depth, so 0x1F becomes 0xF and cannot spill into its
        // neighbour.
        const unsigned shift = 8 - bit_count * (x % per_byte + 1);
        row[x / per_byte] |= static_cast<std::uint8_t>(
            (px[x] & ((1u << bit_count) - 1)) << shift);
      }
      // Unused low bits of the last byte belong to the padding.
      if (width % per_byte != 0 && pad_byte != 0) {
        // Three pixels at 4 bits leave 4 used bits in the last byte, so the mask is 0x0F and only
        // the low half takes pad_byte. This has to come before the resize, while row.back() is
        // still the last pixel byte.
        const unsigned used_bits = bit_count * (width % per_byte);
        row.back() |= static_cast<std::uint8_t>(pad_byte & (0xFFu >> used_bits));
      }
    } else {
      for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint32_t v = px[x];
        if (bit_count == 16) {
          put_u16(row, static_cast<std::uint16_t>(v));
        } else if (bit_count == 24) {
          row.push_back(static_cast<std::uint8_t>(v));
          row.push_back(static_cast<std::uint8_t>(v >> 8));
          row.push_back(static_cast<std::uint8_t>(v >> 16));
        } else {
          put_u32(row, v);
        }
      }
    }
    // Appends pad_byte up to the stride: 9 bytes of 24-bit pixels grow to 12.
    row.resize(stride, pad_byte);
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

Bytes colour_table(std::initializer_list<std::array<std::uint8_t, 4>> entries) {
  Bytes out;
  for (const auto& e : entries) out.insert(out.end(), e.begin(), e.end());
  return out;
}

Bytes grey_table(unsigned n, unsigned step) {
  Bytes out;
  for (unsigned i = 0; i < n; ++i) {
    const auto v = static_cast<std::uint8_t>(i * step);
    out.insert(out.end(), {v, v, v, 0});
  }
  return out;
}

Bytes make_bmp(unsigned bit_count, std::int32_t width, std::int32_t height,
               const std::vector<std::uint32_t>& values, Bytes table) {
  const unsigned entries = table_entries_for(bit_count);
  // The step makes the last entry 255: 255, 85, 17 and 1 for 1, 2, 4 and 8 bits. An empty table
  // stands for the default, and depths without a table skip this, as entries - 1 would wrap.
  if (table.empty() && entries != 0) table = grey_table(entries, 255 / (entries - 1));
  return build_bmp(canonical_header(width, height, bit_count), table,
                   pack_pixels(bit_count, static_cast<std::uint32_t>(width),
                               static_cast<std::uint32_t>(height), values));
}

Bytes make_rle_bmp(unsigned bit_count, std::int32_t width, std::int32_t height,
                   const Bytes& stream, Bytes table) {
  const unsigned entries = table_entries_for(bit_count);
  if (table.empty()) table = grey_table(entries, 255 / (entries - 1));
  const unsigned compression = bit_count == 8 ? 1 : 2;
  // The stream is stored as given, without being decoded or checked against width and height; its
  // length becomes the image size.
  return build_bmp(canonical_header(width, height, bit_count, compression,
                                    static_cast<std::uint32_t>(stream.size())),
                   table, stream);
}

// Writing past the end grows the vector, with zeros in any gap: two bytes at offset 80 of a
// 78-byte file make it 82 bytes.
void patch(Bytes& bytes, std::size_t offset, std::initializer_list<std::uint8_t> values) {
  if (bytes.size() < offset + values.size()) bytes.resize(offset + values.size(), 0);
  std::copy(values.begin(), values.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}
void patch_u16(Bytes& bytes, std::size_t offset, std::uint16_t value) {
  patch(bytes, offset, {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)});
}
// Offsets count from the start of the file; 10 is the pixel data offset and 18 the width.
void patch_u32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  patch(bytes, offset,
        {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
         static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)});
}

// Binary mode stops platforms that translate line ends from altering 0x0A bytes. If the open
// fails, the write does nothing and the result is false.
bool write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uint32_t crc32(const Bytes& bytes) {
  // Built once, on the first call: entry i is the effect of shifting the byte i through the
  // reflected polynomial bit by bit.
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::uint8_t b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  // The final inversion undoes the starting value for empty input, whose CRC is 0. The ASCII
  // digits 123456789 give cbf43926.
  return crc ^ 0xFFFFFFFFu;
}

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base / ("bmptest-" + std::to_string(rd()) + "-" + std::to_string(counter++));
    std::error_code ec;
    // create_directory returns true only when it made the directory itself, so a name already
    // taken leads to another try and the directory starts empty.
    if (std::filesystem::create_directory(path_, ec)) break;
  }
}

// Leaves the directory before deleting it, since some systems refuse to remove a working
// directory. An empty previous_ means enter() never ran. The error_code overloads keep filesystem
// errors from throwing out of the destructor.
TempDir::~TempDir() {
  std::error_code ec;
  if (!previous_.empty()) std::filesystem::current_path(previous_, ec);
  // Restore permissions first so that tests that made folders read-only clean up.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

void TempDir::enter() {
  // Must be read before the change below. Calling enter() again while inside would record this
  // directory as the one to return to.
  previous_ = std::filesystem::current_path();
  std::filesystem::current_path(path_);
}

int run_program(int (*entry)(int, char**), const std::vector<std::string>& args,
                const char* name) {
  std::vector<std::string> storage;
  storage.emplace_back(name);
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // Pointers are taken only once storage is complete, because growing it could move the strings.
  // They point to writable copies, so entry may modify its arguments without touching args.
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  return entry(static_cast<int>(storage.size()), argv.data());
}

std::vector<std::string> list_dir(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  // Directory iteration has no specified order; sorting lets tests compare against a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace bmptest

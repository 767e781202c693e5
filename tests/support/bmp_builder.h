// Builds the bytes of BMP files for tests, well-formed or deliberately not.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace bmptest {

using Bytes = std::vector<std::uint8_t>;

// Every field of the 54-byte header, exactly as it will be stored.
struct Header {
  std::array<std::uint8_t, 2> signature = {'B', 'M'};
  std::uint32_t file_size = 0;
  std::array<std::uint8_t, 4> reserved = {0, 0, 0, 0};
  std::uint32_t offset = 0;
  std::uint32_t header_size = 40;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint16_t planes = 1;
  std::uint16_t bit_count = 0;
  std::uint32_t compression = 0;
  std::uint32_t image_size = 0;
  std::int32_t x_pixels_per_metre = 0;
  std::int32_t y_pixels_per_metre = 0;
  std::uint32_t colours_used = 0;
  std::uint32_t colours_important = 0;
};

// Row size in bytes of an uncompressed layout: the row's bits rounded up to 32.
std::uint64_t stride_for(unsigned bit_count, std::uint64_t width);
// Number of colour-table entries of a bit count (0 for 16, 24, 32).
unsigned table_entries_for(unsigned bit_count);

// The canonical header of a layout: offset after the full table, image size
// stride x height (or data_size for compression 1 and 2), file size image size
// plus offset, colours used 0.
Header canonical_header(std::int32_t width, std::int32_t height,
                        unsigned bit_count, unsigned compression = 0,
                        std::uint32_t data_size = 0);

Bytes header_bytes(const Header& header);
// Header, then the colour table bytes, then the pixel data, concatenated.
Bytes build_bmp(const Header& header, const Bytes& table, const Bytes& data);

// Packs width x height pixel values (rows in file order) into padded rows.
// Values: a palette index for 1, 2, 4, 8 bits; the 16-bit word for 16 bits;
// 0xRRGGBB for 24 bits (stored blue, green, red); 0xAARRGGBB for 32 bits
// (stored blue, green, red, A). Padding bytes take pad_byte.
Bytes pack_pixels(unsigned bit_count, std::uint32_t width, std::uint32_t height,
                  const std::vector<std::uint32_t>& values,
                  std::uint8_t pad_byte = 0);

// A colour table from (blue, green, red, fourth) entries.
Bytes colour_table(std::initializer_list<std::array<std::uint8_t, 4>> entries);
// A table of n entries, entry i = (i * step, i * step, i * step, 0) truncated
// to bytes; step 1 and n 256 gives the grey ramp.
Bytes grey_table(unsigned n, unsigned step = 1);

// A complete canonical file; table defaults to a grey table of full size.
Bytes make_bmp(unsigned bit_count, std::int32_t width, std::int32_t height,
               const std::vector<std::uint32_t>& values, Bytes table = {});
// A complete canonical RLE file (compression 1 for 8 bits, 2 for 4 bits).
Bytes make_rle_bmp(unsigned bit_count, std::int32_t width, std::int32_t height,
                   const Bytes& stream, Bytes table = {});

// In-place edits for malformed fixtures.
void patch(Bytes& bytes, std::size_t offset, std::initializer_list<std::uint8_t> values);
void patch_u16(Bytes& bytes, std::size_t offset, std::uint16_t value);
void patch_u32(Bytes& bytes, std::size_t offset, std::uint32_t value);

bool write_file(const std::filesystem::path& path, const Bytes& bytes);
Bytes read_file(const std::filesystem::path& path);

// CRC-32 (IEEE 802.3, as zlib computes it) of a byte string.
std::uint32_t crc32(const Bytes& bytes);

// A fresh, empty directory that is removed with everything in it at the end
// of the scope. While entered, it is the process's working directory.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // Makes this directory the working directory until the destructor runs.
  void enter();

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// Runs a program entry with argv = {name, args...}; returns its status.
int run_program(int (*entry)(int, char**), const std::vector<std::string>& args,
                const char* name = "prog");

// The names in a directory, sorted; for "nothing else was created" checks.
std::vector<std::string> list_dir(const std::filesystem::path& dir);

}  // namespace bmptest

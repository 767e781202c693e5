// The header probe on arbitrary bytes, read from a stream, from memory and
// from a file by path.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "bmpio/image.h"
#include "bmpio/io.h"
#include "bmpio/probe.h"
#include "bmpio/source.h"
#include "fuzz/fuzz_common.h"

namespace {

// The stream the probe reads: the bytes in memory, or a temporary file where
// a memory stream of this size cannot be made.
std::FILE* open_memory(const std::uint8_t* data, std::size_t size, std::uint8_t* copy) {
  if (size != 0) std::memcpy(copy, data, size);
  std::FILE* file = size != 0 ? fmemopen(copy, size, "rb") : nullptr;
  if (file != nullptr) return file;
  file = std::tmpfile();
  FUZZ_CHECK(file != nullptr);
  if (size != 0) std::fwrite(data, 1, size, file);
  std::rewind(file);
  return file;
}

// Where the probe must leave the file: after the signature when that is
// wrong, after the information-header size when that is wrong, else after the
// whole header; a shorter file is simply read to its end.
long expected_position(const std::uint8_t* data, std::size_t size) {
  long stop = 54;
  if (size < 2 || data[0] != 'B' || data[1] != 'M') {
    stop = 2;
  } else if (size < 18 || bmpio::read_u32le(data + 14) != 40) {
    stop = 18;
  }
  return size < static_cast<std::size_t>(stop) ? static_cast<long>(size) : stop;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<std::uint8_t[]> copy(new (std::nothrow) std::uint8_t[size + 1]);
  FUZZ_CHECK(copy != nullptr);
  std::FILE* file = open_memory(data, size, copy.get());

  // The probe read through a stream.
  bmpio::Source file_source = bmpio::source_of_file(file);
  bmpio::BmpHeaderInfo info;
  info.height = info.width = -7;
  info.bit_count = info.compression = 7;
  const int accepted = bmpio::probe_bmp_header(file_source, &info);
  const long position = std::ftell(file);
  std::fclose(file);
  const std::int32_t height = info.height;
  const std::int32_t width = info.width;
  const std::uint32_t bit_count = info.bit_count;
  const std::uint32_t compression = info.compression;
  FUZZ_CHECK(file_source.position == static_cast<std::uint64_t>(position));

  // The same bytes in memory, exactly as long as the input so that a read
  // past their end is caught: the same verdict, findings and position.
  bmpio::Source memory_source = bmpio::source_of_bytes({data, size});
  bmpio::ProbeFindings findings;
  const bmpio::ProbeReason reason = bmpio::judge_bmp_header(memory_source, &findings);
  FUZZ_CHECK((reason == bmpio::ProbeReason::kNone) == (accepted == 1));
  FUZZ_CHECK(findings.reason == reason);
  FUZZ_CHECK(memory_source.position == static_cast<std::uint64_t>(position));
  FUZZ_CHECK(findings.header_bytes == static_cast<std::uint32_t>(position));
  bmpio::BmpHeaderInfo image_info;
  const bmpio::Outcome outcome = bmpio::probe_image({data, size}, &image_info);
  FUZZ_CHECK(outcome == (accepted ? bmpio::ImageStatus::ok : bmpio::ImageStatus::refused));
  FUZZ_CHECK(outcome.probe.reason == reason);
  FUZZ_CHECK(image_info.height == height && image_info.width == width &&
             image_info.bit_count == bit_count && image_info.compression == compression);

  FUZZ_CHECK(accepted == 0 || accepted == 1);
  FUZZ_CHECK(position == expected_position(data, size));
  if (!accepted) {
    // A refusal leaves no size behind for a caller to allocate by.
    FUZZ_CHECK(height == 0 && width == 0 && bit_count == 0 && compression == 0);
  } else {
    // Accepted: a complete canonical header, reported as stored.
    FUZZ_CHECK(size >= 54);
    FUZZ_CHECK(data[0] == 'B' && data[1] == 'M');
    FUZZ_CHECK(bmpio::read_u32le(data + 14) == 40);
    FUZZ_CHECK(bmpio::read_u16le(data + 26) == 1);
    FUZZ_CHECK(width == bmpio::read_s32le(data + 18));
    FUZZ_CHECK(height == bmpio::read_s32le(data + 22));
    FUZZ_CHECK(bit_count == bmpio::read_u16le(data + 28));
    FUZZ_CHECK(compression == bmpio::read_u32le(data + 30));
    const std::uint32_t offset = bmpio::read_u32le(data + 10);
    const std::uint32_t entries = bit_count <= 8 ? (1u << bit_count) : 0;
    FUZZ_CHECK(offset == 54 + 4 * entries);
    const std::uint32_t colours_used = bmpio::read_u32le(data + 46);
    FUZZ_CHECK(colours_used == 0 || colours_used == entries);
    switch (compression) {
      case 0:
        FUZZ_CHECK(bit_count == 1 || bit_count == 2 || bit_count == 4 ||
                   bit_count == 8 || bit_count == 16 || bit_count == 24 ||
                   bit_count == 32);
        break;
      case 1: FUZZ_CHECK(bit_count == 8); break;
      case 2: FUZZ_CHECK(bit_count == 4); break;
      default: FUZZ_CHECK(!"compression other than 0, 1, 2 accepted");
    }
  }

  // The same bytes probed by path give the same verdict and sizes.
  const std::string path = bmpfuzz::write_input(data, size);
  std::int32_t file_height = -7;
  std::int32_t file_width = -7;
  std::uint32_t file_bits = 7;
  FUZZ_CHECK(bmpio::probe_bmp_file(path.c_str(), &file_height, &file_width, &file_bits) ==
             accepted);
  FUZZ_CHECK(file_height == height && file_width == width && file_bits == bit_count);
  return 0;
}

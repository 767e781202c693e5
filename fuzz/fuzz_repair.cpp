// The repair on arbitrary bytes: it refuses with a reason and no bytes, or
// gives a file the probe accepts, that loads, and that a second repair
// copies as it is.
#include <cstdint>
#include <cstring>

#include "bmpio/image.h"
#include "bmpio/io.h"
#include "bmpio/repair.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  // Large claimed pictures make large outputs: skipped, as the loaders'
  // harnesses skip them. The sides stand at bytes 18 and 22 (16-bit at 18
  // and 20 after a 12-byte header).
  if (size >= 26) {
    const bool os2_v1 = bmpio::read_u32le(data + 14) == 12;
    const std::int64_t width = os2_v1 ? bmpio::read_u16le(data + 18) : bmpio::read_s32le(data + 18);
    const std::int64_t height = os2_v1 ? bmpio::read_u16le(data + 20) : bmpio::read_s32le(data + 22);
    const std::uint64_t w = static_cast<std::uint64_t>(width < 0 ? -width : width);
    const std::uint64_t h = static_cast<std::uint64_t>(height < 0 ? -height : height);
    if (w > bmpfuzz::kLoaderPixelLimit || h > bmpfuzz::kLoaderPixelLimit ||
        w * h > bmpfuzz::kLoaderPixelLimit) {
      return 0;
    }
  }

  const bmpio::RepairResult r = bmpio::repair(bytes);
  if (r.status == bmpio::RepairStatus::refused) {
    FUZZ_CHECK(r.size == 0 && r.storage == nullptr && r.changes.empty());
    FUZZ_CHECK(r.reason[0] != '\0' && !r.detail.empty());
    return 0;
  }
  FUZZ_CHECK(r.status != bmpio::RepairStatus::out_of_memory);
  FUZZ_CHECK(r.reason[0] == '\0');

  // The output is one the probe accepts, bottom up, and it loads.
  bmpio::BmpHeaderInfo info;
  FUZZ_CHECK(bmpio::probe_image(r.bytes(), &info) == bmpio::ImageStatus::ok);
  FUZZ_CHECK(info.height > 0 && info.width > 0);
  const bmpio::ImageResult image = bmpio::read_image(r.bytes(), bmpio::LoadAs::colour);
  FUZZ_CHECK(image.status == bmpio::ImageStatus::ok);

  if (r.status == bmpio::RepairStatus::unchanged) {
    FUZZ_CHECK(r.changes.empty());
    FUZZ_CHECK(r.size == size && (size == 0 || std::memcmp(r.bytes().data(), data, size) == 0));
    return 0;
  }
  // A repaired file holds exactly its sizes, and a second repair copies it.
  FUZZ_CHECK(!r.changes.empty());
  FUZZ_CHECK(bmpio::read_u32le(r.bytes().data() + 2) == r.size);
  const bmpio::RepairResult again = bmpio::repair(r.bytes());
  FUZZ_CHECK(again.status == bmpio::RepairStatus::unchanged);
  FUZZ_CHECK(again.size == r.size && std::memcmp(again.bytes().data(), r.bytes().data(), r.size) == 0);
  return 0;
}

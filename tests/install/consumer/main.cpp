// Writes a small BMP through the installed library and reads its header back:
// output naming, the writer and the probe, each reached through the installed
// headers; and checks that bmpio/version.h names the version the package was
// found with (BMPIO_EXPECTED_VERSION, from CMake or pkg-config). Exits 0 when
// everything matches, else prints what differed.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bmpio/naming.h"
#include "bmpio/probe.h"
#include "bmpio/version.h"
#include "bmpio/writer.h"

namespace {

int failures = 0;

void expect(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "consumer: %s\n", what);
    ++failures;
  }
}

long file_size(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return -1;
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  std::fclose(file);
  return size;
}

}  // namespace

static_assert(BMPIO_VERSION == bmpio::kVersionMajor * 10000 + bmpio::kVersionMinor * 100 +
                                   bmpio::kVersionPatch,
              "BMPIO_VERSION disagrees with its parts");

int main() {
  char parts[32];
  std::snprintf(parts, sizeof parts, "%d.%d.%d", bmpio::kVersionMajor, bmpio::kVersionMinor,
                bmpio::kVersionPatch);
  expect(std::strcmp(bmpio::kVersionString, parts) == 0,
         "kVersionString disagrees with the version numbers");
  expect(std::strcmp(bmpio::kVersionString, BMPIO_EXPECTED_VERSION) == 0,
         "bmpio/version.h names another version than the package");

  char name[bmpio::kOutputNameSize] = {};
  expect(bmpio::make_output_name("probe.bmp", bmpio::kPaletteSuffix, name) == 1,
         "make_output_name refused \"probe.bmp\"");
  expect(std::strcmp(name, "probe Palette.bmp") == 0,
         "output name is not \"probe Palette.bmp\"");

  // 3 x 2 pixels at 24 bits: rows of 9 bytes padded to 12.
  const std::uint8_t pixels[18] = {0, 0, 255, 0, 255, 0, 255, 0, 0,
                                   9, 9, 9,   80, 80, 80, 255, 255, 255};
  expect(bmpio::bmp_file_size(3, 2, 24) == 54 + 12 * 2, "bmp_file_size is not 78");
  expect(bmpio::write_bmp(name, pixels, 3, 2, 24, nullptr) == 1, "write_bmp failed");
  expect(file_size("probe Palette.bmp") == 54 + 12 * 2,
         "written file is not 78 bytes");

  std::int32_t height = 0;
  std::int32_t width = 0;
  std::uint32_t bit_count = 0;
  expect(bmpio::probe_bmp_file("probe Palette.bmp", &height, &width, &bit_count) == 1,
         "probe_bmp_file refused the written file");
  expect(width == 3 && height == 2 && bit_count == 24,
         "probe reports another size or depth than 3 x 2 at 24 bits");
  return failures == 0 ? 0 : 1;
}

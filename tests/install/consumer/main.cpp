// Writes a small BMP through the installed library and reads it back: output
// naming, the writer, the probe and the load, all reached through the one
// header a user starts from, <bmpio/bmpio.h>; and checks that it names the
// version the package was found with (BMPIO_EXPECTED_VERSION, from CMake or
// pkg-config). Exits 0 when everything matches, else prints what differed.
// The file it leaves, "probe Palette.bmp", is the input of the header's own
// example, which the install test runs next.
#include <bmpio/bmpio.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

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

  bmpio::BmpHeaderInfo info;
  expect(bmpio::probe_image_file("probe Palette.bmp", &info) == bmpio::ImageStatus::ok,
         "probe_image_file refused the written file");
  expect(info.width == 3 && info.height == 2 && info.bit_count == 24,
         "probe reports another size or depth than 3 x 2 at 24 bits");

  // The file's bytes, from encode_bmp, load as the pixels written.
  std::vector<std::uint8_t> bytes(bmpio::bmp_file_size(3, 2, 24));
  expect(bmpio::encode_bmp(bytes, pixels, 3, 2, 24, nullptr) == bytes.size(),
         "encode_bmp wrote another size");
  expect(bmpio::probe_image(bytes, &info) == bmpio::ImageStatus::ok, "probe_image refused the bytes");
  const bmpio::ImageResult loaded = bmpio::read_image(bytes, bmpio::LoadAs::colour);
  expect(static_cast<bool>(loaded) && loaded.image.byte_count() == sizeof pixels &&
             std::memcmp(loaded.image.pixels, pixels, sizeof pixels) == 0,
         "read_image of the bytes gives other pixels");
  const bmpio::ImageResult from_file = bmpio::read_image("probe Palette.bmp", bmpio::LoadAs::colour);
  expect(static_cast<bool>(from_file) && from_file.image.byte_count() == sizeof pixels &&
             std::memcmp(from_file.image.pixels, pixels, sizeof pixels) == 0,
         "read_image of the file gives other pixels");
  expect(bmpio::read_image("no such file.bmp", bmpio::LoadAs::colour).status ==
             bmpio::ImageStatus::cannot_open,
         "a missing file is not cannot_open");
  return failures == 0 ? 0 : 1;
}

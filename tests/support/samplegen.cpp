// Writes the project's generated sample images.
//   samplegen DIR            every sample of the set into DIR
//   samplegen --bundled FILE the bundled picture into FILE
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "samples.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--bundled") == 0) {
    return bmptest::write_file(argv[2], bmptest::bundled_sample()) ? 0 : 1;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: samplegen DIR | samplegen --bundled FILE\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  for (const auto& sample : bmptest::sample_set()) {
    if (!bmptest::write_file(dir / sample.name, sample.bytes)) {
      std::fprintf(stderr, "samplegen: cannot write %s\n", (dir / sample.name).c_str());
      return 1;
    }
  }
  return 0;
}

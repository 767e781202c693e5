// The replay main: without libFuzzer, each harness runs every input named on
// its command line (files, or folders searched recursively, in name order)
// once, so the seed corpus and the kept crashers run as ordinary tests.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

bool read_input(const std::filesystem::path& path, std::vector<std::uint8_t>* out) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  out->clear();
  std::uint8_t chunk[4096];
  for (;;) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
    out->insert(out->end(), chunk, chunk + got);
    if (got < sizeof chunk) break;
  }
  std::fclose(file);
  return true;
}

bool collect(const std::filesystem::path& root, std::vector<std::filesystem::path>* out) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(root, ec)) {
    out->push_back(root);
    return true;
  }
  if (!std::filesystem::is_directory(root, ec)) return false;
  std::vector<std::filesystem::path> found;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().filename().string()[0] != '.') {
      found.push_back(it->path());
    }
  }
  if (ec) return false;
  std::sort(found.begin(), found.end());
  out->insert(out->end(), found.begin(), found.end());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> inputs;
  for (int i = 1; i < argc; ++i) {
    if (!collect(argv[i], &inputs)) {
      std::fprintf(stderr, "%s: no such file or folder\n", argv[i]);
      return 1;
    }
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "no inputs to replay\n");
    return 1;
  }
  std::vector<std::uint8_t> bytes;
  for (const auto& path : inputs) {
    if (!read_input(path, &bytes)) {
      std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
      return 1;
    }
    // An exact-size copy, so that a read past the input's end is caught by
    // the sanitizers just as it would be under libFuzzer.
    std::unique_ptr<std::uint8_t[]> copy(new (std::nothrow) std::uint8_t[bytes.empty() ? 1 : bytes.size()]);
    if (!copy) return 1;
    std::copy(bytes.begin(), bytes.end(), copy.get());
    std::fprintf(stderr, "replay %s\n", path.c_str());
    LLVMFuzzerTestOneInput(copy.get(), bytes.size());
  }
  std::printf("replayed %zu inputs\n", inputs.size());
  return 0;
}

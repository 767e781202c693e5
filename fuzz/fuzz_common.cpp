/*
 * Gives a fuzz process a private scratch folder, stores inputs there as files and examines files
 * by path. The folder is made on the first call of work_dir, which write_input makes itself, and
 * an exit handler removes it. check_written_bmp starts from probe_path's view of the header, then
 * recomputes the sizes and compares them with the raw bytes. A condition that fails in FUZZ_CHECK
 * ends in trap, which aborts the process.
 */
#include "fuzz/fuzz_common.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include "bmpio/io.h"
#include "bmpio/probe.h"
#include "bmpio/source.h"

namespace bmpfuzz {
namespace {

// The scratch folder of a process is named for its id. libFuzzer's fork
// mode ends its workers without running exit handlers, so each new process
// first removes the folders of processes that no longer exist.
void remove_stale_work_dirs(const std::string& base) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(base, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("bmpfuzz-", 0) != 0) continue;
    char* end = nullptr;
    const long pid = std::strtol(name.c_str() + 8, &end, 10);
    // "bmpfuzz-12x" stops at the x and is skipped. Zero and negative numbers must not reach kill,
    // where they address process groups.
    if (pid <= 0 || *end != '\0') continue;
    // Signal 0 delivers nothing and only tests for existence. A live process of another user gives
    // EPERM, so its folder stays.
    if (kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH) {
      std::filesystem::remove_all(entry.path(), ec);
    }
  }
}

std::string make_work_dir() {
  std::error_code ec;
  const std::string base = std::filesystem::is_directory("/dev/shm", ec)
                               ? std::string("/dev/shm")
                               : std::filesystem::temp_directory_path(ec).string();
  remove_stale_work_dirs(base);
  const std::string dir = base + "/bmpfuzz-" + std::to_string(getpid());
  // A reused process id can leave a folder of this very name, which the sweep spares because the
  // id is alive; create_directory returns false for an existing folder.
  std::filesystem::remove_all(dir, ec);
  if (!std::filesystem::create_directory(dir, ec)) {
    std::fprintf(stderr, "cannot create the scratch folder %s\n", dir.c_str());
    std::abort();
  }
  return dir;
}

void remove_work_dir() {
  std::error_code ec;
  std::filesystem::remove_all(work_dir(), ec);
}

std::vector<std::uint8_t> read_whole_file(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  bmpio::FileHandle file = bmpio::open_for_reading(path.c_str());
  if (!file) return bytes;
  std::uint8_t chunk[4096];
  for (;;) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
    bytes.insert(bytes.end(), chunk, chunk + got);
    // A short read ends the loop, so a file of exactly 4096 bytes takes a second read that returns
    // 0.
    if (got < sizeof chunk) break;
  }
  return bytes;
}

}  // namespace

void trap(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
  std::fflush(stderr);
  std::abort();
}

const std::string& work_dir() {
  static const std::string dir = [] {
    std::string made = make_work_dir();
    return made;
  }();
  // Registered after dir is constructed: exit handlers run in reverse order, so remove_work_dir
  // still finds the string alive.
  static const bool registered = std::atexit(remove_work_dir) == 0;
  (void)registered;
  return dir;
}

std::string write_input(const std::uint8_t* data, std::size_t size, const char* name) {
  std::string path = work_dir() + "/" + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(file != nullptr);
  // An empty input still leaves an empty file, since opening with "wb" creates or truncates it.
  if (size != 0) FUZZ_CHECK(std::fwrite(data, 1, size, file) == size);
  FUZZ_CHECK(std::fclose(file) == 0);
  return path;
}

bool remove_file(const std::string& path) { return std::remove(path.c_str()) == 0; }

bool file_exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

ProbeResult probe_path(const std::string& path) {
  ProbeResult r;
  bmpio::FileHandle file = bmpio::open_for_reading(path.c_str());
  if (!file) return r;
  bmpio::Source source = bmpio::source_of_file(file.get());
  bmpio::BmpHeaderInfo info;
  // The fields below are copied even when the probe refuses, so callers check accepted first.
  r.accepted = bmpio::probe_bmp_header(source, &info);
  r.height = info.height;
  r.width = info.width;
  r.bit_count = info.bit_count;
  r.compression = info.compression;
  return r;
}

void check_written_bmp(const std::string& path, std::int32_t width,
                       std::int32_t height, std::uint32_t bit_count) {
  const ProbeResult r = probe_path(path);
  FUZZ_CHECK(r.accepted == 1);
  FUZZ_CHECK(r.width == width);
  FUZZ_CHECK(r.height == height);
  FUZZ_CHECK(r.bit_count == bit_count);
  FUZZ_CHECK(r.compression == 0);

  const std::vector<std::uint8_t> bytes = read_whole_file(path);
  FUZZ_CHECK(bytes.size() >= bmpio::kBmpHeaderSize);
  // Rows round up to whole 4-byte words: width 5 at 24 bits is 120 bits, (120 + 31) / 32 = 4
  // words, 16 bytes.
  const std::uint64_t stride =
      (static_cast<std::uint64_t>(width) * bit_count + 31) / 32 * 4;
  const std::uint64_t entries = bit_count <= 8 ? (1u << bit_count) : 0;
  const std::uint64_t image = stride * static_cast<std::uint64_t>(height);
  const std::uint64_t total = bmpio::kBmpHeaderSize + 4 * entries + image;
  FUZZ_CHECK(bytes.size() == total);
  FUZZ_CHECK(bmpio::read_u32le(bytes.data() + 2) == total);
  FUZZ_CHECK(bmpio::read_u32le(bytes.data() + 34) == image);
}

void fill_pattern(std::uint8_t* data, std::size_t size, std::uint8_t seed) {
  // The sum wraps to a byte, as in has_pattern: seed 0x50 gives 0x10.
  std::memset(data, 0xC0 + seed, size);
}

bool has_pattern(const std::uint8_t* data, std::size_t size, std::uint8_t seed) {
  // Must precede the read of data[0] and the size - 1 below, which would wrap.
  if (size == 0) return true;
  // Every byte equals the first, and the first is the pattern byte.
  return data[0] == static_cast<std::uint8_t>(0xC0 + seed) &&
         std::memcmp(data, data + 1, size - 1) == 0;
}

}  // namespace bmpfuzz

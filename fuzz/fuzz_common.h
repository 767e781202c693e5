// Shared pieces of the fuzz harnesses: invariant traps, a per-process scratch
// folder for inputs that the library must open by path, and checks of the
// files the programs write.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace bmpfuzz {

// Reports a broken invariant and aborts, so that libFuzzer (or the replay
// main) records the input that caused it.
[[noreturn]] void trap(const char* condition, const char* file, int line);

#define FUZZ_CHECK(condition)                                   \
  do {                                                          \
    if (!(condition)) ::bmpfuzz::trap(#condition, __FILE__, __LINE__); \
  } while (0)

// Inputs whose probed pixel count exceeds these bounds are skipped, so that
// one execution stays well under a millisecond: every decoder path, row tail
// and run-length case shows at these sizes, while a file of zero-size fields
// could otherwise claim millions of pixels that each execution must clear.
inline constexpr std::uint64_t kLoaderPixelLimit = 1u << 16;
inline constexpr std::uint64_t kProgramPixelLimit = 1u << 14;

// A folder of this process's own, in /dev/shm when present, removed at exit.
const std::string& work_dir();

// Writes the input bytes to work_dir()/name and returns the path.
std::string write_input(const std::uint8_t* data, std::size_t size,
                        const char* name = "input.bmp");

// Removes a file in work_dir() if it exists; true when it existed.
bool remove_file(const std::string& path);
bool file_exists(const std::string& path);

struct ProbeResult {
  int accepted = 0;
  std::int32_t height = 0;
  std::int32_t width = 0;
  std::uint32_t bit_count = 0;
  std::uint32_t compression = 0;
};

// Probes the file at path with the library's probe.
ProbeResult probe_path(const std::string& path);

// Traps unless the file at path is one that our writer produces: the probe
// accepts it with the given width, height and bit count and no compression,
// the size fields hold the true sizes and the file is exactly that long.
void check_written_bmp(const std::string& path, std::int32_t width,
                       std::int32_t height, std::uint32_t bit_count);

// Fills storage with one byte that depends on seed (different seeds differ
// in every byte), for "left untouched" and "fully written" checks.
void fill_pattern(std::uint8_t* data, std::size_t size, std::uint8_t seed);
bool has_pattern(const std::uint8_t* data, std::size_t size, std::uint8_t seed);

}  // namespace bmpfuzz

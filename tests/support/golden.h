// Golden manifests: one line per generated input with the program's status
// and a checksum, size and sentinel bytes of its output.
#pragma once
#include <map>
#include <string>

#include "bmp_builder.h"

namespace bmptest {

struct GoldenLine {
  int status = 0;           // the program's return value
  std::uint32_t crc = 0;    // CRC-32 of the output file (0 when none)
  std::uint64_t size = 0;   // its size in bytes (0 when none)
  std::string sentinel;     // first 4 pixel-data bytes in hex ("-" when none)
};

// Runs entry on every sample in a fresh folder and records the outcome of
// each, keyed by the sample's name. output_suffix is the program's suffix
// (" Palette.bmp"), used to find the output of "x.bmp" at "x<suffix>".
std::map<std::string, GoldenLine> run_golden(int (*entry)(int, char**),
                                             const std::string& output_suffix);

std::map<std::string, GoldenLine> read_manifest(const std::filesystem::path& path);
bool write_manifest(const std::filesystem::path& path,
                    const std::map<std::string, GoldenLine>& lines);

// Compares have against the manifest want, reporting each difference as
// "name: have X, want Y"; empty when they agree. With the environment variable
// BMPIO_UPDATE_GOLDEN set, rewrites the manifest from have instead.
std::string check_golden(const std::filesystem::path& manifest,
                         const std::map<std::string, GoldenLine>& have);

}  // namespace bmptest

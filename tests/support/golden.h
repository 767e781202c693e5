// Golden manifests: one line per generated input with the program's status
// and the CRC-32, size and a sentinel of its output.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "bmp_builder.h"
#include "bmpio/image.h"
#include "samples.h"

namespace bmptest {

// The part of an output file a manifest records beside its checksum, chosen
// per program so that a changed line already says where the change is. of()
// gives one token without spaces, "-" when the file is too short for it.
struct GoldenSentinel {
  const char* column;                  // its name in the manifest's header line
  std::string (*of)(const Bytes& file);
};

// The first 4 bytes of the pixel data: a spectrum starts at its corner.
extern const GoldenSentinel kFirstPixelBytes;
// Colour-table entries 0 and 1 (blue, green, red, fourth byte each, in hex,
// joined by a comma): a chart's pixels are the same for every input of its
// depth, so what differs between charts is the palette.
extern const GoldenSentinel kFirstPaletteEntries;

struct GoldenLine {
  int status = 0;           // the program's return value
  std::uint32_t crc = 0;    // CRC-32 of the output file (0 when none)
  std::uint64_t size = 0;   // its size in bytes (0 when none)
  std::string sentinel;     // the program's sentinel of it ("-" when none)
};

// Runs entry on every sample in a fresh folder and records the outcome of
// each, keyed by the sample's name. output_suffix is the program's suffix
// (" Palette.bmp"), used to find the output of "x.bmp" at "x<suffix>".
std::map<std::string, GoldenLine> run_golden(int (*entry)(int, char**),
                                             const std::string& output_suffix,
                                             const GoldenSentinel& sentinel);

std::map<std::string, GoldenLine> read_manifest(const std::filesystem::path& path);
bool write_manifest(const std::filesystem::path& path, const GoldenSentinel& sentinel,
                    const std::map<std::string, GoldenLine>& lines);

// The line of one outcome: the status and, when the run gave one, its
// output file.
GoldenLine golden_line(int status, const Bytes* output, const GoldenSentinel& sentinel);

// The same outcomes made in memory from every sample's bytes: make(bytes)
// gives the library's result, whose file size(result) sizes and
// encode(result, span) encodes; written is the program's status when it
// writes. Checks that the encoder fills exactly the file's size and refuses
// a buffer one byte short.
template <typename Make, typename Size, typename Encode>
std::map<std::string, GoldenLine> encode_golden(int written, const GoldenSentinel& sentinel,
                                                Make make, Size size, Encode encode) {
  std::map<std::string, GoldenLine> have;
  for (const auto& sample : sample_set()) {
    SCOPED_TRACE(sample.name);
    const auto r = make(sample.bytes);
    if (!r) {
      have[sample.name] = golden_line(bmpio::failure_status(r.status), nullptr, sentinel);
      continue;
    }
    const std::uint64_t bytes = size(r);
    Bytes file(bytes + 1, 0xEE);
    EXPECT_EQ(encode(r, std::span<std::uint8_t>(file)), bytes);
    EXPECT_EQ(file.back(), 0xEE) << "written past the file";
    file.pop_back();
    EXPECT_EQ(encode(r, std::span<std::uint8_t>(file.data(), file.size() - 1)), 0u)
        << "a buffer one byte short";
    have[sample.name] = golden_line(written, &file, sentinel);
  }
  return have;
}

// Compares have against the manifest, one line per differing sample as
// check_golden reports them; empty when they agree. Never rewrites it.
std::string compare_golden(const std::filesystem::path& manifest, const GoldenSentinel& sentinel,
                           const std::map<std::string, GoldenLine>& have);

// Compares have against the manifest want, one line per differing sample
// naming each field that differs, as in
//   "x.bmp: crc32 have 1a2b3c4d, want 5e6f7a8b; size have 150, want 822";
// empty when they agree. With the environment variable BMPIO_UPDATE_GOLDEN
// set, rewrites the manifest from have instead.
std::string check_golden(const std::filesystem::path& manifest, const GoldenSentinel& sentinel,
                         const std::map<std::string, GoldenLine>& have);

}  // namespace bmptest

/*
 * Records what a program does with every sample and compares it with a stored text manifest.
 * run_golden runs the program on one sample at a time in a temporary directory and turns each
 * status and output file into a GoldenLine through golden_line. check_golden then either rewrites
 * the manifest from those lines or hands them to compare_golden, which reads the manifest back and
 * reports differences both ways. The text written by write_manifest must stay readable by
 * read_manifest, which splits on white space.
 */
#include "golden.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "samples.h"

namespace bmptest {
namespace {

std::uint32_t u32_at(const Bytes& bytes, std::size_t offset) {
  // Little-endian, with no bounds check: callers make sure 4 bytes exist at offset. The top byte
  // is widened to unsigned first, as a value of 0x80 or more shifted by 24 does not fit an int.
  return static_cast<std::uint32_t>(bytes[offset]) | bytes[offset + 1] << 8 |
         bytes[offset + 2] << 16 | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

// count bytes from offset in hex, a comma after every `group` of them; "-"
// when the file ends first.
std::string hex_bytes(const Bytes& bytes, std::size_t offset, std::size_t count,
                      std::size_t group) {
  // Subtracting after the first test avoids offset + count, which could wrap.
  if (bytes.size() < offset || bytes.size() - offset < count) return "-";
  std::string out;
  char buf[3];
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0 && i % group == 0) out += ',';
    std::snprintf(buf, sizeof buf, "%02x", bytes[offset + i]);
    out += buf;
  }
  return out;
}

std::string first_pixel_bytes(const Bytes& file) {
  // The pixel data offset occupies bytes 10 to 13, so 14 bytes are needed to read it.
  if (file.size() < 14) return "-";
  return hex_bytes(file, u32_at(file, 10), 4, 4);
}

// The colour table follows the 14-byte file header and the 40-byte info header.
std::string first_palette_entries(const Bytes& file) {
  // Two entries need 8 bytes between the headers and the pixels. A 24-bit file with offset 54
  // gives "-"; a 1-bit file with offset 62 just fits.
  if (file.size() < 14 || u32_at(file, 10) < 54 + 8) return "-";
  return hex_bytes(file, 54, 8, 4);
}

std::string hex32(std::uint32_t v) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(v));
  return buf;
}

template <typename T>
void compare(std::string& out, const char* field, const T& have, const T& want) {
  if (have == want) return;
  std::ostringstream s;
  s << (out.empty() ? "" : "; ") << field << " have " << have << ", want " << want;
  out += s.str();
}

// "" when the lines agree, otherwise every differing field.
std::string differences(const GoldenSentinel& sentinel, const GoldenLine& have,
                        const GoldenLine& want) {
  std::string out;
  compare(out, "status", have.status, want.status);
  // Compared as text so that the report shows the CRC in the manifest's own hex form.
  compare(out, "crc32", hex32(have.crc), hex32(want.crc));
  compare(out, "size", have.size, want.size);
  compare(out, sentinel.column, have.sentinel, want.sentinel);
  return out;
}

}  // namespace

// The extern declarations in golden.h give these external linkage; a const at namespace scope
// would otherwise be private to this file.
const GoldenSentinel kFirstPixelBytes = {"first-pixel-bytes", first_pixel_bytes};
const GoldenSentinel kFirstPaletteEntries = {"first-palette-entries", first_palette_entries};

// A null output keeps crc and size at 0. An empty file gives the same line, since its CRC is 0 and
// both sentinels here return "-".
GoldenLine golden_line(int status, const Bytes* output, const GoldenSentinel& sentinel) {
  GoldenLine line;
  line.status = status;
  line.sentinel = "-";
  if (output != nullptr) {
    line.crc = crc32(*output);
    line.size = output->size();
    line.sentinel = sentinel.of(*output);
  }
  return line;
}

std::map<std::string, GoldenLine> run_golden(int (*entry)(int, char**),
                                             const std::string& output_suffix,
                                             const GoldenSentinel& sentinel) {
  std::map<std::string, GoldenLine> result;
  TempDir dir;
  // Samples and outputs use bare file names, so the program must run with this as its working
  // directory.
  dir.enter();
  for (const Sample& sample : sample_set()) {
    write_file(sample.name, sample.bytes);
    const int status = run_program(entry, {sample.name});
    // Cuts at the last dot: "x.bmp" becomes "x", then "x Palette.bmp" with that suffix. A name
    // without a dot is kept whole.
    const std::string stem = sample.name.substr(0, sample.name.rfind('.'));
    const std::filesystem::path out = stem + output_suffix;
    // The file's presence decides, not the status, so a program that fails but leaves output has
    // both recorded.
    if (std::filesystem::exists(out)) {
      const Bytes bytes = read_file(out);
      result[sample.name] = golden_line(status, &bytes, sentinel);
      // Removed so that a later sample cannot be credited with this output.
      std::filesystem::remove(out);
    } else {
      result[sample.name] = golden_line(status, nullptr, sentinel);
    }
    std::filesystem::remove(sample.name);
  }
  return result;
}

// A manifest that cannot be opened gives an empty map, so compare_golden reports each sample as
// not in the manifest.
std::map<std::string, GoldenLine> read_manifest(const std::filesystem::path& path) {
  std::map<std::string, GoldenLine> lines;
  std::ifstream in(path);
  std::string text;
  while (std::getline(in, text)) {
    if (text.empty() || text[0] == '#') continue;
    std::istringstream fields(text);
    std::string name, crc;
    GoldenLine g;
    // Names and sentinels must be free of spaces, and "-" keeps the last column filled. The CRC is
    // read as text because it is hex without a prefix. If a name occurs twice, the later line
    // wins.
    fields >> name >> g.status >> crc >> g.size >> g.sentinel;
    g.crc = static_cast<std::uint32_t>(std::strtoul(crc.c_str(), nullptr, 16));
    lines[name] = g;
  }
  return lines;
}

bool write_manifest(const std::filesystem::path& path, const GoldenSentinel& sentinel,
                    const std::map<std::string, GoldenLine>& lines) {
  std::ofstream out(path, std::ios::trunc);
  out << "# input status crc32 size " << sentinel.column << '\n';
  // The map iterates in name order, so rewriting unchanged results gives the same text.
  for (const auto& [name, g] : lines) {
    out << name << ' ' << g.status << ' ' << hex32(g.crc) << ' ' << g.size << ' ' << g.sentinel
        << '\n';
  }
  return static_cast<bool>(out);
}

std::string check_golden(const std::filesystem::path& manifest, const GoldenSentinel& sentinel,
                         const std::map<std::string, GoldenLine>& have) {
  // Only the variable's presence counts; even an empty value rewrites the manifest, and nothing is
  // compared on that run.
  if (std::getenv("BMPIO_UPDATE_GOLDEN") != nullptr) {
    return write_manifest(manifest, sentinel, have) ? "" : "cannot write " + manifest.string();
  }
  return compare_golden(manifest, sentinel, have);
}

std::string compare_golden(const std::filesystem::path& manifest, const GoldenSentinel& sentinel,
                           const std::map<std::string, GoldenLine>& have) {
  const auto want = read_manifest(manifest);
  std::string report;
  // This pass finds changed and new samples; the one after it finds manifest lines that no sample
  // produced. A new sample is reported with all its values.
  for (const auto& [name, g] : have) {
    auto it = want.find(name);
    if (it == want.end()) {
      std::ostringstream line;
      line << name << ": have status " << g.status << " crc32 " << hex32(g.crc) << " size "
           << g.size << ' ' << sentinel.column << ' ' << g.sentinel << ", not in the manifest\n";
      report += line.str();
      continue;
    }
    const std::string diff = differences(sentinel, g, it->second);
    if (!diff.empty()) report += name + ": " + diff + "\n";
  }
  for (const auto& [name, g] : want) {
    if (have.find(name) == have.end()) report += name + ": in the manifest, no longer generated\n";
  }
  return report;
}

}  // namespace bmptest

#include "golden.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "samples.h"

namespace bmptest {
namespace {

std::string hex_bytes(const Bytes& bytes, std::size_t offset, std::size_t count) {
  if (bytes.size() < offset + count) return "-";
  std::string out;
  char buf[3];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", bytes[offset + i]);
    out += buf;
  }
  return out;
}

std::string describe(const GoldenLine& g) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "status %d crc %08x size %llu first %s", g.status,
                static_cast<unsigned>(g.crc), static_cast<unsigned long long>(g.size),
                g.sentinel.c_str());
  return buf;
}

bool same(const GoldenLine& a, const GoldenLine& b) {
  return a.status == b.status && a.crc == b.crc && a.size == b.size && a.sentinel == b.sentinel;
}

}  // namespace

std::map<std::string, GoldenLine> run_golden(int (*entry)(int, char**),
                                             const std::string& output_suffix) {
  std::map<std::string, GoldenLine> result;
  TempDir dir;
  dir.enter();
  for (const Sample& sample : sample_set()) {
    write_file(sample.name, sample.bytes);
    GoldenLine line;
    line.status = run_program(entry, {sample.name});
    const std::string stem = sample.name.substr(0, sample.name.rfind('.'));
    const std::filesystem::path out = stem + output_suffix;
    line.sentinel = "-";
    if (std::filesystem::exists(out)) {
      const Bytes bytes = read_file(out);
      line.crc = crc32(bytes);
      line.size = bytes.size();
      const std::size_t offset =
          bytes.size() >= 14 ? (bytes[10] | bytes[11] << 8 | bytes[12] << 16 | bytes[13] << 24) : 0;
      line.sentinel = hex_bytes(bytes, offset, 4);
      std::filesystem::remove(out);
    }
    std::filesystem::remove(sample.name);
    result[sample.name] = line;
  }
  return result;
}

std::map<std::string, GoldenLine> read_manifest(const std::filesystem::path& path) {
  std::map<std::string, GoldenLine> lines;
  std::ifstream in(path);
  std::string text;
  while (std::getline(in, text)) {
    if (text.empty() || text[0] == '#') continue;
    std::istringstream fields(text);
    std::string name, crc;
    GoldenLine g;
    fields >> name >> g.status >> crc >> g.size >> g.sentinel;
    g.crc = static_cast<std::uint32_t>(std::strtoul(crc.c_str(), nullptr, 16));
    lines[name] = g;
  }
  return lines;
}

bool write_manifest(const std::filesystem::path& path,
                    const std::map<std::string, GoldenLine>& lines) {
  std::ofstream out(path, std::ios::trunc);
  out << "# input status crc32 size first-pixel-bytes\n";
  for (const auto& [name, g] : lines) {
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(g.crc));
    out << name << ' ' << g.status << ' ' << crc << ' ' << g.size << ' ' << g.sentinel << '\n';
  }
  return static_cast<bool>(out);
}

std::string check_golden(const std::filesystem::path& manifest,
                         const std::map<std::string, GoldenLine>& have) {
  if (std::getenv("BMPIO_UPDATE_GOLDEN") != nullptr) {
    return write_manifest(manifest, have) ? "" : "cannot write " + manifest.string();
  }
  const auto want = read_manifest(manifest);
  std::string report;
  for (const auto& [name, g] : have) {
    auto it = want.find(name);
    if (it == want.end()) {
      report += name + ": have " + describe(g) + ", not in the manifest\n";
    } else if (!same(g, it->second)) {
      report += name + ": have " + describe(g) + ", want " + describe(it->second) + "\n";
    }
  }
  for (const auto& [name, g] : want) {
    if (have.find(name) == have.end()) report += name + ": in the manifest, no longer generated\n";
  }
  return report;
}

}  // namespace bmptest

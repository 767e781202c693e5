// Writes the seed corpus of the fuzz harnesses into the folder named on the
// command line: one small file per accepted layout, with the widths that
// exercise each decoder's row tail, grey and colour tables, run-length
// streams using every kind of item, and a few files cut short or sized at the
// limits, and the smaller pictures of the project's sample set. Every file is
// made by the test BMP builder.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "samples.h"
#include "wide_bmp.h"

namespace {

using bmptest::Bytes;

std::filesystem::path out_dir;
int written = 0;

void put(const std::string& name, const Bytes& bytes) {
  if (!bmptest::write_file(out_dir / (name + ".bmp"), bytes)) {
    std::fprintf(stderr, "cannot write %s\n", name.c_str());
    std::exit(1);
  }
  ++written;
}

// Pixel values that use every index of a bit count, or a spread of colours.
std::vector<std::uint32_t> values(unsigned bit_count, std::int32_t width, std::int32_t height) {
  std::vector<std::uint32_t> v(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (std::size_t i = 0; i < v.size(); ++i) {
    const std::uint32_t k = static_cast<std::uint32_t>(i);
    switch (bit_count) {
      case 16: v[i] = (k * 0x0421u + k * 7) & 0xFFFF; break;
      case 24: v[i] = (k * 0x10305u) & 0xFFFFFF; break;
      case 32: v[i] = k * 0x01020305u; break;
      default: v[i] = k % (1u << bit_count); break;
    }
  }
  return v;
}

// A table whose entries are all different colours.
Bytes colour_table(unsigned entries) {
  Bytes t;
  for (unsigned i = 0; i < entries; ++i) {
    t.insert(t.end(), {static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(i * 11 + 5),
                       static_cast<std::uint8_t>(255 - i), 0});
  }
  return t;
}

Bytes cut(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 1;
  }
  out_dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(out_dir, ec);

  // Uncompressed layouts, at widths that give every decoder a row tail.
  struct Shape { unsigned bits; std::int32_t width, height; };
  const Shape shapes[] = {
      {1, 1, 1}, {1, 33, 2}, {1, 10, 3},  {2, 18, 2},  {2, 3, 3}, {4, 5, 3}, {4, 8, 2},
      {8, 5, 3}, {8, 4, 2},  {16, 3, 2},  {16, 4, 1},  {24, 4, 2}, {24, 5, 3}, {24, 3, 1},
      {32, 3, 3}, {32, 2, 1},
  };
  for (const Shape& s : shapes) {
    const std::string size = std::to_string(s.width) + "x" + std::to_string(s.height);
    const auto v = values(s.bits, s.width, s.height);
    put("grey" + std::to_string(s.bits) + "_" + size, bmptest::make_bmp(s.bits, s.width, s.height, v));
    if (s.bits <= 8) {
      put("colour" + std::to_string(s.bits) + "_" + size,
          bmptest::make_bmp(s.bits, s.width, s.height, v, colour_table(1u << s.bits)));
    }
  }

  // 8 bits with the grey ramp (pixel values copied) and with a ramp whose
  // one fourth byte is set (converted through luma).
  {
    const auto v = values(8, 7, 2);
    put("ramp8_7x2", bmptest::make_bmp(8, 7, 2, v, bmptest::grey_table(256)));
    Bytes table = bmptest::grey_table(256);
    table[4 * 8 + 3] = 1;
    put("nearramp8_7x2", bmptest::make_bmp(8, 7, 2, v, table));
  }

  // Grey pixels without a table, and colour counts around the chart depths.
  {
    std::vector<std::uint32_t> g(12);
    for (std::size_t i = 0; i < g.size(); ++i) g[i] = static_cast<std::uint32_t>(i * 20) * 0x010101u;
    put("greypixels24_4x3", bmptest::make_bmp(24, 4, 3, g));
    std::vector<std::uint32_t> many(17 * 17);
    for (std::size_t i = 0; i < many.size(); ++i) many[i] = static_cast<std::uint32_t>(i * 0x3F1D7u) & 0xFFFFFF;
    put("colours289_24_17x17", bmptest::make_bmp(24, 17, 17, many));
    std::vector<std::uint32_t> two = {0x000000, 0xFFFFFF, 0xFFFFFF, 0x000000};
    put("colours2_24_2x2", bmptest::make_bmp(24, 2, 2, two));
  }

  // Run-length streams: encoded and absolute runs (odd and even), end of
  // line, delta, end of bitmap, runs over a row's end.
  const Bytes rle8_streams[] = {
      {0x03, 0x05, 0x00, 0x00, 0x02, 0x07, 0x00, 0x01},
      {0x01, 0x09, 0x00, 0x02, 0x02, 0x01, 0x01, 0x08, 0x00, 0x01},
      {0x06, 0x04, 0x00, 0x00, 0x01, 0x09, 0x00, 0x01},
      {0x00, 0x05, 1, 2, 3, 4, 5, 0, 0x00, 0x04, 6, 7, 8, 9, 0x00, 0x00, 0x04, 0x0A, 0x00, 0x01},
      {0x04, 0x01, 0x04, 0x02, 0x04, 0x03, 0x04, 0x04},
      {0x00, 0x02, 0x03, 0x03, 0x01, 0x0B, 0x00, 0x00, 0x00, 0x01},
  };
  int k = 0;
  for (const Bytes& s : rle8_streams) {
    put("rle8_4x4_" + std::to_string(k), bmptest::make_rle_bmp(8, 4, 4, s));
    put("rle8colour_4x4_" + std::to_string(k), bmptest::make_rle_bmp(8, 4, 4, s, colour_table(256)));
    ++k;
  }
  put("rle8ramp_4x4", bmptest::make_rle_bmp(8, 4, 4, rle8_streams[3], bmptest::grey_table(256)));
  const Bytes rle4_streams[] = {
      {0x05, 0x12, 0x00, 0x00, 0x01, 0x34, 0x01, 0x56, 0x02, 0x78, 0x00, 0x01},
      {0x00, 0x03, 0x12, 0x30, 0x00, 0x05, 0x45, 0x67, 0x80, 0x00, 0x00, 0x00, 0x00, 0x01},
      {0x00, 0x09, 0x12, 0x34, 0x56, 0x78, 0x90, 0x00, 0x00, 0x02, 0x01, 0x01, 0x03, 0xAB, 0x00, 0x01},
      {0x0A, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x02, 0x5C},
  };
  k = 0;
  for (const Bytes& s : rle4_streams) {
    put("rle4_5x3_" + std::to_string(k), bmptest::make_rle_bmp(4, 5, 3, s));
    put("rle4colour_5x3_" + std::to_string(k), bmptest::make_rle_bmp(4, 5, 3, s, colour_table(16)));
    ++k;
  }

  // Files that end early: in the colour table, in the pixel data, in a run.
  {
    const Bytes full = bmptest::make_bmp(8, 5, 3, values(8, 5, 3), colour_table(256));
    put("cut8_in_table", cut(full, 54 + 512 + 2));
    put("cut8_in_pixels", cut(full, full.size() - 7));
    const Bytes full24 = bmptest::make_bmp(24, 5, 3, values(24, 5, 3));
    put("cut24_in_pixels", cut(full24, full24.size() - 10));
    const Bytes rle = bmptest::make_rle_bmp(8, 4, 4, rle8_streams[3]);
    put("cutrle8_in_absolute", cut(rle, rle.size() - 9));
  }

  // Headers that the probe accepts with sizes at the limits (size fields 0),
  // and a top-down file.
  {
    bmptest::Header h = bmptest::canonical_header(0x7FFFFFFF, 1, 1);
    h.image_size = 0;
    h.file_size = 0;
    put("wide1_max", bmptest::build_bmp(h, bmptest::grey_table(2, 255), {}));
    bmptest::Header t = bmptest::canonical_header(3, -2, 24);
    t.image_size = 0;
    t.file_size = 0;
    put("topdown24_3x2", bmptest::build_bmp(t, {}, bmptest::pack_pixels(24, 3, 2, values(24, 3, 2))));
    bmptest::Header z = bmptest::canonical_header(0, 4, 8);
    put("empty8_0x4", bmptest::build_bmp(z, bmptest::grey_table(256), {}));
  }

  // The wider family the repair reads: other header versions, bit-field
  // masks, short tables, gaps, top-down run-length streams.
  {
    auto wide = [](const char* name, bmptest::WideBmp s) {
      const unsigned entries = s.bit_count <= 8 ? 1u << s.bit_count : 1;
      put(name, bmptest::make_wide_bmp(s, 5, 3, values(s.bit_count, 5, 3), colour_table(entries)));
    };
    auto layout = [](std::uint32_t info, std::uint32_t bits, std::uint32_t compression) {
      bmptest::WideBmp s;
      s.info_size = info;
      s.bit_count = bits;
      s.compression = compression;
      return s;
    };
    wide("wide_v5_24", layout(124, 24, 0));
    wide("wide_os2v1_8", layout(12, 8, 0));
    wide("wide_os2v2_4", layout(64, 4, 0));
    bmptest::WideBmp f = layout(56, 16, 3);
    f.masks[0] = 0xF800;
    f.masks[1] = 0x07E0;
    f.masks[2] = 0x001F;
    wide("wide_bitfields565", f);
    bmptest::WideBmp a = layout(40, 32, 6);
    a.masks[0] = 0xFF0000;
    a.masks[1] = 0xFF00;
    a.masks[2] = 0xFF;
    a.masks[3] = 0xFF000000;
    wide("wide_bitfields_alpha", a);
    bmptest::WideBmp t = layout(40, 4, 2);
    t.table_entries = t.colours_used = 5;
    t.top_down = true;
    wide("wide_topdown_rle4_short", t);
    bmptest::WideBmp g = layout(108, 8, 1);
    g.gap = 6;
    g.trailing = 9;
    wide("wide_rle8_gap", g);
  }

  // The project's sample pictures, except the large ones (a long input
  // slows every execution that starts from it).
  for (const bmptest::Sample& sample : bmptest::sample_set()) {
    if (sample.bytes.size() > 20000) continue;
    const std::string stem = sample.name.substr(0, sample.name.rfind('.'));
    put("sample_" + stem, sample.bytes);
  }

  std::printf("wrote %d seed files to %s\n", written, out_dir.c_str());
  return 0;
}

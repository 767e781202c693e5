/*
 * Builds a BMP file in memory from a WideBmp description. The pixels are encoded first, because
 * the offset and size fields are worked out from the lengths of the parts; then come the info
 * header and the whole file in storage order. Overriding a size or offset field changes only the
 * number written, never the bytes around it. The cut is made last, so the fields still describe
 * the uncut file.
 */
#include "wide_bmp.h"

#include "samples.h"

namespace bmptest {
namespace {

// Low byte first; higher bits are dropped, so a 12-byte header can hold sides only up to 65535.
void put_u16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put_u32(Bytes& b, std::uint32_t v) {
  put_u16(b, v & 0xFFFF);
  put_u16(b, v >> 16);
}

}  // namespace

WideBmp wide_layout(std::uint32_t info_size, std::uint32_t bit_count, std::uint32_t compression,
                    std::uint32_t red, std::uint32_t green, std::uint32_t blue,
                    std::uint32_t alpha) {
  WideBmp layout;
  layout.info_size = info_size;
  layout.bit_count = bit_count;
  layout.compression = compression;
  layout.masks[0] = red;
  layout.masks[1] = green;
  layout.masks[2] = blue;
  layout.masks[3] = alpha;
  return layout;
}

Bytes make_wide_bmp(const WideBmp& layout, std::uint32_t width, std::uint32_t height,
                    const std::vector<std::uint32_t>& values, const Bytes& table) {
  // The rows in the order they are stored.
  std::vector<std::uint32_t> stored = values;
  if (layout.top_down) {
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        // With three rows, stored row 0 is row 2 of values, the picture's top.
        stored[std::size_t{y} * width + x] = values[std::size_t{height - 1 - y} * width + x];
      }
    }
  }
  Bytes pixels;
  if (layout.compression == 1) {
    pixels = encode_rle8(width, height, stored);
  } else if (layout.compression == 2) {
    pixels = encode_rle4(width, height, stored);
  } else {
    pixels = pack_pixels(layout.bit_count, width, height, stored);
  }

  const bool os2_v1 = layout.info_size == 12;
  const std::uint32_t entry_bytes = os2_v1 ? 3 : 4;
  // Above 8 bits the default is no table, yet a table_entries of 0 or more is followed at any
  // depth.
  const std::uint32_t full = layout.bit_count <= 8 ? 1u << layout.bit_count : 0;
  const std::uint32_t entries = layout.table_entries < 0 ? full : static_cast<std::uint32_t>(layout.table_entries);
  std::uint32_t masks_after = 0;
  // Headers of 52 bytes and more carry the masks inside, so only the 40-byte one has them
  // appended: three take 12 bytes, four take 16.
  if (layout.info_size == 40 && layout.compression == 3) masks_after = 12;
  if (layout.info_size == 40 && layout.compression == 6) masks_after = 16;
  // An 8-bit file with a 40-byte header and 40 entries has its pixels at 14 + 40 + 160 = 214.
  const std::uint32_t offset = 14 + layout.info_size + masks_after + entries * entry_bytes + layout.gap;
  const std::uint32_t file_size = offset + static_cast<std::uint32_t>(pixels.size()) + layout.trailing;
  const std::int32_t stored_height = layout.top_down ? -static_cast<std::int32_t>(height)
                                                   : static_cast<std::int32_t>(height);

  Bytes info;
  put_u32(info, layout.info_size);
  if (os2_v1) {
    put_u16(info, width);
    // The plain height: with a 12-byte header, top_down reverses the rows but leaves no sign of it
    // in the header.
    put_u16(info, height);
    put_u16(info, layout.planes);
    put_u16(info, layout.bit_count);
  } else {
    put_u32(info, width);
    put_u32(info, static_cast<std::uint32_t>(stored_height));
    put_u16(info, layout.planes);
    put_u16(info, layout.bit_count);
    put_u32(info, layout.compression);
    put_u32(info, layout.image_size < 0 ? static_cast<std::uint32_t>(pixels.size())
                                      : static_cast<std::uint32_t>(layout.image_size));
    put_u32(info, static_cast<std::uint32_t>(layout.x_pixels_per_metre));
    put_u32(info, static_cast<std::uint32_t>(layout.y_pixels_per_metre));
    put_u32(info, layout.colours_used);
    put_u32(info, layout.colours_important);
    for (const std::uint32_t m : layout.masks) put_u32(info, m);  // read only by 52 bytes and more
    // The fields above come to 56 bytes. A 40-byte header loses the masks here, a 16-byte one ends
    // after the bit count, and a 124-byte one grows.
    info.resize(layout.info_size, 0);  // an OS/2 2.x header shorter than 40 ends early
    for (std::size_t i = 56; i < info.size(); ++i) info[i] = static_cast<std::uint8_t>(i);  // colour space and the rest
  }
  Bytes out = {'B', 'M'};
  put_u32(out, layout.file_size < 0 ? file_size : static_cast<std::uint32_t>(layout.file_size));
  put_u32(out, 0);
  put_u32(out, layout.offset < 0 ? offset : static_cast<std::uint32_t>(layout.offset));
  out.insert(out.end(), info.begin(), info.end());
  for (std::uint32_t i = 0; i < masks_after / 4; ++i) put_u32(out, layout.masks[i]);
  for (std::uint32_t i = 0; i < entries; ++i) {
    for (std::uint32_t k = 0; k < entry_bytes; ++k) {
      // table is read in steps of four even when three bytes are stored, which drops each fourth
      // byte. Entries past its end become 0.
      out.push_back(4 * i + k < table.size() ? table[4 * i + k] : 0);
    }
  }
  out.insert(out.end(), layout.gap, 0xAB);
  out.insert(out.end(), pixels.begin(), pixels.end());
  out.insert(out.end(), layout.trailing, 0xCD);
  // cut must not exceed the file's length, or the unsigned subtraction wraps and resize throws.
  out.resize(out.size() - layout.cut);
  return out;
}

}  // namespace bmptest

// The codec table and the loaders that read it.

#include <cstring>

#include "bmpio/detail/bitfields.h"
#include "bmpio/detail/load.h"
#include "bmpio/dispatch.h"
#include "bmpio/tables.h"

namespace bmpio::detail {
namespace {

// A run-length decoder as a table entry: the image is cleared first, since a
// stream may pass over pixels, and how the stream ended is not needed.
template <std::size_t PixelBytes,
          RleOutcome (*Decode)(Source&, LoadWork&, std::uint8_t*, std::uint32_t, std::uint32_t)>
void cleared_then(Source& source, LoadWork& work, std::uint8_t* image, std::uint32_t height,
                  std::uint32_t width) {
  std::memset(image, 0, PixelBytes * width * std::size_t{height});
  Decode(source, work, image, height, width);
}

// One row per row of kLayouts, in the same order.
constexpr Codec kCodecs[] = {
    {1, Compression::none, expand_lookup_1bit, decode_rgb_1bit, make_grey_lookup_1bit,
     decode_grey_1bit, nullptr},
    {2, Compression::none, expand_lookup_2bit, decode_rgb_2bit, make_grey_lookup_2bit,
     decode_grey_2bit, nullptr},
    {4, Compression::none, expand_lookup_4bit, decode_rgb_4bit, make_grey_lookup_4bit,
     decode_grey_4bit, nullptr},
    {8, Compression::none, nullptr, decode_rgb_8bit, make_grey_lookup_8bit, decode_grey_8bit,
     decode_grey_8bit_ramp},
    {16, Compression::none, nullptr, decode_rgb_16bit, nullptr, decode_grey_16bit, nullptr},
    {24, Compression::none, nullptr, decode_rgb_24bit, nullptr, decode_grey_24bit, nullptr},
    {32, Compression::none, nullptr, decode_rgb_32bit, nullptr, decode_grey_32bit, nullptr},
    {8, Compression::rle8, nullptr, cleared_then<3, decode_rle8_rgb>, make_grey_lookup_8bit,
     cleared_then<1, decode_rle8_grey>, cleared_then<1, decode_rle8_grey_ramp>},
    {4, Compression::rle4, expand_lookup_4bit, cleared_then<3, decode_rle4_rgb>,
     make_grey_lookup_4bit, cleared_then<1, decode_rle4_grey>, nullptr},
    // The repair-only rows decode to colour only (the repair widens their
    // channels with it); no program loads them.
    {16, Compression::bitfields, nullptr, decode_rgb_bit_fields<2>, nullptr, nullptr, nullptr},
    {32, Compression::bitfields, nullptr, decode_rgb_bit_fields<4>, nullptr, nullptr, nullptr},
    {16, Compression::bitfields_alpha, nullptr, decode_rgb_bit_fields<2>, nullptr, nullptr, nullptr},
    {32, Compression::bitfields_alpha, nullptr, decode_rgb_bit_fields<4>, nullptr, nullptr, nullptr},
};

// Each codec decodes its row. (That every accepted row decodes into either
// image is shown by the test that walks the table: a function's address is
// not a constant that every build can compare here.)
constexpr bool codecs_match_layouts() {
  if (sizeof kCodecs / sizeof kCodecs[0] != kLayoutCount) return false;
  for (std::size_t i = 0; i < kLayoutCount; ++i) {
    if (kCodecs[i].bit_count != kLayouts[i].bit_count || kCodecs[i].kind != kLayouts[i].kind) {
      return false;
    }
  }
  return true;
}
static_assert(codecs_match_layouts(), "one codec per layout, in kLayouts order");

}  // namespace

const Layout& layout_of(const BmpHeaderInfo& info) {
  return kLayouts[*find_layout(info.bit_count, info.compression)];
}

const Codec& codec_of(const BmpHeaderInfo& info) {
  return kCodecs[*find_layout(info.bit_count, info.compression)];
}

void read_colour_table(Source& source, LoadWork& work, const BmpHeaderInfo& info) {
  const Layout& layout = layout_of(info);
  if (layout.extra_bytes != 0) read_source(source, work.extra, layout.extra_bytes);
  if (layout.table_bytes != 0) read_source(source, work.lookup, layout.table_bytes);
}

void decode_colour(Source& source, LoadWork& work, const BmpHeaderInfo& info, std::uint8_t* rgb) {
  const Codec& codec = codec_of(info);
  if (codec.prepare_colour != nullptr) codec.prepare_colour(work.lookup);
  codec.colour(source, work, rgb, static_cast<std::uint32_t>(info.height),
               static_cast<std::uint32_t>(info.width));
}

void decode_grey(Source& source, LoadWork& work, const BmpHeaderInfo& info, std::uint8_t* grey) {
  const Codec& codec = codec_of(info);
  const auto h = static_cast<std::uint32_t>(info.height);
  const auto w = static_cast<std::uint32_t>(info.width);
  // Only the exact GreyRamp, fourth bytes included, lets pixel values through
  // unchanged; any other table is converted to grey bytes entry by entry.
  if (codec.grey_ramp != nullptr && std::memcmp(work.lookup, GreyRamp, kLookupBytes) == 0) {
    codec.grey_ramp(source, work, grey, h, w);
    return;
  }
  if (codec.prepare_grey != nullptr) codec.prepare_grey(work.lookup);
  codec.grey(source, work, grey, h, w);
}

int decode_judged(Source& source, LoadWork& work, const BmpHeaderInfo& info,
                  std::uint8_t* grey, std::uint8_t* rgb) {
  if (layout_of(info).table_entries != 0) {
    if (is_grey_colour_table(work.lookup, info.bit_count)) {
      decode_grey(source, work, info, grey);
      return 1;
    }
    decode_colour(source, work, info, rgb);
    return 3;
  }
  decode_colour(source, work, info, rgb);
  const auto h = static_cast<std::uint32_t>(info.height);
  const auto w = static_cast<std::uint32_t>(info.width);
  if (!is_grey_rgb_image(rgb, h, w)) return 3;
  extract_channel(rgb, grey, 0, static_cast<std::size_t>(h) * w);
  return 1;
}

}  // namespace bmpio::detail

// The loaders behind every public load: an accepted header's pixel data, read
// once from a source standing right after the 54-byte header, into the
// caller's image. Each layout is one row of the codec table, parallel to
// kLayouts: the lookup preparation and the decoders for both images.
#pragma once
#include <cstdint>

#include "bmpio/detail/decode.h"
#include "bmpio/image.h"
#include "bmpio/probe.h"

namespace bmpio::detail {

using PrepareLookup = void (*)(std::uint8_t* lookup);
using Decoder = void (*)(Source& source, LoadWork& work, std::uint8_t* image,
                         std::uint32_t height, std::uint32_t width);

struct Codec {
  std::uint32_t bit_count;  // the kLayouts row it decodes
  Compression kind;
  PrepareLookup prepare_colour;  // null: the table is used as read, or there is none
  Decoder colour;
  PrepareLookup prepare_grey;    // null: no table
  Decoder grey;
  Decoder grey_ramp;  // for a table that is exactly the GreyRamp; null: none applies
};

// The row of kLayouts of an accepted header, and its codec.
const Layout& layout_of(const BmpHeaderInfo& info);
const Codec& codec_of(const BmpHeaderInfo& info);

// Reads what the header's row stores between the header and the pixel data,
// as stored: its extra header bytes (if any) into work.extra, then its colour
// table (if any) into work.lookup.
void read_colour_table(Source& source, LoadWork& work, const BmpHeaderInfo& info);

// Decode the pixel data after a read_colour_table, preparing the lookup
// first. Every byte of the image is written: bytes missing from the source
// read as 0, and for the run-length layouts the image is cleared before
// decoding, so pixels that a stream passes over are 0. info must be accepted,
// with both sides positive.
void decode_colour(Source& source, LoadWork& work, const BmpHeaderInfo& info, std::uint8_t* rgb);
void decode_grey(Source& source, LoadWork& work, const BmpHeaderInfo& info, std::uint8_t* grey);

// The opening of the loads that take the caller's own probe (load_rgb_image
// and the others): path opened once and probed into input, true when the
// header is accepted and gives exactly height and width (both not negative).
bool open_with_sides(const char* path, std::int32_t height, std::int32_t width, Input* input);

// The spectrum program's load: a paletted file is grey exactly when its
// colour table is, and is decoded once, straight into that image; any other
// is decoded as colour and is grey when every pixel is, its blue bytes then
// copied into grey (the colour image keeps the decoded pixels). Returns 1
// (grey) or 3 (colour).
int decode_judged(Source& source, LoadWork& work, const BmpHeaderInfo& info,
                  std::uint8_t* grey, std::uint8_t* rgb);

}  // namespace bmpio::detail

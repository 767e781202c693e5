#include "swatchgrid/census.h"

#include <atomic>
#include <bit>
#include <cstring>

#include "bmpio/io.h"
#include "bmpio/layouts.h"
#include "bmpio/threads.h"

namespace swatchgrid {

namespace {

// More colours than an indexed chart can list: the census may stop.
constexpr std::uint32_t kTooMany = 257;

// Records one pixel: its colour key (first byte most significant) selects bit
// key mod 8 of byte key div 8. Returns 1 when the colour is new. A census
// meets at most 260 new colours, so the branch is almost never taken and the
// bitmap is only read in the steady state: no chain of read-modify-writes
// through one byte when neighbouring pixels share a colour.
inline std::uint32_t record(std::uint8_t* bitmap, std::uint32_t key) {
  std::uint8_t& byte = bitmap[key >> 3];
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << (key & 7));
  if ((byte & bit) != 0) return 0;
  byte = static_cast<std::uint8_t>(byte | bit);
  return 1;
}

// The bytes of w in the opposite order.
inline std::uint32_t byte_swapped(std::uint32_t w) {
#if defined(__GNUC__)
  return __builtin_bswap32(w);
#else
  return (w << 24) | ((w & 0xFF00u) << 8) | ((w >> 8) & 0xFF00u) | (w >> 24);
#endif
}

// The colour key of the pixel whose bytes are the low three of the
// little-endian word w, and of the pixel in its high three bytes.
inline std::uint32_t key_of_low(std::uint32_t w) { return byte_swapped(w) >> 8; }
inline std::uint32_t key_of_high(std::uint32_t w) { return byte_swapped(w) & 0xFFFFFFu; }

inline std::uint32_t key_of(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
}

// Bit `key` of the census moved to bit 0: byte key div 8, bit key mod 8, is
// bit key mod 32 of the little-endian word key div 32. Higher bits are junk.
inline std::uint32_t seen(const std::uint8_t* bitmap, std::uint32_t key) {
  return bmpio::read_u32le(bitmap + 4 * (key >> 5)) >> (key & 31);
}

// The census of a view's pixels one at a time, the stop test after every
// fourth pixel as in the packed walk: key_of_pixel gives a pixel's key.
// Rows [first_row, end_row) only, from a count of `count`.
template <typename KeyOf>
std::uint32_t census_of_view(std::uint8_t* bitmap, const bmpio::PixelView& view,
                             KeyOf key_of_pixel, std::uint32_t first_row = 0,
                             std::uint32_t end_row = UINT32_MAX, std::uint32_t count = 0) {
  if (end_row > view.height) end_row = view.height;
  std::uint32_t in_group = 0;
  for (std::uint32_t r = first_row; r < end_row; ++r) {
    const std::uint8_t* p = view.row(r);
    for (std::uint32_t c = 0; c < view.width; ++c, p += view.pixel_stride) {
      count += record(bitmap, key_of_pixel(p));
      if (++in_group == 4) {
        in_group = 0;
        if (count >= kTooMany) return count;
      }
    }
  }
  return count;
}

// The class of a complete census of n colours, with the exact palette
// written for the classes 1, 4 and 8.
std::uint32_t class_of_census(const ColourCensus& census, std::uint32_t n, std::uint8_t* palette,
                              std::uint32_t* colours) {
  if (colours != nullptr) *colours = n;
  if (n > 256) return 24;  // the quantiser fills the whole palette
  // Only the entries the class's chart stores are cleared, so entries past
  // the image's colours are black.
  std::uint32_t bits = 1;
  if (n > 16) {
    bits = 8;
  } else if (n > 2) {
    bits = 4;
  }
  std::memset(palette, 0, bmpio::table_bytes(bmpio::table_entries_of(bits)));
  build_exact_palette(census, n, palette);
  return bits;
}

}  // namespace

namespace {

// The census of pixels [first, end) of rgb (first a multiple of four) into a
// bitmap that only this thread writes, adding to count; stops once count
// reaches kTooMany. Returns count.
std::uint32_t census_alone(std::uint8_t* bitmap, const std::uint8_t* rgb, std::uint64_t first,
                           std::uint64_t end, std::uint32_t count) {
  const std::uint64_t groups = (end - first) / 4;
  const std::uint8_t* p = rgb + 3 * first;
  // The stop test runs once per group of four pixels, so an image of many
  // colours ends the walk with a count from 257 to 260. A group whose four
  // colours are all known already (nearly every group, as an image has at
  // most 260 new ones) is settled by one test and leaves the count as it is;
  // the others are recorded pixel by pixel. The group's 12 bytes are read as
  // words at 0, 3, 6 and 8, none past the group.
  for (std::uint64_t g = 0; g < groups; ++g, p += 12) {
    const std::uint32_t k0 = key_of_low(bmpio::read_u32le(p));
    const std::uint32_t k1 = key_of_low(bmpio::read_u32le(p + 3));
    const std::uint32_t k2 = key_of_low(bmpio::read_u32le(p + 6));
    const std::uint32_t k3 = key_of_high(bmpio::read_u32le(p + 8));
    if ((seen(bitmap, k0) & seen(bitmap, k1) & seen(bitmap, k2) & seen(bitmap, k3) & 1u) != 0) {
      continue;
    }
    count += record(bitmap, k0);
    count += record(bitmap, k1);
    count += record(bitmap, k2);
    count += record(bitmap, k3);
    if (count >= kTooMany) return count;
  }
  // The last 0 to 3 pixels, without a stop test.
  for (std::uint64_t i = first + groups * 4; i < end; ++i, p += 3) {
    count += record(bitmap, key_of(p));
  }
  return count;
}

// The same on several threads at once, one bitmap for all: each bit is set
// with an atomic OR, and the thread that finds it clear counts the colour, so
// the counts add up to the number of distinct colours seen. The bitmap's
// final state does not depend on which thread set which bit.
struct SharedCensus {
  std::uint8_t* bitmap;
  const std::uint8_t* rgb;
  std::atomic<std::uint32_t> count{0};
  std::atomic<bool> stop{false};
};

// Relaxed atomic access to one byte of the bitmap (the compilers' builtins,
// which every standard library supports, unlike std::atomic_ref).
inline std::uint8_t load_byte(const std::uint8_t* byte) {
  return __atomic_load_n(byte, __ATOMIC_RELAXED);
}
inline std::uint8_t fetch_or_byte(std::uint8_t* byte, std::uint8_t bits) {
  return __atomic_fetch_or(byte, bits, __ATOMIC_RELAXED);
}

inline bool seen_shared(const std::uint8_t* bitmap, std::uint32_t key) {
  return ((load_byte(bitmap + (key >> 3)) >> (key & 7)) & 1u) != 0;
}

inline std::uint32_t record_shared(std::uint8_t* bitmap, std::uint32_t key) {
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << (key & 7));
  std::uint8_t* byte = bitmap + (key >> 3);
  if ((load_byte(byte) & bit) != 0) return 0;
  return (fetch_or_byte(byte, bit) & bit) == 0 ? 1 : 0;
}

void census_shared(SharedCensus& c, std::uint64_t first, std::uint64_t end) {
  const std::uint64_t groups = (end - first) / 4;
  const std::uint8_t* p = c.rgb + 3 * first;
  std::uint8_t* const bitmap = c.bitmap;
  for (std::uint64_t g = 0; g < groups; ++g, p += 12) {
    // Another thread may have seen enough colours already.
    if ((g & 4095) == 0 && c.stop.load(std::memory_order_relaxed)) return;
    const std::uint32_t k0 = key_of_low(bmpio::read_u32le(p));
    const std::uint32_t k1 = key_of_low(bmpio::read_u32le(p + 3));
    const std::uint32_t k2 = key_of_low(bmpio::read_u32le(p + 6));
    const std::uint32_t k3 = key_of_high(bmpio::read_u32le(p + 8));
    if (seen_shared(bitmap, k0) && seen_shared(bitmap, k1) && seen_shared(bitmap, k2) &&
        seen_shared(bitmap, k3)) {
      continue;
    }
    const std::uint32_t added = record_shared(bitmap, k0) + record_shared(bitmap, k1) +
                                record_shared(bitmap, k2) + record_shared(bitmap, k3);
    if (added != 0 &&
        c.count.fetch_add(added, std::memory_order_relaxed) + added >= kTooMany) {
      c.stop.store(true, std::memory_order_relaxed);
      return;
    }
  }
  std::uint32_t added = 0;
  for (std::uint64_t i = first + groups * 4; i < end; ++i, p += 3) {
    added += record_shared(bitmap, key_of(p));
  }
  if (added != 0) c.count.fetch_add(added, std::memory_order_relaxed);
}

// Pixels the census takes alone before it shares the rest among threads (a
// picture of many colours usually shows 257 of them long before), and the
// pixels of each shared part; both multiples of four.
constexpr std::uint64_t kCensusHead = std::uint64_t{1} << 16;
constexpr std::uint64_t kCensusPart = std::uint64_t{1} << 18;


// The census of a view on several threads: its first rows alone, as on one
// thread, then runs of rows shared among the threads as census_shared shares
// the packed pixels. Up to 256 colours the count and the bitmap are those of
// one thread.
template <typename KeyOf>
std::uint32_t census_of_view_shared(std::uint8_t* bitmap, const bmpio::PixelView& view,
                                    KeyOf key_of_pixel, const bmpio::Threads& threads) {
  const std::uint64_t pixels = std::uint64_t{view.width} * view.height;
  const unsigned usable = bmpio::usable_threads(threads);
  if (usable <= 1 || pixels <= kCensusHead + kCensusPart) {
    return census_of_view(bitmap, view, key_of_pixel);
  }
  const auto rows_of = [&](std::uint64_t samples) {
    const std::uint64_t rows = samples / view.width;
    return static_cast<std::uint32_t>(rows == 0 ? 1 : rows);
  };
  const std::uint32_t head_rows = rows_of(kCensusHead);
  const std::uint32_t head = census_of_view(bitmap, view, key_of_pixel, 0, head_rows);
  if (head >= kTooMany || head_rows >= view.height) return head;
  std::atomic<std::uint32_t> count{head};
  std::atomic<bool> stop{false};
  const std::uint32_t rows_per_part = rows_of(kCensusPart);
  const std::uint32_t rest = view.height - head_rows;
  auto part = [&](std::size_t k, unsigned) {
    const std::uint32_t first = head_rows + static_cast<std::uint32_t>(k) * rows_per_part;
    const std::uint32_t end =
        rows_per_part < view.height - first ? first + rows_per_part : view.height;
    for (std::uint32_t r = first; r < end; ++r) {
      if (stop.load(std::memory_order_relaxed)) return;
      std::uint32_t added = 0;
      const std::uint8_t* p = view.row(r);
      for (std::uint32_t c = 0; c < view.width; ++c, p += view.pixel_stride) {
        added += record_shared(bitmap, key_of_pixel(p));
      }
      if (added != 0 &&
          count.fetch_add(added, std::memory_order_relaxed) + added >= kTooMany) {
        stop.store(true, std::memory_order_relaxed);
        return;
      }
    }
  };
  bmpio::run_parts(threads, usable, (rest + rows_per_part - 1) / rows_per_part, part);
  return count.load(std::memory_order_relaxed);
}

}  // namespace

std::uint32_t take_colour_census(ColourCensus& census, const std::uint8_t* rgb,
                                 std::uint32_t height, std::uint32_t width,
                                 const bmpio::Threads& threads) {
  std::uint8_t* const bitmap = census.bitmap;
  std::memset(bitmap, 0, sizeof census.bitmap);
  const std::uint64_t pixels = static_cast<std::uint64_t>(height) * width;
  const unsigned usable = bmpio::usable_threads(threads);
  if (usable <= 1 || pixels <= kCensusHead + kCensusPart) {
    return census_alone(bitmap, rgb, 0, pixels, 0);
  }
  const std::uint32_t head = census_alone(bitmap, rgb, 0, kCensusHead, 0);
  if (head >= kTooMany) return head;
  SharedCensus shared{bitmap, rgb};
  shared.count.store(head, std::memory_order_relaxed);
  const std::uint64_t rest = pixels - kCensusHead;
  auto part = [&](std::size_t k, unsigned) {
    const std::uint64_t first = kCensusHead + k * kCensusPart;
    const std::uint64_t end = first + kCensusPart < pixels ? first + kCensusPart : pixels;
    census_shared(shared, first, end);
  };
  bmpio::run_parts(threads, usable, (rest + kCensusPart - 1) / kCensusPart, part);
  return shared.count.load(std::memory_order_relaxed);
}

void build_exact_palette(const ColourCensus& census, std::uint32_t n, std::uint8_t* palette) {
  // A complete census of at most 256 colours; never more entries than fit.
  if (n > 256) n = 256;
  std::uint8_t* entry = palette;
  std::uint32_t written = 0;
  constexpr std::uint32_t kWords = sizeof census.bitmap / 4;
  for (std::uint32_t w = 0; w < kWords && written < n; ++w) {
    // Byte m of the word holds keys 8m to 8m + 7, least significant bit
    // first, so the little-endian value's bit i is key 32w + i and the set
    // bits come out in ascending key order.
    std::uint32_t bits = bmpio::read_u32le(census.bitmap + 4 * w);
    while (bits != 0 && written < n) {
      const std::uint32_t key = 32 * w + static_cast<std::uint32_t>(std::countr_zero(bits));
      bits &= bits - 1;
      entry[0] = static_cast<std::uint8_t>(key >> 16);
      entry[1] = static_cast<std::uint8_t>(key >> 8);
      entry[2] = static_cast<std::uint8_t>(key);
      entry[3] = 0;
      entry += 4;
      ++written;
    }
  }
}

std::uint32_t take_colour_census(ColourCensus& census, const bmpio::PixelView& view,
                                 const bmpio::Threads& threads) {
  std::uint8_t* const bitmap = census.bitmap;
  switch (view.order) {
    case bmpio::PixelOrder::bgr:
      if (bmpio::is_packed(view) && view.row_stride >= 0) {
        return take_colour_census(census, view.pixels, view.height, view.width, threads);
      }
      std::memset(bitmap, 0, sizeof census.bitmap);
      return census_of_view_shared(bitmap, view, key_of, threads);
    case bmpio::PixelOrder::rgb:
      std::memset(bitmap, 0, sizeof census.bitmap);
      return census_of_view_shared(
          bitmap, view,
          [](const std::uint8_t* p) {
            return (static_cast<std::uint32_t>(p[2]) << 16) |
                   (static_cast<std::uint32_t>(p[1]) << 8) | p[0];
          },
          threads);
    case bmpio::PixelOrder::grey:
      break;
  }
  std::memset(bitmap, 0, sizeof census.bitmap);
  return census_of_view_shared(
      bitmap, view, [](const std::uint8_t* p) { return p[0] * 0x010101u; }, threads);
}

std::uint32_t classify_palette(ColourCensus& census, const std::uint8_t* rgb,
                               std::uint32_t height, std::uint32_t width, std::uint8_t* palette,
                               std::uint32_t* colours, const bmpio::Threads& threads) {
  return class_of_census(census, take_colour_census(census, rgb, height, width, threads), palette,
                         colours);
}

std::uint32_t classify_palette(ColourCensus& census, const bmpio::PixelView& view,
                               std::uint8_t* palette, std::uint32_t* colours,
                               const bmpio::Threads& threads) {
  return class_of_census(census, take_colour_census(census, view, threads), palette, colours);
}

}  // namespace swatchgrid

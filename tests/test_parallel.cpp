// The spectrum and palette calls on several threads: every thread count gives
// the bytes of one thread, with threads of the call's own and with a pool
// reused across calls and shared by callers at once; the pool itself.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bmpio/image.h"
#include "bmpio/memory.h"
#include "bmpio/pixel_view.h"
#include "bmpio/threads.h"
#include "specplot/pipeline.h"
#include "swatchgrid/palette.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A picture owned as an Image, pixels filled by fill(x, y, channel).
template <typename Fill>
bmpio::Image make_image(std::uint32_t width, std::uint32_t height, bmpio::PixelFormat format,
                        Fill fill) {
  bmpio::Image image;
  image.width = width;
  image.height = height;
  image.format = format;
  const std::size_t channels = image.channels();
  image.storage = bmpio::request_block<std::uint8_t>(channels * width * height);
  image.pixels = image.storage.get();
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      for (std::size_t c = 0; c < channels; ++c) {
        image.pixels[(std::size_t{y} * width + x) * channels + c] =
            fill(x, y, static_cast<int>(c));
      }
    }
  }
  return image;
}

// Smooth shapes and some noise, as a photograph has: more than 256 colours.
std::uint8_t photo(std::uint32_t x, std::uint32_t y, int c) {
  const std::uint32_t h = (x * 2654435761u) ^ (y * 40503u) ^ (static_cast<std::uint32_t>(c) << 28);
  return static_cast<std::uint8_t>((x * (c + 1) + y * (3 - c)) / 5 + (h >> 29));
}

struct Picture {
  std::string name;
  bmpio::Image image;
};

std::vector<Picture> pictures() {
  using bmpio::PixelFormat;
  std::vector<Picture> p;
  // Odd sizes, centred in canvases of 1024 x 512, and a power-of-two one.
  p.push_back({"grey 701 x 333", make_image(701, 333, PixelFormat::grey, photo)});
  p.push_back({"colour 517 x 259", make_image(517, 259, PixelFormat::bgr, photo)});
  p.push_back({"grey 512 x 512", make_image(512, 512, PixelFormat::grey, photo)});
  p.push_back({"colour 256 x 1024", make_image(256, 1024, PixelFormat::bgr, photo)});
  // 200 colours over 490,000 pixels: the census reads every pixel.
  p.push_back({"colour 700 x 700 of 200 colours",
               make_image(700, 700, PixelFormat::bgr, [](std::uint32_t x, std::uint32_t y, int c) {
                 const std::uint32_t k = (x / 7 + 13 * (y / 5)) % 200;
                 return static_cast<std::uint8_t>(k * (c + 3));
               })});
  // 256 colours, and a 257th in the very last pixel.
  p.push_back({"colour 640 x 600, 257th colour last",
               make_image(640, 600, PixelFormat::bgr, [](std::uint32_t x, std::uint32_t y, int c) {
                 if (x == 639 && y == 599) return static_cast<std::uint8_t>(c == 0 ? 1 : 0);
                 return static_cast<std::uint8_t>(c == 1 ? (x + y) % 256 : 7);
               })});
  return p;
}

Bytes bytes_of(const bmpio::Image& image) {
  return Bytes(image.pixels, image.pixels + image.channels() * image.width * image.height);
}

// The bytes of a spectrum or of a palette with its class and count.
Bytes bytes_of(const bmpio::ImageResult& r) {
  EXPECT_TRUE(r);
  return r ? bytes_of(r.image) : Bytes();
}

Bytes bytes_of(const swatchgrid::PaletteResult& r) {
  EXPECT_TRUE(r);
  Bytes out(r.palette.entries, r.palette.entries + sizeof r.palette.entries);
  for (const std::uint32_t v : {r.palette.palette_class, r.palette.count}) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  return out;
}

Bytes spectrum_bytes(const bmpio::Image& image, const bmpio::Threads& threads) {
  return bytes_of(specplot::spectrum_of(image, threads));
}

Bytes palette_bytes(const bmpio::Image& image, const bmpio::Threads& threads) {
  return bytes_of(swatchgrid::palette_of(image, threads));
}

using Compute = Bytes (*)(const bmpio::Image&, const bmpio::Threads&);

// Every count from 1 to 9, without a pool and from one pool reused by every
// call, against the call on one thread.
void expect_every_count_same(Compute compute, const char* what) {
  const bmpio::ThreadPoolHandle pool = bmpio::make_thread_pool(8);
  ASSERT_NE(pool, nullptr);
  for (const Picture& p : pictures()) {
    const Bytes want = compute(p.image, bmpio::Threads{});
    ASSERT_FALSE(want.empty());
    for (unsigned count = 1; count <= 9; ++count) {
      EXPECT_EQ(compute(p.image, bmpio::Threads{count, nullptr}), want)
          << what << " of " << p.name << ", " << count << " threads";
      EXPECT_EQ(compute(p.image, bmpio::Threads{count, pool.get()}), want)
          << what << " of " << p.name << ", " << count << " threads from the pool";
    }
  }
}

TEST(ParallelSpectrum, EveryThreadCountGivesTheBytesOfOne) {
  expect_every_count_same(spectrum_bytes, "spectrum");
}

TEST(ParallelPalette, EveryThreadCountGivesTheBytesOfOne) {
  expect_every_count_same(palette_bytes, "palette");
}

// The colour pictures as a caller's RGB buffer holds them: top row first,
// red first, rows padded to a pitch of their own. Its view, reversed into the
// library's row order, must give on every thread count the bytes the Image
// gives on one: the view's census and padding share their work too.
TEST(ParallelView, EveryThreadCountGivesTheBytesOfTheImageOnOne) {
  const bmpio::ThreadPoolHandle pool = bmpio::make_thread_pool(8);
  ASSERT_NE(pool, nullptr);
  for (const Picture& p : pictures()) {
    const bmpio::Image& image = p.image;
    if (image.format != bmpio::PixelFormat::bgr) continue;
    const std::size_t pitch = 3 * std::size_t{image.width} + 5;
    Bytes top_first(pitch * image.height, 0xAB);
    for (std::uint32_t y = 0; y < image.height; ++y) {
      const std::uint8_t* from = image.pixels + 3 * std::size_t{image.width} * y;
      std::uint8_t* to = top_first.data() + pitch * (image.height - 1 - y);
      for (std::uint32_t x = 0; x < image.width; ++x) {
        for (int c = 0; c < 3; ++c) to[3 * x + c] = from[3 * x + 2 - c];
      }
    }
    const bmpio::PixelView view = bmpio::rows_reversed(
        {top_first.data(), image.width, image.height, static_cast<std::ptrdiff_t>(pitch), 3,
         bmpio::PixelOrder::rgb});
    const Bytes want_spectrum = spectrum_bytes(image, bmpio::Threads{});
    const Bytes want_palette = palette_bytes(image, bmpio::Threads{});
    ASSERT_FALSE(want_spectrum.empty());
    for (unsigned count = 1; count <= 9; ++count) {
      for (bmpio::ThreadPool* from : {static_cast<bmpio::ThreadPool*>(nullptr), pool.get()}) {
        const bmpio::Threads threads{count, from};
        EXPECT_EQ(bytes_of(specplot::spectrum_of(view, threads)), want_spectrum)
            << "spectrum of the view of " << p.name << ", " << count << " threads"
            << (from != nullptr ? " from the pool" : "");
        EXPECT_EQ(bytes_of(swatchgrid::palette_of(view, threads)), want_palette)
            << "palette of the view of " << p.name << ", " << count << " threads"
            << (from != nullptr ? " from the pool" : "");
      }
    }
  }
}

// Callers on four threads at once share one pool of three threads: each
// call still gives its bytes.
TEST(ThreadPool, ServesSeveralCallersAtOnce) {
  const bmpio::ThreadPoolHandle pool = bmpio::make_thread_pool(3);
  ASSERT_NE(pool, nullptr);
  const std::vector<Picture> p = pictures();
  const Bytes spectrum = spectrum_bytes(p[1].image, bmpio::Threads{});
  const Bytes palette = palette_bytes(p[0].image, bmpio::Threads{});
  std::atomic<int> wrong{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        const bmpio::Threads threads{static_cast<unsigned>(2 + t), pool.get()};
        if (spectrum_bytes(p[1].image, threads) != spectrum) ++wrong;
        if (palette_bytes(p[0].image, threads) != palette) ++wrong;
      }
    });
  }
  for (std::thread& c : callers) c.join();
  EXPECT_EQ(wrong.load(), 0);
}

// Every part runs once, on a slot below the limit, and never two parts of
// one slot at once.
TEST(ThreadPool, RunsEveryPartOnceOnItsSlots) {
  const bmpio::ThreadPoolHandle pool = bmpio::make_thread_pool(6);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(bmpio::thread_pool_size(pool.get()), 6u);
  for (const std::size_t parts : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{1000}}) {
    for (const unsigned slots : {1u, 3u, 16u}) {
      for (bmpio::ThreadPool* p : {static_cast<bmpio::ThreadPool*>(nullptr), pool.get()}) {
        std::vector<std::atomic<int>> runs(parts);
        std::atomic<int> busy[16] = {};
        std::atomic<int> bad{0};
        auto part = [&](std::size_t k, unsigned slot) {
          if (slot >= slots || busy[slot].fetch_add(1) != 0) ++bad;
          ++runs[k];
          --busy[slot];
        };
        bmpio::run_parts(bmpio::Threads{5, p}, slots, parts, part);
        EXPECT_EQ(bad.load(), 0) << parts << " parts, " << slots << " slots";
        for (std::size_t k = 0; k < parts; ++k) ASSERT_EQ(runs[k].load(), 1) << "part " << k;
      }
    }
  }
}

TEST(ThreadPool, SizesAndEmptyPools) {
  EXPECT_EQ(bmpio::create_thread_pool(0), nullptr);
  bmpio::ThreadPool* pool = bmpio::create_thread_pool(2);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(bmpio::usable_threads(bmpio::Threads{9, pool}), 3u);
  EXPECT_EQ(bmpio::usable_threads(bmpio::Threads{2, pool}), 2u);
  EXPECT_EQ(bmpio::usable_threads(bmpio::Threads{0, nullptr}), 1u);
  bmpio::destroy_thread_pool(pool);
  EXPECT_EQ(pool, nullptr);
  bmpio::destroy_thread_pool(pool);  // an empty holder is left alone
  EXPECT_GE(bmpio::hardware_threads(), 1u);
}

// The calling thread runs parts too: a caller with a 64 KiB stack gets the
// same bytes on four threads.
struct SmallStackJob {
  const bmpio::Image* grey;
  const bmpio::Image* colour;
  bool same = false;
};

void* small_stack_calls(void* arg) {
  auto* job = static_cast<SmallStackJob*>(arg);
  const bmpio::Threads four{4, nullptr};
  job->same = spectrum_bytes(*job->grey, four) == spectrum_bytes(*job->grey, {}) &&
              palette_bytes(*job->colour, four) == palette_bytes(*job->colour, {});
  return nullptr;
}

TEST(ParallelCalls, RunOnASmallStack) {
  const std::vector<Picture> p = pictures();
  SmallStackJob job{&p[0].image, &p[1].image};
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 64 * 1024), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, small_stack_calls, &job), 0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attr);
  EXPECT_TRUE(job.same);
}

}  // namespace

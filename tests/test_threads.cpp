// The loaders from several threads at once: each load has its own lookup
// table and read buffer, so concurrent loads of different files give exactly
// the bytes of a load made alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "bmp_builder.h"
#include "bmpio/colour_load.h"
#include "bmpio/dispatch.h"
#include "bmpio/grey_load.h"
#include "bmpio/probe.h"
#include "samples.h"

namespace {

using bmptest::Bytes;

struct Input {
  std::string name;
  std::string path;
  std::int32_t height = 0, width = 0;
  std::uint32_t bit_count = 0;
  int probe = 0;
  // What a load made alone gives.
  int rgb_result = 0, grey_result = 0, image_result = 0;
  Bytes rgb, grey, image_grey, image_rgb;
};

std::size_t pixels(const Input& in) {
  return static_cast<std::size_t>(in.width) * static_cast<std::size_t>(in.height);
}

enum class Operation { kRgb, kGrey, kImage, kProbe };
constexpr int kOperations = 4;

// Runs one operation on in, and returns whether it gave what the load made
// alone gave, every byte included.
bool agrees(const Input& in, Operation op) {
  const char* path = in.path.c_str();
  switch (op) {
    case Operation::kRgb: {
      Bytes rgb(3 * pixels(in), 0xCD);
      return bmpio::load_rgb_image(rgb.data(), path, in.height, in.width) == in.rgb_result &&
             rgb == in.rgb;
    }
    case Operation::kGrey: {
      Bytes grey(pixels(in), 0xCD);
      return bmpio::load_grey_image(grey.data(), path, in.height, in.width) == in.grey_result &&
             grey == in.grey;
    }
    case Operation::kImage: {
      Bytes grey(pixels(in), 0xCD), rgb(3 * pixels(in), 0xCD);
      return bmpio::load_image(grey.data(), rgb.data(), path, in.height, in.width,
                               in.bit_count) == in.image_result &&
             grey == in.image_grey && rgb == in.image_rgb;
    }
    case Operation::kProbe: {
      std::int32_t h = -1, w = -1;
      std::uint32_t bits = 0;
      return bmpio::probe_bmp_file(path, &h, &w, &bits) == in.probe && h == in.height &&
             w == in.width && bits == in.bit_count;
    }
  }
  return false;
}

TEST(ConcurrentLoads, EightThreadsGiveTheBytesOfSingleThreadLoads) {
  bmptest::TempDir dir;
  std::vector<Input> inputs;
  for (const bmptest::Sample& s : bmptest::sample_set()) {
    Input in;
    in.name = s.name;
    in.path = (dir / s.name).string();
    ASSERT_TRUE(bmptest::write_file(in.path, s.bytes));
    in.probe = bmpio::probe_bmp_file(in.path.c_str(), &in.height, &in.width, &in.bit_count);
    if (in.probe != 1 || in.height < 0 || pixels(in) > (1u << 20)) continue;
    in.rgb.assign(3 * pixels(in), 0xCD);
    in.rgb_result = bmpio::load_rgb_image(in.rgb.data(), in.path.c_str(), in.height, in.width);
    in.grey.assign(pixels(in), 0xCD);
    in.grey_result =
        bmpio::load_grey_image(in.grey.data(), in.path.c_str(), in.height, in.width);
    in.image_grey.assign(pixels(in), 0xCD);
    in.image_rgb.assign(3 * pixels(in), 0xCD);
    in.image_result = bmpio::load_image(in.image_grey.data(), in.image_rgb.data(),
                                        in.path.c_str(), in.height, in.width, in.bit_count);
    inputs.push_back(std::move(in));
  }
  // Every layout is there, and the loads made alone succeeded.
  std::vector<std::uint32_t> bit_counts;
  for (const Input& in : inputs) {
    ASSERT_EQ(in.rgb_result, 1) << in.name;
    ASSERT_EQ(in.grey_result, 1) << in.name;
    ASSERT_NE(in.image_result, 0) << in.name;
    bit_counts.push_back(in.bit_count);
  }
  for (std::uint32_t bits : {1u, 2u, 4u, 8u, 16u, 24u, 32u}) {
    EXPECT_NE(std::find(bit_counts.begin(), bit_counts.end(), bits), bit_counts.end()) << bits;
  }

  // Each thread walks the inputs from its own starting point, one operation
  // after another, so at any moment the threads load different files of
  // different layouts in different ways.
  constexpr int kThreads = 8;
  constexpr int kLoadsPerThread = 50;
  std::vector<std::vector<std::string>> disagreements(kThreads);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int i = 0; i < kLoadsPerThread; ++i) {
        const Input& in = inputs[static_cast<std::size_t>(7 * t + i) % inputs.size()];
        const auto op = static_cast<Operation>((t + i) % kOperations);
        if (!agrees(in, op)) {
          disagreements[static_cast<std::size_t>(t)].push_back(
              in.name + " operation " + std::to_string(static_cast<int>(op)));
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    for (const std::string& d : disagreements[static_cast<std::size_t>(t)]) {
      ADD_FAILURE() << "thread " << t << ": " << d;
    }
  }
}

}  // namespace

/*
 * Checks the limits on block sizes, the verdicts on image dimensions and the handle that owns an
 * FFT plan. The refusal tests look only at null results, while the block test writes to what it
 * gets and inspects its address. The dimension test works on plain numbers and ties each verdict
 * to its failure status.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "bmpio/image.h"
#include "bmpio/memory.h"
#include "specplot/fft_plan.h"

namespace {

TEST(RequestBlock, RefusesZeroAndRequestsOf32BitsOrMoreWithoutAsking) {
  EXPECT_EQ(bmpio::request_bytes(0), nullptr);
  EXPECT_EQ(bmpio::request_bytes(std::uint64_t{1} << 32), nullptr);
  EXPECT_EQ(bmpio::request_bytes(UINT64_MAX), nullptr);
  EXPECT_FALSE(bmpio::request_block<std::uint8_t>(0));
  // 2^29 samples of 8 bytes are exactly 2^32 bytes; 2^62 would wrap to 0.
  EXPECT_FALSE(bmpio::request_block<specplot::CFloat>(std::uint64_t{1} << 29));
  EXPECT_FALSE(bmpio::request_block<specplot::CFloat>(std::uint64_t{1} << 62));
  // With 4-byte elements, 2^30 of them are again exactly 2^32 bytes, the first size refused.
  EXPECT_FALSE(bmpio::request_block<std::uint32_t>(std::uint64_t{1} << 30));
}

TEST(RequestBlock, SmallAndLargeBlocksAreUsableAndLargeOnesStartOnA2MiBBoundary) {
  // The sizes bracket kHugePageBytes: one byte below it, equal to it, and 5 bytes past three times
  // it, so a length that is no multiple of the boundary is covered too.
  for (std::uint64_t bytes : {std::uint64_t{1}, std::uint64_t{4096}, bmpio::kHugePageBytes - 1,
                              bmpio::kHugePageBytes, 3 * bmpio::kHugePageBytes + 5}) {
    auto block = bmpio::request_block<std::uint8_t>(bytes);
    ASSERT_TRUE(block) << bytes << " bytes";
    // Writing the whole length proves that the block is usable to its last byte, not merely that a
    // pointer came back.
    std::memset(block.get(), 0xA5, bytes);
    EXPECT_EQ(block[bytes - 1], 0xA5);
    if (bytes >= bmpio::kHugePageBytes) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.get()) % bmpio::kHugePageBytes, 0u)
          << bytes << " bytes";
    }
  }
}

// The rule both programs apply before asking for a pixel buffer: a negative
// side first, then a side of 0, then bytes_per_pixel x width x height of
// 2^32 or more, computed without wrapping. Each refusal is a status-3 failure.
TEST(ImageSizeStatus, ReasonsBeforeAnyRequest) {
  using bmpio::ImageStatus;
  struct Case {
    std::int32_t height, width;
    std::uint32_t bytes_per_pixel;
    ImageStatus status;
  };
  // One pixel more than 1431655765 at 3 bytes gives 4294967298, which 32-bit arithmetic would wrap
  // to 2 and accept. The last case has both a negative and a zero side, and top_down must win.
  for (const Case c : {Case{2, 3, 3, ImageStatus::ok},
                       Case{1, 1431655765, 3, ImageStatus::ok},  // 2^32 - 1 bytes
                       Case{1, 1431655766, 3, ImageStatus::too_large},
                       Case{1073741823, 1, 4, ImageStatus::ok},
                       Case{1073741824, 1, 4, ImageStatus::too_large},  // exactly 2^32
                       Case{INT32_MAX, INT32_MAX, 3, ImageStatus::too_large},
                       Case{0, 5, 3, ImageStatus::zero_side},
                       Case{5, 0, 3, ImageStatus::zero_side},
                       Case{-1, 5, 3, ImageStatus::top_down},
                       Case{5, -1, 3, ImageStatus::top_down},
                       Case{INT32_MIN, 0, 3, ImageStatus::top_down}}) {
    const ImageStatus status = bmpio::image_size_status(c.height, c.width, c.bytes_per_pixel);
    EXPECT_EQ(status, c.status) << c.height << " x " << c.width << " x " << c.bytes_per_pixel;
    EXPECT_EQ(bmpio::failure_status(status), status == ImageStatus::ok ? 0 : 3);
  }
  for (const ImageStatus s : {ImageStatus::cannot_open, ImageStatus::refused}) {
    EXPECT_EQ(bmpio::failure_status(s), 2);
  }
  EXPECT_EQ(bmpio::failure_status(ImageStatus::out_of_memory), 3);
}

TEST(FftPlanHandle, OwnsThePlanAndIsEmptyWhenNoPlanExists) {
  // The argument is a power of two: 18 asks for 262144 points.
  specplot::FftPlanHandle plan = specplot::make_fft_plan(18);  // a block above 2 MiB
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->length, 1u << 18);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(plan->twiddles) % bmpio::kHugePageBytes, 0u);
  plan.reset();
  EXPECT_FALSE(specplot::make_fft_plan(21));
}

}  // namespace

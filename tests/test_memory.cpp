#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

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
  EXPECT_FALSE(bmpio::request_block<std::uint32_t>(std::uint64_t{1} << 30));
}

TEST(RequestBlock, SmallAndLargeBlocksAreUsableAndLargeOnesStartOnA2MiBBoundary) {
  for (std::uint64_t bytes : {std::uint64_t{1}, std::uint64_t{4096}, bmpio::kHugePageBytes - 1,
                              bmpio::kHugePageBytes, 3 * bmpio::kHugePageBytes + 5}) {
    auto block = bmpio::request_block<std::uint8_t>(bytes);
    ASSERT_TRUE(block) << bytes << " bytes";
    std::memset(block.get(), 0xA5, bytes);
    EXPECT_EQ(block[bytes - 1], 0xA5);
    if (bytes >= bmpio::kHugePageBytes) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.get()) % bmpio::kHugePageBytes, 0u)
          << bytes << " bytes";
    }
  }
}

TEST(FftPlanHandle, OwnsThePlanAndIsEmptyWhenNoPlanExists) {
  specplot::FftPlanHandle plan = specplot::make_fft_plan(18);  // a block above 2 MiB
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->length, 1u << 18);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(plan->twiddles) % bmpio::kHugePageBytes, 0u);
  plan.reset();
  EXPECT_FALSE(specplot::make_fft_plan(21));
}

}  // namespace

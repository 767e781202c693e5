// power_spectrum_of: the squared magnitudes behind the display spectrum.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "samples.h"
#include "bmpio/image.h"
#include "bmpio/memory.h"
#include "specplot/pipeline.h"
#include "specplot/power.h"

namespace {

bmpio::Image random_image(std::uint32_t width, std::uint32_t height, bmpio::PixelFormat format,
                          std::uint32_t seed) {
  bmpio::Image image;
  image.width = width;
  image.height = height;
  image.format = format;
  image.storage = bmpio::request_block<std::uint8_t>(image.byte_count());
  image.pixels = image.storage.get();
  bmptest::Rng rng{seed};
  for (std::size_t i = 0; i < image.byte_count(); ++i) {
    image.pixels[i] = static_cast<std::uint8_t>(rng.below(256));
  }
  return image;
}

// ln(1 + q) as the display mapping computes it: the 1 added in single
// precision, the logarithm in double, rounded back to single.
float level(float q) { return static_cast<float>(std::log(static_cast<double>(q + 1.0f))); }

}  // namespace

TEST(PowerSpectrum, AUniformPictureHasOnlyItsZeroFrequency) {
  bmpio::Image image = random_image(4, 4, bmpio::PixelFormat::grey, 1);
  for (std::size_t i = 0; i < 16; ++i) image.pixels[i] = 200;
  const specplot::PowerResult r = specplot::power_spectrum_of(image);
  ASSERT_TRUE(r);
  EXPECT_EQ(r.power.width, 4u);
  EXPECT_EQ(r.power.height, 4u);
  EXPECT_EQ(r.power.channels, 1u);
  for (std::size_t i = 0; i < 16; ++i) {
    // 16 samples of 200/256 sum to 12.5 at row 2, column 2.
    EXPECT_EQ(r.power.values[i], i == 2 * 4 + 2 ? 156.25f : 0.0f) << i;
  }
}

TEST(PowerSpectrum, TheDisplayBytesAreItsValuesMapped) {
  // Odd margins on both sides; grey and colour (channels in the image's
  // blue, green, red order).
  for (const bmpio::PixelFormat format : {bmpio::PixelFormat::grey, bmpio::PixelFormat::bgr}) {
    const bmpio::Image image = random_image(5, 3, format, 7);
    const specplot::PowerResult r = specplot::power_spectrum_of(image);
    const bmpio::ImageResult display = specplot::spectrum_of(image);
    ASSERT_TRUE(r && display);
    ASSERT_EQ(r.power.width, display.image.width);
    ASSERT_EQ(r.power.height, display.image.height);
    const std::uint32_t channels = r.power.channels;
    ASSERT_EQ(channels, image.channels());
    const std::size_t area = std::size_t{r.power.width} * r.power.height;
    const std::size_t centre = (r.power.height / 2) * r.power.width + r.power.width / 2;
    for (std::uint32_t c = 0; c < channels; ++c) {
      const float scale = 255.0f / level(r.power.values[centre * channels + c]);
      for (std::size_t i = 0; i < area; ++i) {
        const float v = level(r.power.values[i * channels + c]) * scale;
        ASSERT_EQ(static_cast<std::uint8_t>(static_cast<std::int32_t>(v)),
                  display.image.pixels[i * channels + c])
            << "channel " << c << ", value " << i;
      }
    }
  }
}

TEST(PowerSpectrum, RefusesAsTheSpectrumDoes) {
  EXPECT_EQ(specplot::power_spectrum_of(bmpio::Image{}).status, bmpio::ImageStatus::zero_side);
  const bmpio::Image wide = random_image((1u << 20) + 1, 1, bmpio::PixelFormat::grey, 3);
  EXPECT_EQ(specplot::power_spectrum_of(wide).status, bmpio::ImageStatus::side_too_long);
}

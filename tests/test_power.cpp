// power_spectrum_of: the squared magnitudes behind the display spectrum.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "samples.h"
#include "bmpio/image.h"
#include "bmpio/memory.h"
#include "bmpio/pixel_view.h"
#include "specplot/pipeline.h"
#include "specplot/power.h"

namespace {

// Width, height and format are set before byte_count() is asked for, since the block is sized from
// them. The pixels point into the block that storage owns, so they last only as long as that
// block. A fixed seed keeps the picture the same from run to run.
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

// Sixteen equal samples leave energy only at the zero frequency, which the result holds at the
// centre: row 2, column 2 of 4 x 4, index 10.
TEST(PowerSpectrum, AUniformPictureHasOnlyItsZeroFrequency) {
  bmpio::Image image = random_image(4, 4, bmpio::PixelFormat::grey, 1);
  // The random bytes are overwritten, so the seed above has no effect here.
  for (std::size_t i = 0; i < 16; ++i) image.pixels[i] = 200;
  const specplot::PowerResult r = specplot::power_spectrum_of(image);
  ASSERT_TRUE(r);
  EXPECT_EQ(r.power.width, 4u);
  EXPECT_EQ(r.power.height, 4u);
  EXPECT_EQ(r.power.channels, 1u);
  // The expected power is 12.5 squared, 156.25. That value and the zeros are exact in a float, so
  // the comparison needs no tolerance.
  for (std::size_t i = 0; i < 16; ++i) {
    // 16 samples of 200/256 sum to 12.5 at row 2, column 2.
    EXPECT_EQ(r.power.values[i], i == 2 * 4 + 2 ? 156.25f : 0.0f) << i;
  }
}

// Rebuilds the display bytes from the power values and demands equality, so the two entry points
// must agree in size, channel order and rounding.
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
    // Index of the zero frequency in the padded canvas: for 8 x 4 it is 2 * 8 + 4 = 20.
    const std::size_t centre = (r.power.height / 2) * r.power.width + r.power.width / 2;
    for (std::uint32_t c = 0; c < channels; ++c) {
      // Each channel has its own scale, taken from its own centre value, which maps to about 255.
      // The centre must not be 0: level(0) is ln 1 = 0 and the division would give infinity.
      const float scale = 255.0f / level(r.power.values[centre * channels + c]);
      for (std::size_t i = 0; i < area; ++i) {
        const float v = level(r.power.values[i * channels + c]) * scale;
        // The cast to an integer drops the fraction instead of rounding, so 99.9 becomes 99. A
        // mapping that rounded to nearest would fail here.
        ASSERT_EQ(static_cast<std::uint8_t>(static_cast<std::int32_t>(v)),
                  display.image.pixels[i * channels + c])
            << "channel " << c << ", value " << i;
      }
    }
  }
}

TEST(PowerSpectrum, AViewGivesTheValuesOfItsPackedPicture) {
  // A buffer stored top row first with padded rows, viewed from its last
  // row: an RGB picture (its channels swapped into blue, green, red) and a
  // grey one every other byte.
  constexpr std::uint32_t kWidth = 5;
  constexpr std::uint32_t kHeight = 3;
  constexpr std::ptrdiff_t kPitch = 20;
  for (const bmpio::PixelFormat format : {bmpio::PixelFormat::grey, bmpio::PixelFormat::bgr}) {
    const bmpio::Image image = random_image(kWidth, kHeight, format, 9);
    const bool grey = format == bmpio::PixelFormat::grey;
    const std::ptrdiff_t step = grey ? 2 : 3;
    // The filler stays in the row padding and, for grey, in the odd bytes between pixels, so a
    // read that ignores a stride picks up 0xEE and changes the result.
    std::vector<std::uint8_t> buffer(kPitch * kHeight, 0xEE);
    for (std::uint32_t r = 0; r < kHeight; ++r) {
      const std::uint8_t* src = image.pixels + std::size_t{r} * image.row_bytes();
      // Picture row 0 goes to the last buffer row, at byte 40, and row 2 to byte 0.
      std::uint8_t* row = buffer.data() + (kHeight - 1 - r) * kPitch;
      for (std::uint32_t c = 0; c < kWidth; ++c) {
        if (grey) {
          row[c * step] = src[c];
        } else {
          // Swaps blue and red: k = 0 stores src[3 * c + 2], the red byte, first.
          for (int k = 0; k < 3; ++k) row[c * step + k] = src[3 * c + 2 - k];
        }
      }
    }
    // The braces describe the buffer as stored, top row first; reversing that view brings back the
    // picture's own row order.
    const bmpio::PixelView view = bmpio::rows_reversed(
        {buffer.data(), kWidth, kHeight, kPitch, step,
         grey ? bmpio::PixelOrder::grey : bmpio::PixelOrder::rgb});
    const specplot::PowerResult from_view = specplot::power_spectrum_of(view);
    const specplot::PowerResult from_image = specplot::power_spectrum_of(image);
    ASSERT_TRUE(from_view && from_image);
    ASSERT_EQ(from_view.power.channels, from_image.power.channels);
    ASSERT_EQ(from_view.power.width, 8u);
    ASSERT_EQ(from_view.power.height, 4u);
    // The 5 x 3 picture is padded to 8 x 4, so there are 32 floats a channel, compared bit for
    // bit.
    const std::size_t count = 8 * 4 * std::size_t{from_view.power.channels};
    EXPECT_EQ(std::memcmp(from_view.power.values.get(), from_image.power.values.get(),
                          count * sizeof(float)),
              0);
  }
  EXPECT_EQ(specplot::power_spectrum_of(bmpio::PixelView{}), bmpio::ImageStatus::zero_side);
}

TEST(PowerSpectrum, RefusesAsTheSpectrumDoes) {
  EXPECT_EQ(specplot::power_spectrum_of(bmpio::Image{}).status, bmpio::ImageStatus::zero_side);
  // One row of 1048577 pixels takes only about a megabyte, so the refusal comes from the length of
  // the side and not from the total size.
  const bmpio::Image wide = random_image((1u << 20) + 1, 1, bmpio::PixelFormat::grey, 3);
  EXPECT_EQ(specplot::power_spectrum_of(wide).status, bmpio::ImageStatus::side_too_long);
}

// Lanczos resampling of Gray16 images.

#include <gtest/gtest.h>

#include <stdexcept>

#include "libvorn/ostrel/image.h"

namespace {

using Ostrel::Image;
using Ostrel::PixelFormat;

uint16_t Sample(const Image& image, size_t x, size_t y) {
  const uint8_t* p = image.data() + 2 * (y * image.width() + x);
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

Image Gray16(size_t w, size_t h, uint16_t (*value)(size_t, size_t)) {
  Image image(w, h, PixelFormat::Gray16);
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x) {
      const uint16_t v = value(x, y);
      image.data()[2 * (y * w + x)] = static_cast<uint8_t>(v);
      image.data()[2 * (y * w + x) + 1] = static_cast<uint8_t>(v >> 8);
    }
  return image;
}

TEST(ImageResize, ConstantMapStaysConstantBothWays) {
  const Image flat = Gray16(88, 44, [](size_t, size_t) -> uint16_t { return 40000; });
  for (const auto& [w, h] : {std::pair{320, 240}, std::pair{20, 11}, std::pair{88, 100}}) {
    const Image resized = flat.resize(w, h);
    ASSERT_EQ(resized.width(), w);
    ASSERT_EQ(resized.height(), h);
    EXPECT_EQ(resized.format(), PixelFormat::Gray16);
    for (size_t y = 0; y < static_cast<size_t>(h); ++y)
      for (size_t x = 0; x < static_cast<size_t>(w); ++x) ASSERT_NEAR(Sample(resized, x, y), 40000, 1) << x << "," << y;
  }
}

TEST(ImageResize, EnlargingKeepsTheCornersAndStaysInRange) {
  // Sharp steps make Lanczos overshoot: the results are kept within 16 bits.
  const Image steps = Gray16(8, 8, [](size_t x, size_t y) -> uint16_t { return (x + y) % 2 ? 65535 : 0; });
  const Image large = steps.resize(31, 29);
  EXPECT_EQ(Sample(large, 0, 0), 0);
  EXPECT_EQ(Sample(large, 30, 28), Sample(steps, 7, 7));
  const Image ramp = Gray16(16, 4, [](size_t x, size_t) -> uint16_t { return static_cast<uint16_t>(x * 1000); });
  const Image wide = ramp.resize(61, 4);
  for (size_t x = 1; x < 61; ++x) EXPECT_GE(Sample(wide, x, 2) + 60, Sample(wide, x - 1, 2)) << x;
}

TEST(ImageResize, OnlySixteenBitImages) {
  EXPECT_THROW(Image(4, 4, PixelFormat::Gray8).resize(8, 8), std::invalid_argument);
  EXPECT_THROW(Image(4, 4, PixelFormat::RGB8).resize(8, 8), std::invalid_argument);
}

TEST(ImageResize, EmptyImageGivesZeros) {
  const Image resized = Image(0, 0, PixelFormat::Gray16).resize(3, 2);
  ASSERT_EQ(resized.size(), 12u);
  for (size_t i = 0; i < resized.size(); ++i) EXPECT_EQ(resized.data()[i], 0);
  EXPECT_EQ(Image(4, 4, PixelFormat::Gray16).resize(0, 5).size(), 0u);
}

}  // namespace

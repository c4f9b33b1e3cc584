// The row box blur against a direct sum over the clamped window.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "libvorn/ostrel/horizontal_blur.h"

namespace {

using Ostrel::Border;

std::vector<uint16_t> Reference(const std::vector<uint16_t>& src, int width, int height, int channels, int radius) {
  std::vector<uint16_t> dst(src.size());
  const float factor = 1.0f / static_cast<float>(2 * radius + 1);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c) {
        long long sum = 0;
        for (int k = x - radius; k <= x + radius; ++k) {
          const int clamped = k < 0 ? 0 : (k >= width ? width - 1 : k);
          sum += src[(static_cast<size_t>(y) * width + clamped) * channels + c];
        }
        dst[(static_cast<size_t>(y) * width + x) * channels + c] =
            static_cast<uint16_t>(static_cast<float>(sum) * factor + 0.5f);
      }
  return dst;
}

TEST(HorizontalBlur, MatchesTheClampedWindowForEveryRadiusAndChannelCount) {
  std::mt19937 rng(3);
  for (int channels = 1; channels <= 4; ++channels)
    for (int width : {1, 2, 7, 40})
      for (int radius : {0, 1, 3, 19, 20, 39, 40, 100}) {
        const int height = 3;
        std::vector<uint16_t> src(static_cast<size_t>(width) * height * channels);
        for (uint16_t& v : src) v = static_cast<uint16_t>(rng());
        std::vector<uint16_t> dst(src.size());
        Ostrel::horizontal_blur<unsigned short, Border::Replicate>(src.data(), dst.data(), width, height, channels,
                                                                   radius);
        ASSERT_EQ(dst, Reference(src, width, height, channels, radius))
            << "channels " << channels << " width " << width << " radius " << radius;
      }
}

TEST(HorizontalBlur, RadiusZeroCopiesAndRowsStayApart) {
  const std::vector<uint16_t> src = {1, 2, 3, 60000, 60001, 60002};
  std::vector<uint16_t> dst(src.size());
  Ostrel::horizontal_blur<unsigned short, Border::Replicate>(src.data(), dst.data(), 3, 2, 1, 0);
  EXPECT_EQ(dst, src);
  Ostrel::horizontal_blur<unsigned short, Border::Replicate>(src.data(), dst.data(), 3, 2, 1, 1);
  EXPECT_EQ(dst, (std::vector<uint16_t>{1, 2, 3, 60000, 60001, 60002}));
}

TEST(HorizontalBlur, UnsupportedChannelCountIsReportedAndWritesNothing) {
  const std::vector<uint16_t> src(5 * 2, 100);
  std::vector<uint16_t> dst(src.size(), 7);
  ::testing::internal::CaptureStdout();
  Ostrel::horizontal_blur<unsigned short, Border::Replicate>(src.data(), dst.data(), 1, 2, 5, 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "horizontal_blur over 5 channels is not supported yet. Add a specific case if possible or fall back to "
            "the generic version.\n");
  EXPECT_EQ(dst, std::vector<uint16_t>(src.size(), 7));
}

}  // namespace

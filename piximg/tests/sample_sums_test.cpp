// 64-bit totals of byte images against OpenCV's sum, on both vector paths.

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <random>

#include "piximg/copy.h"
#include "piximg/cpu_features.h"
#include "piximg/record.h"
#include "piximg/sample_sums.h"
#include "piximg/testing/test_images.h"

namespace {

using piximg_test::Layout;
using piximg_test::TestImage;

std::uint64_t OpenCvTotal(const PixImg& img) {
  cv::Mat samples(img.height, img.width * img.channels, CV_8UC1);
  for (int y = 0; y < img.height; ++y)
    for (int i = 0; i < img.width * img.channels; ++i)
      samples.at<std::uint8_t>(y, i) =
          static_cast<std::uint8_t>(piximg_test::GetSample(img, y, i / img.channels, i % img.channels));
  return static_cast<std::uint64_t>(cv::sum(samples)[0]);
}

class SumSamples : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { piximg_testing::ForceNoAvx2(GetParam()); }
  void TearDown() override { piximg_testing::ForceNoAvx2(false); }
};

TEST_P(SumSamples, EqualsOpenCvSum) {
  std::mt19937 rng(5);
  for (const int width : {1, 15, 63, 64, 65, 127, 128, 129, 300}) {
    for (const int channels : {1, 3}) {
      for (const Layout layout : {Layout::kTight, Layout::kPadded, Layout::kBottomUp}) {
        TestImage img(TYP_UINT8, width, 7, channels, layout);
        img.FillRandom(rng);
        std::uint64_t total = 0;
        ASSERT_EQ(piximg::SumSamples<std::uint8_t>(img.img(), total), 0);
        EXPECT_EQ(total, OpenCvTotal(img.img())) << width << "x" << channels << " " << piximg_test::LayoutName(layout);
      }
    }
  }
}

TEST_P(SumSamples, MasksBeyondThirtyTwoBitsAreExact) {
  piximg::ImageGuard mask;
  ASSERT_EQ(piximg::SetupPrototype(mask.get(), 5000, 4000, 1, TYP_UINT8), 0);
  const std::uint8_t full = 255;
  ASSERT_EQ(piximg::Fill<std::uint8_t>(mask.get(), &full), 0);
  std::uint64_t total = 0;
  ASSERT_EQ(piximg::SumSamples<std::uint8_t>(mask.get(), total), 0);
  EXPECT_EQ(total, 5000ull * 4000ull * 255ull);
}

TEST_P(SumSamples, Refusals) {
  std::uint64_t total = 42;
  TestImage wide(TYP_UINT16, 4, 4, 1);
  EXPECT_EQ(piximg::SumSamples<std::uint8_t>(wide.img(), total), -1);
  PixImg empty{};
  EXPECT_EQ(piximg::SumSamples<std::uint8_t>(empty, total), -1);
  EXPECT_EQ(total, 42u);
}

INSTANTIATE_TEST_SUITE_P(VectorPaths, SumSamples, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "sse" : "native"; });

}  // namespace

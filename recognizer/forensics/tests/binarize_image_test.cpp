// The glare binarisation against OpenCV: the channel mean by cv::transform,
// the two masks by cv::threshold (at t - 1 for "at least t", at t for the
// bright mask's "above t").

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <random>

#include "piximg/record.h"
#include "recognizer/forensics/fsic_utils.h"

namespace {

cv::Mat MatOf(const PixImg& image) {
  return cv::Mat(image.height, image.width, CV_MAKETYPE(CV_8U, image.channels), image.p_zero_line,
                 static_cast<std::size_t>(image.stride));
}

struct Owned {
  Owned(int width, int height, int channels, std::uint8_t value) {
    piximg::SetupPrototype(image.get(), width, height, channels, TYP_UINT8);
    MatOf(image.get()).setTo(cv::Scalar::all(value));
  }
  piximg::ImageGuard image;
};

TEST(BinarizeImage, ColourSourceMatchesOpenCvMeanAndThresholds) {
  std::mt19937 rng(7);
  Owned src(37, 23, 3, 0);
  cv::Mat s = MatOf(src.image.get());
  cv::randu(s, cv::Scalar::all(0), cv::Scalar::all(256));
  cv::Mat grey;
  cv::transform(s, grey, cv::Matx13f(1.f / 3, 1.f / 3, 1.f / 3));
  for (int t : {0, 1, 77, 128, 254, 255}) {
    Owned dst(37, 23, 1, 9);
    Owned bright(37, 23, 1, 0);
    MatOf(bright.image.get()).row(0).setTo(255);  // marked by an earlier call
    ASSERT_EQ(fsic_utils::BinarizeImage(dst.image.get(), src.image.get(), t, bright.image.get()), 0);
    cv::Mat expected_dst, expected_bright;
    cv::threshold(grey, expected_dst, t - 1, 255, cv::THRESH_BINARY);
    cv::threshold(grey, expected_bright, t, 255, cv::THRESH_BINARY);
    expected_bright.row(0).setTo(255);
    EXPECT_EQ(cv::norm(MatOf(dst.image.get()), expected_dst, cv::NORM_INF), 0) << "threshold " << t;
    EXPECT_EQ(cv::norm(MatOf(bright.image.get()), expected_bright, cv::NORM_INF), 0) << "threshold " << t;
  }
}

TEST(BinarizeImage, ThresholdsOutsideTheByteRangeFillAndLeaveTheMaskAlone) {
  Owned src(4, 3, 1, 200);
  Owned bright(4, 3, 1, 17);
  for (auto [t, fill] : {std::pair{-1, 255}, std::pair{256, 0}}) {
    Owned dst(4, 3, 1, 9);
    ASSERT_EQ(fsic_utils::BinarizeImage(dst.image.get(), src.image.get(), t, bright.image.get()), 0);
    EXPECT_EQ(cv::countNonZero(MatOf(dst.image.get()) != fill), 0);
    EXPECT_EQ(cv::countNonZero(MatOf(bright.image.get()) != 17), 0);
  }
}

TEST(BinarizeImage, OneColourPixelIsJudgedOnItsChannelMeanAndTheThresholdIsReadAtEachCall) {
  Owned src(1, 1, 3, 0);
  std::uint8_t* p = src.image.get().p_zero_line;
  p[0] = 100, p[1] = 200, p[2] = 30;  // mean 110
  std::int32_t setting = 110;
  const fsic_utils::BinarizationParams params(setting);
  Owned dst(1, 1, 1, 0);
  PixImg no_mask{};
  ASSERT_EQ(fsic_utils::BinarizeImage(params, dst.image.get(), src.image.get(), no_mask), 0);
  EXPECT_EQ(dst.image.get().p_zero_line[0], 255);
  setting = 111;
  ASSERT_EQ(fsic_utils::BinarizeImage(params, dst.image.get(), src.image.get(), no_mask), 0);
  EXPECT_EQ(dst.image.get().p_zero_line[0], 0);
}

TEST(BinarizeImage, RefusesMasksOfAnotherFormatBeforeWriting) {
  Owned src(4, 3, 3, 200);
  Owned three(4, 3, 3, 9);
  Owned small(3, 3, 1, 9);
  Owned dst(4, 3, 1, 9);
  PixImg empty{};
  EXPECT_EQ(fsic_utils::BinarizeImage(three.image.get(), src.image.get(), 100, empty), -1);
  EXPECT_EQ(fsic_utils::BinarizeImage(small.image.get(), src.image.get(), 100, empty), -1);
  EXPECT_EQ(fsic_utils::BinarizeImage(dst.image.get(), src.image.get(), 100, small.image.get()), -1);
  EXPECT_EQ(fsic_utils::BinarizeImage(dst.image.get(), src.image.get(), 100, three.image.get()), -1);
  EXPECT_LT(fsic_utils::BinarizeImage(empty, src.image.get(), 100, empty), 0);
  EXPECT_EQ(cv::countNonZero(MatOf(dst.image.get()) != 9), 0);
}

}  // namespace

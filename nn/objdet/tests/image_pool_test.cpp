// The image pool: the grey image, integral images against OpenCV's, chained
// names and recomputation in place.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <vector>

#include "nn/objdet/image_pool.h"
#include "piximg/record.h"

namespace objdet {
namespace {

PixImg Wrap(std::vector<std::uint8_t>& bytes, int width, int height, int channels) {
  return PixImg{TYP_UINT8, height, width, channels, width * channels, 0, bytes.data(), nullptr};
}

cv::Mat AsMat(const PixImg& img, int cv_type) {
  return cv::Mat(img.height, img.width, cv_type, img.p_zero_line, static_cast<std::size_t>(img.stride));
}

TEST(ImagePool, GrayOfAColourSourceIsOneChannelAndCached) {
  std::vector<std::uint8_t> rgb = {10, 20, 30, 0, 0, 3, 255, 255, 255, 1, 2, 4,  //
                                   9, 9, 9, 100, 0, 0, 0, 200, 0, 7, 8, 9,       //
                                   50, 60, 70, 1, 1, 1, 2, 2, 2, 3, 3, 3};
  auto pool = CreateImagePool();
  ASSERT_EQ(pool->update(Wrap(rgb, 4, 3, 3)), 0);
  const PixImg* gray = pool->getImage("gray");
  ASSERT_EQ(gray->channels, 1);
  ASSERT_EQ(gray->width, 4);
  ASSERT_EQ(gray->height, 3);
  EXPECT_EQ(pool->getImage("gray"), gray);
  // The mean of the three channels, truncated.
  EXPECT_EQ(gray->p_zero_line[0], 20);
  EXPECT_EQ(gray->p_zero_line[1], 1);

  const PixImg* integral = pool->getIntegralImage("gray");
  ASSERT_EQ(integral->width, 5);
  ASSERT_EQ(integral->height, 4);
  ASSERT_EQ(integral->scalar_type, TYP_UINT32);
  cv::Mat expected;
  cv::integral(AsMat(*gray, CV_8UC1), expected, CV_32S);
  cv::Mat actual = AsMat(*integral, CV_32SC1);
  EXPECT_EQ(cv::countNonZero(actual != expected), 0);
  EXPECT_EQ(pool->imageNames(), std::vector<std::string>{"gray"});
  EXPECT_EQ(pool->integralImageNames(), std::vector<std::string>{"gray"});
  EXPECT_EQ(pool->getSourceImage()->channels, 3);
}

TEST(ImagePool, UpdateKeepsThePointersAndRecomputes) {
  std::vector<std::uint8_t> first(7 * 5, 1);
  auto pool = CreateImagePool();
  ASSERT_EQ(pool->update(Wrap(first, 7, 5, 1)), 0);
  const PixImg* gray = pool->getImage("gray");
  const PixImg* integral = pool->getIntegralImage("gray");
  std::vector<std::uint8_t> second(9 * 6);
  for (std::size_t i = 0; i < second.size(); ++i) second[i] = static_cast<std::uint8_t>(i * 37);
  ASSERT_EQ(pool->update(Wrap(second, 9, 6, 1)), 0);
  EXPECT_EQ(pool->getImage("gray"), gray);
  EXPECT_EQ(pool->getIntegralImage("gray"), integral);
  ASSERT_EQ(integral->width, 10);
  cv::Mat expected;
  cv::integral(AsMat(*gray, CV_8UC1), expected, CV_32S);
  EXPECT_EQ(cv::countNonZero(AsMat(*integral, CV_32SC1) != expected), 0);
  EXPECT_EQ(gray->p_zero_line[8 + gray->stride * 5], second[9 * 6 - 1]);
}

TEST(ImagePool, ChainedNamesRegisterEveryPrefix) {
  std::vector<std::uint8_t> bytes(6 * 4, 9);
  auto pool = CreateImagePool();
  ASSERT_EQ(pool->update(Wrap(bytes, 6, 4, 1)), 0);
  EXPECT_EQ(pool->request("gray|gray"), 0);
  EXPECT_EQ(pool->imageNames(), (std::vector<std::string>{"gray", "gray|gray"}));
  EXPECT_EQ(pool->integralImageNames(), std::vector<std::string>{"gray|gray"});
  EXPECT_EQ(pool->getImage("gray|gray")->p_zero_line[0], 9);
}

TEST(ImagePool, RefusesSourcesItCannotDerive) {
  std::vector<float> real(4, 1.0f);
  PixImg source{TYP_REAL32, 2, 2, 1, 8, 0, reinterpret_cast<std::uint8_t*>(real.data()), nullptr};
  auto pool = CreateImagePool();
  EXPECT_EQ(pool->update(source), -1);
  EXPECT_EQ(pool->request("gray"), -1);  // no source yet
  std::vector<std::uint8_t> bytes(4, 1);
  ASSERT_EQ(pool->update(Wrap(bytes, 2, 2, 1)), 0);
  EXPECT_EQ(pool->request("hog9"), -3);
  EXPECT_FALSE(IsSingleChannelImageName("hog0"));
  EXPECT_TRUE(IsSingleChannelImageName("gray|gray"));
  EXPECT_FALSE(IsSingleChannelImageName(""));
}

}  // namespace
}  // namespace objdet

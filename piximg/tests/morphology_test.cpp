// Rectangle dilation with the mirrored border against OpenCV's dilate
// (BORDER_REFLECT repeats the edge pixel as BO_SYMMETRIC does), and its
// refusals.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <random>

#include "piximg/cpu_features.h"
#include "piximg/morphology.h"
#include "piximg/record.h"
#include "piximg/testing/test_images.h"

namespace {

using piximg_test::GetSample;
using piximg_test::Layout;
using piximg_test::TestImage;

cv::Mat ToMat(const PixImg& img) {
  cv::Mat mat(img.height, img.width, CV_8UC(img.channels));
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      for (int c = 0; c < img.channels; ++c)
        mat.ptr<std::uint8_t>(y)[x * img.channels + c] = static_cast<std::uint8_t>(GetSample(img, y, x, c));
  return mat;
}

cv::Mat OpenCvDilation(const cv::Mat& src, int wing_x, int wing_y) {
  cv::Mat dst;
  cv::dilate(src, dst, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * wing_x + 1, 2 * wing_y + 1)),
             cv::Point(-1, -1), 1, cv::BORDER_REFLECT);
  return dst;
}

bool Equal(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size() || a.type() != b.type()) return false;
  const cv::Mat differs = a != b;
  return cv::countNonZero(differs.reshape(1)) == 0;
}

// Both vector paths, forced through the tests' switch.
class MorphDilatePaths : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { piximg_testing::ForceNoAvx2(GetParam()); }
  void TearDown() override { piximg_testing::ForceNoAvx2(false); }
};

TEST_P(MorphDilatePaths, SymmetricBorderEqualsOpenCv) {
  struct Size3 {
    int width, height, channels;
  };
  const Size3 sizes[] = {{1, 1, 1}, {17, 9, 1}, {40, 23, 3}, {5, 70, 2}, {130, 33, 4}};
  const std::pair<int, int> wings[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {15, 10}, {3, 7}, {40, 2}, {2, 100}};
  std::mt19937 rng(7);
  for (const Size3& s : sizes) {
    for (const Layout layout : {Layout::kTight, Layout::kPadded, Layout::kBottomUp}) {
      TestImage src(TYP_UINT8, s.width, s.height, s.channels, layout);
      src.FillRandom(rng);
      const cv::Mat reference_src = ToMat(src.img());
      for (const auto& [wx, wy] : wings) {
        TestImage dst(TYP_UINT8, s.width, s.height, s.channels, layout);
        ASSERT_EQ((piximg::MorphDilate<std::uint8_t, BO_SYMMETRIC>(dst.img(), src.img(), wx, wy)), 0);
        const cv::Mat expected = OpenCvDilation(reference_src, wx, wy);
        EXPECT_TRUE(Equal(ToMat(dst.img()), expected))
            << s.width << "x" << s.height << "x" << s.channels << " " << piximg_test::LayoutName(layout) << " wings "
            << wx << "," << wy;
        EXPECT_TRUE(dst.CanariesIntact());
        // In place.
        TestImage same(TYP_UINT8, s.width, s.height, s.channels, layout);
        for (int y = 0; y < s.height; ++y)
          for (int x = 0; x < s.width; ++x)
            for (int c = 0; c < s.channels; ++c) piximg_test::SetSample(same.img(), y, x, c, GetSample(src.img(), y, x, c));
        ASSERT_EQ((piximg::MorphDilate<std::uint8_t, BO_SYMMETRIC>(same.img(), same.img(), wx, wy)), 0);
        EXPECT_TRUE(Equal(ToMat(same.img()), expected)) << "in place, wings " << wx << "," << wy;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(VectorPaths, MorphDilatePaths, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "sse" : "native"; });

TEST(MorphDilate, WingsWiderThanTheImageGiveEachLinesExtreme) {
  std::mt19937 rng(3);
  TestImage src(TYP_UINT8, 23, 11, 2, Layout::kPadded);
  src.FillRandom(rng);
  TestImage huge(TYP_UINT8, 23, 11, 2), wide(TYP_UINT8, 23, 11, 2);
  ASSERT_EQ((piximg::MorphDilate<std::uint8_t, BO_SYMMETRIC>(huge.img(), src.img(), 1000000000, 2147483647)), 0);
  ASSERT_EQ((piximg::MorphDilate<std::uint8_t, BO_SYMMETRIC>(wide.img(), src.img(), 23, 11)), 0);
  EXPECT_TRUE(piximg_test::SameSamples(huge.img(), wide.img()));
  EXPECT_TRUE(Equal(ToMat(wide.img()), OpenCvDilation(ToMat(src.img()), 23, 11)));
}

TEST(MorphDilate, RefusalsWriteNothing) {
  TestImage src(TYP_UINT8, 8, 6, 1);
  TestImage dst(TYP_UINT8, 8, 6, 1);
  TestImage narrow(TYP_UINT8, 7, 6, 1);
  TestImage three(TYP_UINT8, 8, 6, 3);
  TestImage wide(TYP_UINT16, 8, 6, 1);
  const std::vector<std::uint8_t> before = dst.Bytes();
  PixImg unallocated{};
  unallocated.scalar_type = TYP_UINT8;
  unallocated.width = 8;
  unallocated.height = 6;
  unallocated.channels = 1;
  using piximg::MorphDilate;
  EXPECT_EQ((MorphDilate<std::uint8_t, BO_SYMMETRIC>(dst.img(), src.img(), -1, 0)), -1);
  EXPECT_EQ((MorphDilate<std::uint8_t, BO_SYMMETRIC>(dst.img(), src.img(), 0, -1)), -1);
  EXPECT_EQ((MorphDilate<std::uint8_t, BO_SYMMETRIC>(narrow.img(), src.img(), 1, 1)), -1);
  EXPECT_EQ((MorphDilate<std::uint8_t, BO_SYMMETRIC>(three.img(), src.img(), 1, 1)), -1);
  EXPECT_EQ((MorphDilate<std::uint8_t, BO_SYMMETRIC>(wide.img(), wide.img(), 1, 1)), -1);
  EXPECT_EQ((MorphDilate<std::uint8_t, BO_SYMMETRIC>(unallocated, src.img(), 1, 1)), -1);
  EXPECT_EQ((MorphDilate<std::uint8_t, BO_SYMMETRIC>(dst.img(), unallocated, 1, 1)), -1);
  EXPECT_EQ(dst.Bytes(), before);
  // dst one row below src in the same buffer.
  TestImage shared(TYP_UINT8, 8, 7, 1, Layout::kTight);
  PixImg upper{}, lower{};
  ASSERT_EQ(piximg::GetRegion(upper, shared.img(), 0, 0, 8, 6), 0);
  ASSERT_EQ(piximg::GetRegion(lower, shared.img(), 0, 1, 8, 6), 0);
  EXPECT_EQ((MorphDilate<std::uint8_t, BO_SYMMETRIC>(lower, upper, 0, 5)), -1);
  EXPECT_EQ((MorphDilate<std::uint8_t, BO_SYMMETRIC>(lower, upper, 5, 0)), -1);
}

}  // namespace

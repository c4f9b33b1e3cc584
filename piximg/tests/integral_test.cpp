// Integral images against OpenCV's summed-area table: the vertical sums are
// differences of its entries along a row, the horizontal sums along a column.

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <random>

#include "piximg/integral.h"
#include "piximg/testing/cv_mats.h"
#include "piximg/testing/test_images.h"

namespace {

using piximg_test::Layout;
using piximg_test::TestImage;

struct Case {
  int width, height, channels;
  Layout layout;
};

class IntegrateImageTest : public ::testing::TestWithParam<Case> {};

TEST_P(IntegrateImageTest, EveryDirectionMatchesOpenCvSummedAreaTable) {
  const Case c = GetParam();
  std::mt19937 rng(c.width * 131 + c.height * 7 + c.channels);
  TestImage src(TYP_UINT8, c.width, c.height, c.channels, c.layout);
  src.FillRandom(rng);
  cv::Mat table;  // (h + 1) x (w + 1), a zero first row and column
  cv::integral(piximg_test::MatOf(src.img()), table, CV_32S);
  const auto at = [&](int y, int x, int ch) {
    return static_cast<std::uint32_t>(table.ptr<std::int32_t>(y)[x * c.channels + ch]);
  };
  for (DirectionOption direction : {DO_VERTICAL, DO_HORIZONTAL, DO_BOTH}) {
    TestImage dst(TYP_UINT32, c.width, c.height, c.channels, c.layout);
    ASSERT_EQ(IntegrateImage(&dst.img(), &src.img(), direction), 0);
    EXPECT_TRUE(dst.CanariesIntact());
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        for (int ch = 0; ch < c.channels; ++ch) {
          std::uint32_t expected = at(y + 1, x + 1, ch);
          if (direction == DO_VERTICAL) expected -= at(y + 1, x, ch);
          if (direction == DO_HORIZONTAL) expected -= at(y, x + 1, ch);
          ASSERT_EQ(piximg_test::GetSample(dst.img(), y, x, ch), expected)
              << "direction " << direction << " at " << x << "," << y << "," << ch;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, IntegrateImageTest,
                         ::testing::Values(Case{1, 1, 1, Layout::kTight}, Case{17, 5, 1, Layout::kPadded},
                                           Case{33, 40, 3, Layout::kBottomUp}, Case{16, 9, 4, Layout::kTight},
                                           Case{5, 300, 2, Layout::kPadded}));

TEST(IntegrateImage, WholeWhitePageWrapsModulo32Bits) {
  // 4500 x 4000 samples of 255 sum to 4.59e9, past 2^32: the corner holds the
  // sum modulo 2^32, and a box difference read unsigned is still exact.
  const int w = 4500, h = 4000;
  TestImage src(TYP_UINT8, w, h, 1, Layout::kTight);
  for (int y = 0; y < h; ++y) std::memset(piximg::GetLine(src.img(), y), 255, w);
  TestImage dst(TYP_UINT32, w, h, 1, Layout::kTight);
  ASSERT_EQ(IntegrateImage(&dst.img(), &src.img(), DO_BOTH), 0);
  const std::uint64_t full = 255ull * w * h;
  EXPECT_EQ(piximg_test::GetSample(dst.img(), h - 1, w - 1, 0), full % (1ull << 32));
  const std::uint32_t box = static_cast<std::uint32_t>(piximg_test::GetSample(dst.img(), h - 1, w - 1, 0)) -
                            static_cast<std::uint32_t>(piximg_test::GetSample(dst.img(), h - 1, 99, 0));
  EXPECT_EQ(box, 255u * (w - 100) * h % (1ull << 32));
}

TEST(IntegrateImage, RefusalsLeaveTheDestinationUntouched) {
  TestImage src(TYP_UINT8, 8, 4, 1);
  TestImage dst(TYP_UINT32, 8, 4, 1);
  TestImage narrow(TYP_UINT32, 7, 4, 1);
  TestImage three(TYP_UINT32, 8, 4, 3);
  TestImage signed_bytes(TYP_INT8, 8, 4, 1);  // narrower than the sums: refused
  TestImage halves(TYP_REAL16, 8, 4, 1);      // not implemented
  PixImg empty{};
  empty.scalar_type = TYP_UINT32;
  empty.width = 8;
  empty.height = 4;
  empty.channels = 1;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) piximg_test::SetSample(dst.img(), y, x, 0, 7);
  EXPECT_EQ(IntegrateImage(nullptr, &src.img()), -1);
  EXPECT_EQ(IntegrateImage(&dst.img(), nullptr), -1);
  EXPECT_EQ(IntegrateImage(&narrow.img(), &src.img()), -1);
  EXPECT_EQ(IntegrateImage(&three.img(), &src.img()), -1);
  EXPECT_EQ(IntegrateImage(&empty, &src.img()), -1);
  EXPECT_EQ(IntegrateImage(&signed_bytes.img(), &src.img()), -1);
  EXPECT_EQ(IntegrateImage(&halves.img(), &src.img()), -3);
  EXPECT_EQ(IntegrateImage(&dst.img(), &src.img(), static_cast<DirectionOption>(2)), -4);
  // The destination read back as bytes overlaps the source.
  PixImg alias = dst.img();
  alias.scalar_type = TYP_UINT8;
  EXPECT_EQ(IntegrateImage(&dst.img(), &alias), -1);
  for (TestImage* image : {&dst, &narrow, &three, &signed_bytes, &halves}) EXPECT_TRUE(image->CanariesIntact());
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(piximg_test::GetSample(dst.img(), y, x, 0), 7u);
}

}  // namespace

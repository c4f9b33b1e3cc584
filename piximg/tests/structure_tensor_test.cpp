// The structure tensor against an OpenCV composition of the same steps
// (central differences by filter2D under BORDER_REPLICATE, products, blur or
// GaussianBlur under BORDER_REFLECT, the centring subtraction), the box mean
// against cv::blur, and the refusals of the entry.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "piximg/record.h"
#include "piximg/internal/allocation_probe.h"
#include "piximg/structure_tensor.h"
#include "piximg/testing/cv_mats.h"
#include "piximg/testing/test_images.h"

namespace {

using piximg_test::Layout;
using piximg_test::MatOf;
using piximg_test::TestImage;

void FillUniform(PixImg& img, std::mt19937& rng, float lo, float hi) {
  std::uniform_real_distribution<float> d(lo, hi);
  for (int y = 0; y < img.height; ++y) {
    auto* row = reinterpret_cast<float*>(RowPtr(img, y));
    for (int i = 0; i < img.width * img.channels; ++i) row[i] = d(rng);
  }
}

// The tensor by OpenCV: three images j11, j12, j22.
std::vector<cv::Mat> CvTensor(const cv::Mat& src, bool box, bool centred, float sx, float sy) {
  cv::Mat kx = (cv::Mat_<float>(1, 3) << -1, 0, 1), ky = kx.t();
  cv::Mat ix, iy;
  cv::filter2D(src, ix, CV_32F, kx, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
  cv::filter2D(src, iy, CV_32F, ky, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
  auto smooth = [&](const cv::Mat& m) {
    cv::Mat out;
    if (box) {
      cv::blur(m, out, cv::Size(2 * static_cast<int>(sx) + 1, 2 * static_cast<int>(sy) + 1), cv::Point(-1, -1),
               cv::BORDER_REFLECT);
    } else {
      const int wx = std::max(1, static_cast<int>(0.5f + 3 * sx)), wy = std::max(1, static_cast<int>(0.5f + 3 * sy));
      cv::GaussianBlur(m, out, cv::Size(2 * wx + 1, 2 * wy + 1), sx, sy, cv::BORDER_REFLECT);
    }
    return out;
  };
  std::vector<cv::Mat> j = {smooth(ix.mul(ix)), smooth(ix.mul(iy)), smooth(iy.mul(iy))};
  if (centred) {
    const cv::Mat mx = smooth(ix), my = smooth(iy);
    j[0] -= mx.mul(mx);
    j[1] -= mx.mul(my);
    j[2] -= my.mul(my);
  }
  return j;
}

// Largest |a - b| relative to the largest |b| of the image.
double RelativeError(const cv::Mat& a, const cv::Mat& b) {
  const double scale = std::max(1e-30, cv::norm(b, cv::NORM_INF));
  return cv::norm(a, b, cv::NORM_INF) / scale;
}

TEST(StructureTensor, EqualsTheOpenCvCompositionInBothModes) {
  std::mt19937 rng(27);
  struct Case {
    int w, h, ch;
    bool box, centred;
    float sx, sy;
  } cases[] = {{40, 30, 1, true, false, 2.9f, 1.0f}, {40, 30, 1, true, true, 3.0f, 4.5f},
               {17, 23, 3, true, true, 0.5f, 7.0f},  {64, 48, 1, false, false, 1.5f, 1.5f},
               {33, 20, 2, false, true, 2.0f, 0.8f}, {5, 3, 1, true, true, 4.0f, 4.0f}};
  for (const Case& c : cases) {
    TestImage src(TYP_REAL32, c.w, c.h, c.ch, Layout::kBottomUp), j11(TYP_REAL32, c.w, c.h, c.ch),
        j12(TYP_REAL32, c.w, c.h, c.ch), j22(TYP_REAL32, c.w, c.h, c.ch);
    FillUniform(src.img(), rng, 0.0f, 255.0f);
    ASSERT_EQ(StructureTensor(j11.img(), j12.img(), j22.img(), src.img(), c.box, c.centred, c.sx, c.sy, nullptr), 0);
    cv::Mat top_down;
    cv::flip(cv::Mat(c.h, c.w, CV_MAKETYPE(CV_32F, c.ch), RowPtr(src.img(), c.h - 1),
                     static_cast<std::size_t>(-src.img().stride)),
             top_down, 0);
    const auto want = CvTensor(top_down, c.box, c.centred, c.sx, c.sy);
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << "x" << c.ch << " box " << c.box << " centred "
                                      << c.centred);
    EXPECT_LT(RelativeError(MatOf(j11.img()), want[0]), 1e-4);
    EXPECT_LT(RelativeError(MatOf(j12.img()), want[1]), 1e-4);
    EXPECT_LT(RelativeError(MatOf(j22.img()), want[2]), 1e-4);
    EXPECT_TRUE(j11.CanariesIntact() && j12.CanariesIntact() && j22.CanariesIntact());
  }
}

TEST(StructureTensor, AConstantImageGivesZeroAndSizesBelowOneCopyTheProducts) {
  TestImage src(TYP_REAL32, 9, 7, 1), j11(TYP_REAL32, 9, 7, 1), j12(TYP_REAL32, 9, 7, 1), j22(TYP_REAL32, 9, 7, 1);
  cv::Mat s = MatOf(src.img());
  s.setTo(42.0f);
  for (bool box : {true, false})
    for (bool centred : {true, false}) {
      ASSERT_EQ(StructureTensor(j11.img(), j12.img(), j22.img(), src.img(), box, centred, 2.0f, 2.0f, nullptr), 0);
      for (TestImage* j : {&j11, &j12, &j22}) EXPECT_EQ(cv::norm(MatOf(j->img()), cv::NORM_INF), 0.0);
    }
  std::mt19937 rng(2);
  FillUniform(src.img(), rng, -10, 10);
  ASSERT_EQ(StructureTensor(j11.img(), j12.img(), j22.img(), src.img(), true, false, 0.9f, 0.5f, nullptr), 0);
  const auto want = CvTensor(MatOf(src.img()), true, false, 0.0f, 0.0f);
  EXPECT_EQ(cv::norm(MatOf(j12.img()), want[1], cv::NORM_INF), 0.0);
  ASSERT_EQ(StructureTensor(j11.img(), j12.img(), j22.img(), src.img(), true, true, 0.9f, 0.5f, nullptr), 0);
  EXPECT_EQ(cv::norm(MatOf(j11.img()), cv::NORM_INF), 0.0);
}

TEST(StructureTensor, RefusesBadArgumentsWithoutWriting) {
  TestImage src(TYP_REAL32, 8, 6, 1), j11(TYP_REAL32, 8, 6, 1), j12(TYP_REAL32, 8, 6, 1), j22(TYP_REAL32, 8, 6, 1),
      small(TYP_REAL32, 8, 5, 1), bytes(TYP_UINT8, 8, 6, 1);
  std::mt19937 rng(4);
  for (TestImage* t : {&src, &j11, &j12, &j22}) t->FillRandom(rng);
  const auto b11 = j11.Bytes(), b12 = j12.Bytes(), b22 = j22.Bytes();
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const int reserved = 0;
  EXPECT_EQ(StructureTensor(j11.img(), small.img(), j22.img(), src.img(), true, true, 1, 1, nullptr), -1);
  EXPECT_EQ(StructureTensor(j11.img(), j12.img(), j22.img(), bytes.img(), true, true, 1, 1, nullptr), -1);
  EXPECT_EQ(StructureTensor(j11.img(), j12.img(), j22.img(), src.img(), true, true, 1, 1, &reserved), -1);
  EXPECT_EQ(StructureTensor(j11.img(), j11.img(), j22.img(), src.img(), true, true, 1, 1, nullptr), -1);
  for (bool box : {true, false})
    for (float bad : {-1.0f, nan, inf, 3.0e6f}) {
      EXPECT_EQ(StructureTensor(j11.img(), j12.img(), j22.img(), src.img(), box, false, bad, 1, nullptr), -1) << bad;
      EXPECT_EQ(StructureTensor(j11.img(), j12.img(), j22.img(), src.img(), box, false, 1, bad, nullptr), -1) << bad;
    }
  EXPECT_EQ(StructureTensor(j11.img(), j12.img(), j22.img(), src.img(), true, false, 1.0f + (1 << 20), 1, nullptr),
            -1);
  PixImg part{};
  ASSERT_EQ(piximg::GetRegion(part, j11.img(), 0, 0, 8, 5), 0);
  TestImage a(TYP_REAL32, 8, 5, 1), b(TYP_REAL32, 8, 5, 1);
  PixImg shifted{};
  ASSERT_EQ(piximg::GetRegion(shifted, j11.img(), 0, 1, 8, 5), 0);
  EXPECT_EQ(StructureTensor(a.img(), b.img(), part, shifted, true, false, 1, 1, nullptr), -1);  // partial overlap
  EXPECT_TRUE(j11.Bytes() == b11 && j12.Bytes() == b12 && j22.Bytes() == b22);
}

TEST(StructureTensor, ASourceThatIsAnOutputIsReadFromACopy) {
  TestImage src(TYP_REAL32, 12, 9, 1), j11(TYP_REAL32, 12, 9, 1), j12(TYP_REAL32, 12, 9, 1), j22(TYP_REAL32, 12, 9, 1),
      w11(TYP_REAL32, 12, 9, 1), w12(TYP_REAL32, 12, 9, 1), w22(TYP_REAL32, 12, 9, 1);
  std::mt19937 rng(8);
  FillUniform(src.img(), rng, 0, 1);
  MatOf(src.img()).copyTo(MatOf(j12.img()));
  ASSERT_EQ(StructureTensor(w11.img(), w12.img(), w22.img(), src.img(), true, true, 2, 1, nullptr), 0);
  ASSERT_EQ(StructureTensor(j11.img(), j12.img(), j22.img(), j12.img(), true, true, 2, 1, nullptr), 0);
  for (auto [got, want] : {std::pair{&j11, &w11}, std::pair{&j12, &w12}, std::pair{&j22, &w22}})
    EXPECT_TRUE(piximg_test::SameSamples(got->img(), want->img()));
}

TEST(CentralDifferenceGradient, DifferencesAreNotHalvedAndRepeatTheEdge) {
  TestImage src(TYP_REAL32, 4, 1, 1), dx(TYP_REAL32, 4, 1, 1), dy(TYP_REAL32, 4, 1, 1);
  const float row[] = {1, 4, 9, 16};
  std::memcpy(RowPtr(src.img(), 0), row, sizeof row);
  ASSERT_EQ(CentralDifferenceGradient(&dx.img(), &dy.img(), src.img()), 0);
  float got[4];
  std::memcpy(got, RowPtr(dx.img(), 0), sizeof got);
  EXPECT_EQ(got[0], 3.0f);
  EXPECT_EQ(got[1], 8.0f);
  EXPECT_EQ(got[2], 12.0f);
  EXPECT_EQ(got[3], 7.0f);
  EXPECT_EQ(cv::norm(MatOf(dy.img()), cv::NORM_INF), 0.0);
  TestImage bytes(TYP_UINT8, 4, 1, 1), wide(TYP_REAL32, 5, 1, 1);
  EXPECT_EQ(CentralDifferenceGradient(&dx.img(), nullptr, bytes.img()), -1);
  EXPECT_EQ(CentralDifferenceGradient(&wide.img(), nullptr, src.img()), -1);
  EXPECT_EQ(CentralDifferenceGradient(&dx.img(), &dx.img(), src.img()), -1);
  EXPECT_EQ(CentralDifferenceGradient(nullptr, &dy.img(), src.img()), 0);
}

TEST(BoxMeanFilterReal32Kernel, EqualsCvBlurWithMirroredBorders) {
  std::mt19937 rng(31);
  for (auto [w, h, ch, rx, ry] : {std::tuple{50, 40, 1, 1, 7}, std::tuple{31, 17, 3, 7, 1},
                                  std::tuple{64, 64, 1, 31, 31}, std::tuple{2, 3, 1, 3, 0},
                                  std::tuple{9, 1, 2, 0, 3}}) {
    TestImage src(TYP_REAL32, w, h, ch), dst(TYP_REAL32, w, h, ch);
    FillUniform(src.img(), rng, -100, 100);
    ASSERT_EQ(BoxMeanFilterReal32Kernel(dst.img(), src.img(), rx, ry), 0);
    cv::Mat want;
    cv::blur(MatOf(src.img()), want, cv::Size(2 * rx + 1, 2 * ry + 1), cv::Point(-1, -1), cv::BORDER_REFLECT);
    EXPECT_LT(cv::norm(MatOf(dst.img()), want, cv::NORM_INF), 1e-3) << w << "x" << h << " r " << rx << "," << ry;
  }
  // A 3-row column [0, 3, 6] with radius 1 gives [1, 3, 5].
  TestImage col(TYP_REAL32, 1, 3, 1), out(TYP_REAL32, 1, 3, 1);
  for (int y = 0; y < 3; ++y) {
    const float v = 3.0f * y;
    std::memcpy(RowPtr(col.img(), y), &v, 4);
  }
  ASSERT_EQ(BoxMeanFilterReal32Kernel(out.img(), col.img(), 0, 1), 0);
  for (int y = 0; y < 3; ++y) {
    float v;
    std::memcpy(&v, RowPtr(out.img(), y), 4);
    EXPECT_EQ(v, 1.0f + 2.0f * y);
  }
}

}  // namespace

namespace {

TEST(StructureTensor, RefusedMemoryLeavesNothingBehind) {
  TestImage src(TYP_REAL32, 12, 9, 1), j11(TYP_REAL32, 12, 9, 1), j12(TYP_REAL32, 12, 9, 1), j22(TYP_REAL32, 12, 9, 1);
  std::mt19937 rng(3);
  FillUniform(src.img(), rng, 0, 1);
  int refused = 0;
  for (bool box : {true, false})
    for (int granted = 0; granted < 16; ++granted) {
      const std::int64_t live = piximg_testing::LiveAllocations();
      piximg_testing::FailAllocationsAfter(granted);
      const int rc = StructureTensor(j11.img(), j12.img(), j22.img(), src.img(), box, true, 2, 3, nullptr);
      piximg_testing::FailAllocationsAfter(-1);
      EXPECT_TRUE(rc == 0 || rc == -2) << granted << ": " << rc;
      EXPECT_EQ(piximg_testing::LiveAllocations(), live) << granted;
      refused += rc == -2;
    }
  EXPECT_GE(refused, 10);
}

}  // namespace

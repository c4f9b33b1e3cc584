// The median and range-mean filters: all six border options, 1 to 16
// channels, in place and not, against a NumPy reference of their rules and
// ImageMagick's medians (tests/data/make_rank_fixtures.py), OpenCV's
// medianBlur and box sums, the worked rows, the mended corner cases and the
// refusals.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "piximg/internal/allocation_probe.h"
#include "piximg/rank_filters.h"
#include "piximg/record.h"
#include "piximg/testing/cv_mats.h"
#include "piximg/testing/test_images.h"
#include "piximg/tests/fixture_files.h"

namespace {

using piximg_test::CaseFile;
using piximg_test::ForBothVectorPaths;
using piximg_test::GetPacked;
using piximg_test::Layout;
using piximg_test::MatOf;
using piximg_test::PutPacked;
using piximg_test::TestImage;

int Filter(int kind, PixImg* dst, const PixImg* src, int wx, int wy, int border, const std::uint8_t* value,
           float r) {
  return kind == 0 ? MedianFilterImage(dst, src, wx, wy, static_cast<BorderOption>(border), value)
                   : RangeMeanFilterImage(dst, src, wx, wy, static_cast<BorderOption>(border), value, r);
}

TEST(RankFilters, MatchTheReferences) {
  CaseFile file("rank_cases.bin", "QZRK");
  ASSERT_TRUE(file.ok());
  int cases = 0;
  while (cases < file.count()) {
    const int kind = file.Int(), channels = file.Int(), width = file.Int(), height = file.Int();
    const int wx = file.Int(), wy = file.Int(), border = file.Int(), margin = file.Int();
    const std::int32_t bits = file.Int();
    float r;
    std::memcpy(&r, &bits, 4);
    const auto value = file.Bytes(16);
    const int full_w = width + 2 * margin, full_h = height + 2 * margin;
    const auto src_bytes = file.Bytes(static_cast<std::size_t>(full_w) * full_h * channels);
    const auto want = file.Bytes(static_cast<std::size_t>(width) * height * channels);
    ASSERT_TRUE(file.ok());
    ++cases;
    SCOPED_TRACE(::testing::Message() << (kind == 0 ? "median" : "range mean") << ", " << width << "x" << height
                                      << "x" << channels << ", wings " << wx << "," << wy << ", border "
                                      << border << ", r " << r);
    const Layout layout = cases % 3 == 0 ? Layout::kTight : cases % 3 == 1 ? Layout::kPadded : Layout::kBottomUp;
    TestImage full(TYP_UINT8, full_w, full_h, channels, layout);
    PutPacked(full.img(), src_bytes.data());
    PixImg src{};
    piximg::GetRegion(src, full.img(), margin, margin, width, height);
    ForBothVectorPaths([&] {
      TestImage dst(TYP_UINT8, width, height, channels, layout);
      ASSERT_EQ(Filter(kind, &dst.img(), &src, wx, wy, border, value.data(), r), 0);
      EXPECT_EQ(GetPacked(dst.img()), want);
      EXPECT_TRUE(dst.CanariesIntact());
      // In place: the same pixels, filtered over themselves (under BO_IGNORE
      // reading the same margin).
      TestImage again(TYP_UINT8, full_w, full_h, channels, layout);
      PutPacked(again.img(), src_bytes.data());
      PixImg region{};
      piximg::GetRegion(region, again.img(), margin, margin, width, height);
      ASSERT_EQ(Filter(kind, &region, &region, wx, wy, border, value.data(), r), 0);
      EXPECT_EQ(GetPacked(region), want);
      EXPECT_TRUE(again.CanariesIntact());
    });
  }
  EXPECT_TRUE(file.done());
}

// Square windows under BO_REPEAT are OpenCV's medianBlur (border replicated).
TEST(MedianFilterImage, AgreesWithOpenCvMedianBlur) {
  std::mt19937 rng(2826);
  for (int channels : {1, 3, 4})
    for (int wing : {1, 2, 3}) {
      SCOPED_TRACE(::testing::Message() << channels << " ch, wing " << wing);
      TestImage src(TYP_UINT8, 101, 67, channels);
      src.FillRandom(rng);
      cv::Mat want;
      cv::medianBlur(MatOf(src.img()), want, 2 * wing + 1);
      ForBothVectorPaths([&] {
        TestImage dst(TYP_UINT8, 101, 67, channels);
        ASSERT_EQ(MedianFilterImage(&dst.img(), &src.img(), wing, wing, BO_REPEAT), 0);
        EXPECT_EQ(cv::norm(MatOf(dst.img()), want, cv::NORM_INF), 0.0);
      });
    }
}

// Images wide enough for whole vector steps between the edge strips, under
// the five options that define every window position, against the rules
// computed window by window: positions folded here by their definitions, the
// median as the t-th smallest, the band mean rounded half up.
TEST(RankFilters, WideImagesFollowTheWindowRules) {
  std::mt19937 rng(2829);
  const auto fold = [](int border, int i, int n) {
    if (i >= 0 && i < n) return i;
    switch (border) {
      case BO_REPEAT: return i < 0 ? 0 : n - 1;
      case BO_CYCLIC: return ((i % n) + n) % n;
      case BO_SYMMETRIC: {
        const int m = ((i % (2 * n)) + 2 * n) % (2 * n);
        return m < n ? m : 2 * n - 1 - m;
      }
      default: return -1;  // BO_CONSTANT
    }
  };
  const std::uint8_t value[4] = {3, 200, 77, 128};
  const int width = 83, height = 23;
  for (int channels : {1, 3, 4})
    for (int wing : {1, 2, 3})
      for (int border : {BO_REPEAT, BO_CYCLIC, BO_SYMMETRIC, BO_CONSTANT})
        for (int kind : {0, 1}) {
          SCOPED_TRACE(::testing::Message() << (kind == 0 ? "median" : "range mean") << ", " << channels
                                            << " ch, wing " << wing << ", border " << border);
          TestImage src(TYP_UINT8, width, height, channels);
          src.FillRandom(rng);
          const float r = 0.1f;  // e = 26
          std::vector<std::uint8_t> want(static_cast<std::size_t>(width) * height * channels);
          std::vector<int> samples;
          for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
              for (int k = 0; k < channels; ++k) {
                samples.clear();
                for (int i = y - wing; i <= y + wing; ++i)
                  for (int j = x - wing; j <= x + wing; ++j) {
                    const int fi = fold(border, i, height), fj = fold(border, j, width);
                    samples.push_back(fi < 0 || fj < 0 ? value[k] : RowPtr(src.img(), fi)[fj * channels + k]);
                  }
                int out;
                if (kind == 0) {
                  std::sort(samples.begin(), samples.end());
                  out = samples[samples.size() / 2];
                } else {
                  const int centre = RowPtr(src.img(), y)[x * channels + k];
                  int m = 0, sum = 0;
                  for (int v : samples)
                    if (std::abs(v - centre) <= 26) {
                      ++m;
                      sum += v;
                    }
                  out = (2 * sum + m) / (2 * m);
                }
                want[(static_cast<std::size_t>(y) * width + x) * channels + k] = static_cast<std::uint8_t>(out);
              }
          ForBothVectorPaths([&] {
            TestImage dst(TYP_UINT8, width, height, channels);
            ASSERT_EQ(Filter(kind, &dst.img(), &src.img(), wing, wing, border, value, r), 0);
            EXPECT_EQ(GetPacked(dst.img()), want);
          });
        }
}

// At r = 1 every window sample is in the band: the exact box mean rounded half
// up, from OpenCV's box sums, under the options OpenCV shares.
TEST(RangeMeanFilterImage, WholeBandIsTheRoundedBoxMean) {
  std::mt19937 rng(2827);
  struct Case {
    int border, cv_border, wx, wy, channels;
  };
  const Case cases[] = {{BO_REPEAT, cv::BORDER_REPLICATE, 4, 4, 1},  {BO_SYMMETRIC, cv::BORDER_REFLECT, 2, 5, 3},
                        {BO_CONSTANT, cv::BORDER_CONSTANT, 3, 1, 4}, {BO_REPEAT, cv::BORDER_REPLICATE, 10, 12, 2},
                        {BO_SYMMETRIC, cv::BORDER_REFLECT, 0, 7, 1}};
  const std::uint8_t value[4] = {7, 250, 0, 128};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "border " << c.border << ", wings " << c.wx << "," << c.wy);
    TestImage src(TYP_UINT8, 93, 71, c.channels), dst(TYP_UINT8, 93, 71, c.channels);
    src.FillRandom(rng);
    ASSERT_EQ(RangeMeanFilterImage(&dst.img(), &src.img(), c.wx, c.wy, static_cast<BorderOption>(c.border), value,
                                   1.0f),
              0);
    cv::Mat sums;
    cv::boxFilter(MatOf(src.img()), sums, CV_32S, cv::Size(2 * c.wx + 1, 2 * c.wy + 1), cv::Point(-1, -1), false,
                  c.cv_border);
    if (c.border == BO_CONSTANT) {
      // OpenCV's constant border is zero: add the border value's share.
      cv::Mat ones(71, 93, CV_32S, cv::Scalar(1)), inside;
      cv::boxFilter(ones, inside, CV_32S, cv::Size(2 * c.wx + 1, 2 * c.wy + 1), cv::Point(-1, -1), false,
                    cv::BORDER_CONSTANT);
      std::vector<cv::Mat> planes;
      cv::split(sums, planes);
      for (int k = 0; k < c.channels; ++k) planes[k] += (static_cast<int>((2 * c.wx + 1) * (2 * c.wy + 1)) - inside) * value[k];
      cv::merge(planes, sums);
    }
    const int n = (2 * c.wx + 1) * (2 * c.wy + 1);
    const cv::Mat got = MatOf(dst.img());
    for (int y = 0; y < 71; ++y)
      for (int x = 0; x < 93; ++x)
        for (int k = 0; k < c.channels; ++k) {
          const int s = sums.ptr<int>(y)[x * c.channels + k];
          ASSERT_EQ(got.ptr<std::uint8_t>(y)[x * c.channels + k], (2 * s + n) / (2 * n)) << y << "," << x;
        }
  }
}

std::vector<int> FilterRow(int kind, std::vector<std::uint8_t> row, int wing_x, int border, std::uint8_t value,
                           float r = 0.0f) {
  const int w = static_cast<int>(row.size());
  TestImage src(TYP_UINT8, w, 1, 1), dst(TYP_UINT8, w, 1, 1);
  std::memcpy(RowPtr(src.img(), 0), row.data(), row.size());
  EXPECT_EQ(Filter(kind, &dst.img(), &src.img(), wing_x, 0, border, &value, r), 0);
  const std::uint8_t* out = RowPtr(dst.img(), 0);
  return std::vector<int>(out, out + w);
}

TEST(RankFilters, WorkedRows) {
  using V = std::vector<int>;
  const std::vector<std::uint8_t> row = {10, 20, 30, 40, 50};
  const struct {
    int kind, wing, border;
    std::uint8_t value;
    float r;
    V want;
  } cases[] = {
      {0, 2, BO_REPEAT, 0, 0, {10, 20, 30, 40, 50}},   {0, 2, BO_CYCLIC, 0, 0, {30, 30, 30, 30, 30}},
      {0, 2, BO_SYMMETRIC, 0, 0, {20, 20, 30, 40, 40}}, {0, 2, BO_CONSTANT, 0, 0, {10, 20, 30, 30, 30}},
      {0, 2, BO_VOID, 0, 0, {20, 30, 30, 40, 40}},     {0, 1, BO_CYCLIC, 0, 0, {20, 20, 30, 40, 40}},
      // Two samples at the edge: the upper one.
      {0, 1, BO_VOID, 0, 0, {20, 20, 30, 40, 50}},
      {1, 2, BO_REPEAT, 0, 1.0f, {16, 22, 30, 38, 44}}, {1, 2, BO_CYCLIC, 0, 1.0f, {30, 30, 30, 30, 30}},
      {1, 2, BO_SYMMETRIC, 0, 1.0f, {18, 22, 30, 38, 42}}, {1, 2, BO_CONSTANT, 0, 1.0f, {12, 20, 30, 28, 24}},
      {1, 2, BO_VOID, 0, 1.0f, {20, 25, 30, 35, 40}},
      // e = 15: the band 0 .. 25 of 10 holds 10, 10, 10 and 20, whose mean 12.5 rounds up.
      {1, 2, BO_REPEAT, 0, 15.0f / 256, {13, 18, 30, 43, 48}},
      {1, 2, BO_CONSTANT, 255, 15.0f / 256, {15, 20, 30, 40, 45}},
      {1, 2, BO_VOID, 0, 0.0f, {10, 20, 30, 40, 50}},  {1, 2, BO_REPEAT, 0, -1.5f / 256, {0, 0, 0, 0, 0}},
      // A huge parameter is the whole band.
      {1, 2, BO_REPEAT, 0, 1e30f, {16, 22, 30, 38, 44}},
  };
  for (const auto& c : cases) EXPECT_EQ(FilterRow(c.kind, row, c.wing, c.border, c.value, c.r), c.want) << c.border;
  // Where the window leaves the image under BO_VOID the count falls: the
  // medians of 9 4 1, 9 4 1 2, 9 4 1 2 3, 4 1 2 3 and 1 2 3.
  EXPECT_EQ(FilterRow(0, {9, 4, 1, 2, 3}, 2, BO_VOID, 0), (V{4, 4, 3, 3, 2}));
  // A column 10, 20, 30 with wing_y 1: row 0 under each option.
  const struct {
    int border;
    int median, mean;
  } column[] = {{BO_REPEAT, 10, 13}, {BO_CYCLIC, 20, 20}, {BO_SYMMETRIC, 10, 13}, {BO_CONSTANT, 10, 10}, {BO_VOID, 20, 15}};
  for (const auto& c : column) {
    TestImage src(TYP_UINT8, 1, 3, 1), dst(TYP_UINT8, 1, 3, 1);
    for (int y = 0; y < 3; ++y) RowPtr(src.img(), y)[0] = static_cast<std::uint8_t>(10 * (y + 1));
    const std::uint8_t zero = 0;
    ASSERT_EQ(MedianFilterImage(&dst.img(), &src.img(), 0, 1, static_cast<BorderOption>(c.border), &zero), 0);
    EXPECT_EQ(RowPtr(dst.img(), 0)[0], c.median) << c.border;
    ASSERT_EQ(RangeMeanFilterImage(&dst.img(), &src.img(), 0, 1, static_cast<BorderOption>(c.border), &zero, 1.0f), 0);
    EXPECT_EQ(RowPtr(dst.img(), 0)[0], c.mean) << c.border;
  }
  // Three channels under a constant border of (5, 6, 7).
  TestImage rgb(TYP_UINT8, 3, 1, 3), rgb_out(TYP_UINT8, 3, 1, 3);
  for (int x = 0; x < 3; ++x)
    for (int k = 0; k < 3; ++k) RowPtr(rgb.img(), 0)[3 * x + k] = static_cast<std::uint8_t>(100 + 10 * k);
  const std::uint8_t border[3] = {5, 6, 7};
  ASSERT_EQ(RangeMeanFilterImage(&rgb_out.img(), &rgb.img(), 1, 0, BO_CONSTANT, border, 1.0f), 0);
  const std::uint8_t* out = RowPtr(rgb_out.img(), 0);
  EXPECT_EQ(V(out, out + 9), (V{68, 75, 82, 100, 110, 120, 68, 75, 82}));
}

// The band's sum of a window of more than 8,421,504 samples of 255 passes 32
// bits: the mean is still 255.
TEST(RangeMeanFilterImage, SumsOfHugeWindows) {
  const int wing = 1451, side = 2 * wing;  // 2903 x 2903 = 8,427,409 samples a window
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(2 * side) * (2 * side), 255);
  PixImg big{};
  ASSERT_EQ(piximg::WrapSolidBuffer(big, buffer.data(), 2 * side, 2 * side, 1), 0);
  PixImg region{};
  ASSERT_EQ(piximg::GetRegion(region, big, wing, wing, side, side), 0);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(side) * side, 0);
  PixImg dst{};
  ASSERT_EQ(piximg::WrapSolidBuffer(dst, out.data(), side, side, 1), 0);
  ASSERT_EQ(RangeMeanFilterImage(&dst, &region, wing, wing, BO_IGNORE, nullptr, 1.0f), 0);
  EXPECT_EQ(std::count(out.begin(), out.end(), 255), static_cast<std::ptrdiff_t>(out.size()));
}

TEST(RankFilters, Refusals) {
  std::mt19937 rng(2828);
  for (int kind : {0, 1}) {
    SCOPED_TRACE(kind == 0 ? "median" : "range mean");
    TestImage src(TYP_UINT8, 9, 7, 3), dst(TYP_UINT8, 9, 7, 3);
    src.FillRandom(rng);
    dst.FillRandom(rng);
    const auto before = dst.Bytes();
    const std::uint8_t value[3] = {1, 2, 3};
    TestImage narrow(TYP_UINT8, 8, 7, 3), grey(TYP_UINT8, 9, 7, 1), wide(TYP_UINT16, 9, 7, 3);
    EXPECT_EQ(Filter(kind, &dst.img(), &narrow.img(), 1, 1, BO_REPEAT, nullptr, 1), -1);
    EXPECT_EQ(Filter(kind, &dst.img(), &grey.img(), 1, 1, BO_REPEAT, nullptr, 1), -1);
    EXPECT_EQ(Filter(kind, &wide.img(), &wide.img(), 1, 1, BO_REPEAT, nullptr, 1), -1);
    EXPECT_EQ(Filter(kind, &dst.img(), &src.img(), -1, 1, BO_REPEAT, nullptr, 1), -1);
    EXPECT_EQ(Filter(kind, &dst.img(), &src.img(), 1, 1, BO_CONSTANT, nullptr, 1), -1);
    EXPECT_EQ(Filter(kind, &dst.img(), &src.img(), 1, 1, 6, value, 1), -1);
    EXPECT_EQ(Filter(kind, &dst.img(), &src.img(), 1, 1, -1, value, 1), -1);
    EXPECT_EQ(Filter(kind, nullptr, &src.img(), 1, 1, BO_REPEAT, nullptr, 1), -1);
    EXPECT_EQ(Filter(kind, &dst.img(), nullptr, 1, 1, BO_REPEAT, nullptr, 1), -1);
    PixImg no_pixels = src.img();
    no_pixels.p_zero_line = nullptr;
    EXPECT_EQ(Filter(kind, &dst.img(), &no_pixels, 1, 1, BO_REPEAT, nullptr, 1), -1);
    if (kind == 1) {
      EXPECT_EQ(Filter(kind, &dst.img(), &src.img(), 1, 1, BO_REPEAT, nullptr, std::nanf("")), -1);
    }
    // dst one row down the source's own buffer, the same stride.
    PixImg shifted = src.img();
    shifted.height -= 1;
    shifted.p_zero_line = RowPtr(src.img(), 1);
    PixImg upper = src.img();
    upper.height -= 1;
    const auto source_before = src.Bytes();
    EXPECT_EQ(Filter(kind, &shifted, &upper, 1, 1, BO_REPEAT, nullptr, 1), -1);
    EXPECT_EQ(src.Bytes(), source_before);
    // Channel counts outside 1 .. 16: -3, before the copy of an in-place
    // call is made (every allocation failing).
    for (int channels : {0, 17}) {
      PixImg odd = src.img();
      odd.channels = channels;
      odd.width = channels == 0 ? 9 : 1;
      piximg_testing::FailAllocationsAfter(0);
      EXPECT_EQ(Filter(kind, &odd, &odd, 1, 1, BO_REPEAT, nullptr, 1), -3) << channels;
      piximg_testing::FailAllocationsAfter(-1);
    }
    // In place, without memory for the copy.
    const std::int64_t live = piximg_testing::LiveAllocations();
    piximg_testing::FailAllocationsAfter(0);
    EXPECT_EQ(Filter(kind, &src.img(), &src.img(), 1, 1, BO_REPEAT, nullptr, 1), -2);
    EXPECT_EQ(Filter(kind, &src.img(), &src.img(), 1, 1, BO_IGNORE, nullptr, 1), -2);
    piximg_testing::FailAllocationsAfter(-1);
    EXPECT_EQ(piximg_testing::LiveAllocations(), live);
    EXPECT_EQ(src.Bytes(), source_before);
    // BO_IGNORE reads a margin, which must lie in the source's pixel block.
    piximg::ImageGuard owned;
    ASSERT_EQ(piximg::SetupPrototype(owned.get(), 9, 7, 3, TYP_UINT8), 0);
    EXPECT_EQ(Filter(kind, &dst.img(), &owned.get(), 1, 1, BO_IGNORE, nullptr, 1), -1);
    EXPECT_EQ(dst.Bytes(), before);
    // Huge wings leave the image unfiltered, without overflow.
    for (int wing : {1 << 30, std::numeric_limits<int>::max()}) {
      ASSERT_EQ(Filter(kind, &dst.img(), &src.img(), wing, wing, BO_SYMMETRIC, nullptr, 0.3f), 0);
      EXPECT_EQ(GetPacked(dst.img()), GetPacked(src.img()));
    }
    // BO_REPEAT reads no border value.
    EXPECT_EQ(Filter(kind, &dst.img(), &src.img(), 1, 1, BO_REPEAT, nullptr, 1), 0);
  }
}

}  // namespace

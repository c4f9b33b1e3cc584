// GetImageValueBounds on every accepted type against a plain scan (in the
// type's own order), cv::minMaxLoc as an oracle, the edge cases of the vector
// scans and the refusals.

#include "piximg/value_bounds.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <type_traits>

#include "piximg/testing/cv_mats.h"
#include "piximg/testing/test_images.h"
#include "piximg/tests/typed_samples.h"

namespace {

using piximg_test::Get;
using piximg_test::Layout;
using piximg_test::MatOf;
using piximg_test::Set;
using piximg_test::TestImage;

template <typename T>
void ExpectBoundsOfRandomImage(int width, int height, int channels, Layout layout,
                               std::mt19937& rng) {
  TestImage img(kPixTypeOf<T>, width, height, channels, layout);
  img.FillRandom(rng);
  bool first = true;
  T lo{}, hi{};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c) {
        T v = Get<T>(img.img(), y, x, c);
        if constexpr (std::is_floating_point_v<T>) {
          if (std::isnan(v)) {  // random bits: keep the model simple, no NaNs
            v = T(1);
            Set<T>(img.img(), y, x, c, v);
          }
        }
        if (first || v < lo) lo = v;
        if (first || v > hi) hi = v;
        first = false;
      }
  T got_lo{}, got_hi{};
  ASSERT_EQ(GetImageValueBounds(&got_lo, &got_hi, &img.img()), 0);
  EXPECT_EQ(got_lo, lo);
  EXPECT_EQ(got_hi, hi);
}

TEST(GetImageValueBounds, EveryTypeMatchesThePlainScan) {
  std::mt19937 rng(21);
  const struct {
    int width, height, channels;
    Layout layout;
  } shapes[] = {{1, 1, 1, Layout::kPadded},  {37, 5, 3, Layout::kPadded},
                {64, 9, 1, Layout::kTight},  {13, 11, 2, Layout::kBottomUp},
                {5, 40, 4, Layout::kTight}};
  for (const auto& s : shapes) {
    SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << "x" << s.channels << " "
                                    << piximg_test::LayoutName(s.layout));
    ExpectBoundsOfRandomImage<std::uint8_t>(s.width, s.height, s.channels, s.layout, rng);
    ExpectBoundsOfRandomImage<std::uint16_t>(s.width, s.height, s.channels, s.layout, rng);
    ExpectBoundsOfRandomImage<std::uint32_t>(s.width, s.height, s.channels, s.layout, rng);
    ExpectBoundsOfRandomImage<std::uint64_t>(s.width, s.height, s.channels, s.layout, rng);
    ExpectBoundsOfRandomImage<std::int8_t>(s.width, s.height, s.channels, s.layout, rng);
    ExpectBoundsOfRandomImage<std::int16_t>(s.width, s.height, s.channels, s.layout, rng);
    ExpectBoundsOfRandomImage<std::int32_t>(s.width, s.height, s.channels, s.layout, rng);
    ExpectBoundsOfRandomImage<std::int64_t>(s.width, s.height, s.channels, s.layout, rng);
    ExpectBoundsOfRandomImage<real32_t>(s.width, s.height, s.channels, s.layout, rng);
    ExpectBoundsOfRandomImage<real64_t>(s.width, s.height, s.channels, s.layout, rng);
  }
}

TEST(GetImageValueBounds, AgreesWithOpenCvMinMaxLoc) {
  std::mt19937 rng(4);
  std::normal_distribution<float> value(0, 1000);
  TestImage img(TYP_REAL32, 301, 57, 1, Layout::kTight);
  cv::Mat m = MatOf(img.img());
  for (int y = 0; y < 57; ++y)
    for (int x = 0; x < 301; ++x) m.at<float>(y, x) = value(rng);
  double cv_lo = 0, cv_hi = 0;
  cv::minMaxLoc(m, &cv_lo, &cv_hi);
  float lo = 0, hi = 0;
  ASSERT_EQ(GetImageValueBounds(&lo, &hi, &img.img()), 0);
  EXPECT_EQ(lo, static_cast<float>(cv_lo));
  EXPECT_EQ(hi, static_cast<float>(cv_hi));
}

TEST(GetImageValueBounds, EdgeCases) {
  {
    SCOPED_TRACE("one pixel gives itself twice");
    TestImage img(TYP_INT16, 1, 1, 1);
    Set<std::int16_t>(img.img(), 0, 0, 0, -1234);
    std::int16_t lo = 0, hi = 0;
    ASSERT_EQ(GetImageValueBounds(&lo, &hi, &img.img()), 0);
    EXPECT_EQ(lo, -1234);
    EXPECT_EQ(hi, -1234);
  }
  {
    SCOPED_TRACE("uint32 compares unsigned");
    TestImage img(TYP_UINT32, 2, 1, 1);
    Set<std::uint32_t>(img.img(), 0, 0, 0, 0x80000000u);
    Set<std::uint32_t>(img.img(), 0, 1, 0, 1u);
    std::uint32_t lo = 0, hi = 0;
    ASSERT_EQ(GetImageValueBounds(&lo, &hi, &img.img()), 0);
    EXPECT_EQ(lo, 1u);
    EXPECT_EQ(hi, 0x80000000u);
  }
  // The 16-bit row is scanned eight samples at a time: the extremes are
  // found in every lane and in the remainder.
  for (int a = 0; a < 17; ++a)
    for (int b = 0; b < 17; ++b) {
      if (a == b) continue;
      TestImage img(TYP_UINT16, 17, 1, 1);
      for (int x = 0; x < 17; ++x) Set<std::uint16_t>(img.img(), 0, x, 0, 100);
      Set<std::uint16_t>(img.img(), 0, a, 0, 40000);
      Set<std::uint16_t>(img.img(), 0, b, 0, 1);
      std::uint16_t lo = 0, hi = 0;
      ASSERT_EQ(GetImageValueBounds(&lo, &hi, &img.img()), 0);
      EXPECT_EQ(lo, 1) << a << " " << b;
      EXPECT_EQ(hi, 40000) << a << " " << b;
    }
}

TEST(GetImageValueBounds, NanSamplesArePassedOver) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  TestImage img(TYP_REAL32, 11, 2, 1);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 11; ++x) Set<float>(img.img(), y, x, 0, nan);
  float lo = 0, hi = 0;
  ASSERT_EQ(GetImageValueBounds(&lo, &hi, &img.img()), 0);
  EXPECT_TRUE(std::isnan(lo) && std::isnan(hi)) << "only NaNs";
  Set<float>(img.img(), 1, 9, 0, -3.5f);
  Set<float>(img.img(), 0, 2, 0, 8.0f);
  ASSERT_EQ(GetImageValueBounds(&lo, &hi, &img.img()), 0);
  EXPECT_EQ(lo, -3.5f);
  EXPECT_EQ(hi, 8.0f);
}

TEST(GetImageValueBounds, Refusals) {
  TestImage half(TYP_REAL16, 4, 4, 1), bits(TYP_UINT1, 16, 4, 1), bytes(TYP_UINT8, 4, 4, 1);
  std::uint64_t lo = 0x1111, hi = 0x2222;
  EXPECT_EQ(GetImageValueBounds(&lo, &hi, &half.img()), -3);
  EXPECT_EQ(GetImageValueBounds(&lo, &hi, &bits.img()), -3);
  EXPECT_EQ(GetImageValueBounds(&lo, &hi, nullptr), -1);
  EXPECT_EQ(GetImageValueBounds(nullptr, &hi, &bytes.img()), -1);
  EXPECT_EQ(GetImageValueBounds(&lo, nullptr, &bytes.img()), -1);
  PixImg unset = bytes.img();
  unset.scalar_type = -1;
  EXPECT_EQ(GetImageValueBounds(&lo, &hi, &unset), -1);
  PixImg empty = bytes.img();
  empty.width = 0;
  EXPECT_EQ(GetImageValueBounds(&lo, &hi, &empty), -1);
  EXPECT_EQ(lo, 0x1111u);
  EXPECT_EQ(hi, 0x2222u);
}

}  // namespace

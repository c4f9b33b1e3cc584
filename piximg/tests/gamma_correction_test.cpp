// GammaCorrectionImage: the worked values, every 8- and 16-bit sample against
// the defining formula, real samples against std::pow, and the refusals.

#include "piximg/gamma_correction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "piximg/testing/test_images.h"
#include "piximg/tests/typed_samples.h"

namespace {

using piximg_test::Get;
using piximg_test::Layout;
using piximg_test::Set;
using piximg_test::TestImage;

// The defining formula: x = u / m in single precision, m x^gamma in double
// precision (rounded to single precision for 8-bit samples), plus 0.5,
// truncated, at most the type's largest value.
std::uint8_t Model8(int u, float m, float gamma) {
  const float x = static_cast<float>(u) / m;
  const float p = static_cast<float>(std::pow(double{x}, double{gamma}) * m);
  const double r = std::floor(double{p} + 0.5);
  return static_cast<std::uint8_t>(r > 255 ? 255 : r);
}
std::uint16_t Model16(int u, float m, float gamma) {
  const float x = static_cast<float>(u) / m;
  const double r = std::floor(std::pow(double{x}, double{gamma}) * m + 0.5);
  return static_cast<std::uint16_t>(r > 65535 ? 65535 : r);
}

TEST(GammaCorrectionImage, WorkedValuesOf8BitSamples) {
  struct Case {
    const char* shows;
    float gamma;
    int in, out;
  } cases[] = {
      {"gamma 2 darkens", 2.0f, 16, 1},        {"gamma 2 halves the middle", 2.0f, 128, 64},
      {"255 becomes 254: maximum 256", 2.0f, 255, 254}, {"gamma 0.5 lifts", 0.5f, 1, 16},
      {"gamma 0.5", 0.5f, 16, 64},            {"gamma 0.5", 0.5f, 128, 181},
      {"gamma 0.5 keeps 255", 0.5f, 255, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    TestImage img(TYP_UINT8, 1, 1, 1);
    RowPtr(img.img(), 0)[0] = static_cast<std::uint8_t>(c.in);
    ASSERT_EQ(GammaCorrectionImage(&img.img(), &img.img(), c.gamma), 0);
    EXPECT_EQ(RowPtr(img.img(), 0)[0], c.out);
  }
}

TEST(GammaCorrectionImage, Every8BitValueFollowsTheFormula) {
  for (const float gamma : {0.3f, 0.5f, 1.7f, 2.2f}) {
    for (const int max : {-1, 255, 200, 0}) {
      SCOPED_TRACE(testing::Message() << "gamma " << gamma << " max " << max);
      TestImage src(TYP_UINT8, 256, 3, 1), dst(TYP_UINT8, 256, 3, 1, Layout::kBottomUp);
      for (int y = 0; y < 3; ++y)
        for (int v = 0; v < 256; ++v) RowPtr(src.img(), y)[v] = static_cast<std::uint8_t>(v);
      const std::uint8_t m = static_cast<std::uint8_t>(max);
      ASSERT_EQ(GammaCorrectionImage(&dst.img(), &src.img(), gamma, max < 0 ? nullptr : &m), 0);
      const float model_max = max < 0 ? 256.0f : static_cast<float>(max);
      for (int v = 0; v < 256; ++v) {
        // A maximum of 0 makes every quotient infinite or NaN: the result is 0.
        const std::uint8_t want = max == 0 ? 0 : Model8(v, model_max, gamma);
        ASSERT_EQ(RowPtr(dst.img(), 2)[v], want) << "value " << v;
      }
      EXPECT_TRUE(dst.CanariesIntact());
    }
  }
}

TEST(GammaCorrectionImage, SixteenBitSamplesFollowTheFormulaOnBothRoutes) {
  // A small image is computed sample by sample, a large one through a table.
  std::mt19937 rng(9);
  for (const int width : {50, 700}) {
    for (const int max : {-1, 4095}) {
      SCOPED_TRACE(testing::Message() << "width " << width << " max " << max);
      TestImage src(TYP_UINT16, width, 100, 2), dst(TYP_UINT16, width, 100, 2);
      src.FillRandom(rng);
      const std::uint16_t m = static_cast<std::uint16_t>(max);
      ASSERT_EQ(GammaCorrectionImage(&dst.img(), &src.img(), 0.45f, max < 0 ? nullptr : &m), 0);
      const float model_max = max < 0 ? 65535.0f : 4095.0f;
      for (int y = 0; y < 100; ++y)
        for (int x = 0; x < width; ++x)
          for (int c = 0; c < 2; ++c)
            ASSERT_EQ(Get<std::uint16_t>(dst.img(), y, x, c),
                      Model16(Get<std::uint16_t>(src.img(), y, x, c), model_max, 0.45f));
    }
  }
}

TEST(GammaCorrectionImage, RealSamplesArePowers) {
  std::mt19937 rng(2);
  std::uniform_real_distribution<double> value(0, 300);
  TestImage f(TYP_REAL32, 9, 4, 3), fd(TYP_REAL32, 9, 4, 3), d(TYP_REAL64, 9, 4, 1),
      dd(TYP_REAL64, 9, 4, 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 9; ++x) {
      for (int c = 0; c < 3; ++c) Set<float>(f.img(), y, x, c, static_cast<float>(value(rng)));
      Set<double>(d.img(), y, x, 0, value(rng));
    }
  ASSERT_EQ(GammaCorrectionImage(&fd.img(), &f.img(), 1.5f), 0);
  const double dmax = 300;
  ASSERT_EQ(GammaCorrectionImage(&dd.img(), &d.img(), 0.7f, &dmax), 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 9; ++x) {
      for (int c = 0; c < 3; ++c)
        EXPECT_FLOAT_EQ(Get<float>(fd.img(), y, x, c),
                        std::pow(Get<float>(f.img(), y, x, c), 1.5f));
      EXPECT_DOUBLE_EQ(Get<double>(dd.img(), y, x, 0),
                       std::pow(Get<double>(d.img(), y, x, 0) / 300, double{0.7f}) * 300);
    }
}

TEST(GammaCorrectionImage, GammaOneCopies) {
  std::mt19937 rng(8);
  TestImage src(TYP_INT32, 13, 7, 2), dst(TYP_INT32, 13, 7, 2, Layout::kBottomUp);
  src.FillRandom(rng);
  ASSERT_EQ(GammaCorrectionImage(&dst.img(), &src.img(), 1.0f), 0);
  EXPECT_TRUE(piximg_test::SameSamples(dst.img(), src.img()));
  EXPECT_TRUE(dst.CanariesIntact());
}

TEST(GammaCorrectionImage, RefusalsLeaveTheDestination) {
  std::mt19937 rng(6);
  TestImage src(TYP_UINT8, 12, 6, 1), dst(TYP_UINT8, 12, 6, 1), other(TYP_UINT8, 11, 6, 1),
      wide(TYP_INT16, 12, 6, 1), wide_dst(TYP_INT16, 12, 6, 1);
  src.FillRandom(rng);
  dst.FillRandom(rng);
  const std::vector<std::uint8_t> before = dst.Bytes();
  EXPECT_EQ(GammaCorrectionImage(&dst.img(), &src.img(), 0.0f), -1);
  EXPECT_EQ(GammaCorrectionImage(&dst.img(), &src.img(), -1.0f), -1);
  EXPECT_EQ(GammaCorrectionImage(&dst.img(), &src.img(), std::nanf("")), -1);
  EXPECT_EQ(GammaCorrectionImage(&dst.img(), &other.img(), 2.0f), -1);
  EXPECT_EQ(GammaCorrectionImage(&wide_dst.img(), &wide.img(), 2.0f), -3);
  EXPECT_EQ(GammaCorrectionImage(nullptr, &src.img(), 2.0f), -1);
  EXPECT_EQ(dst.Bytes(), before);
  // The source one row down in the same memory overlaps only in part.
  PixImg shifted = src.img();
  shifted.p_zero_line += src.img().stride;
  shifted.height -= 1;
  PixImg top = src.img();
  top.height -= 1;
  const std::vector<std::uint8_t> src_before = src.Bytes();
  EXPECT_EQ(GammaCorrectionImage(&top, &shifted, 2.0f), -1);
  EXPECT_EQ(src.Bytes(), src_before);
}

}  // namespace

// GaussFilterImage on real32 and real64 images (kind 0): scipy's correlate1d
// with the same taps under every border option (fixture), heights on both
// sides of 8 rows, one to four channels, in place and out, both vector paths
// to the bit; the kernel called directly with derived wings; sigmas whose
// weights are not finite; NaN and infinite samples.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <vector>

#include "piximg/filter/gauss_kernels.h"
#include "piximg/gauss_filter.h"
#include "piximg/record.h"
#include "piximg/testing/test_images.h"
#include "piximg/tests/typed_samples.h"

namespace {

using piximg_test::ForBothVectorPaths;
using piximg_test::Get;
using piximg_test::Layout;
using piximg_test::SameSamples;
using piximg_test::Set;
using piximg_test::TestImage;

struct ScipyCase {
  int width, height, channels;
  BorderOption border;
  int big_width, big_height, x0, y0;
  float sigma_x, sigma_y;
  std::vector<double> pixel;
  std::vector<float> big;
  std::vector<double> want;
};

std::vector<ScipyCase> ReadScipyCases() {
  std::ifstream in(std::filesystem::path(QZ_MODULE_DIR) / "tests" / "data" / "gauss_real.bin",
                   std::ios::binary);
  std::vector<ScipyCase> cases;
  std::int32_t head[8];
  while (in.read(reinterpret_cast<char*>(head), sizeof head)) {
    ScipyCase c{head[0], head[1], head[2], static_cast<BorderOption>(head[3]),
                head[4], head[5], head[6], head[7], 0, 0, {}, {}, {}};
    float sigmas[2];
    in.read(reinterpret_cast<char*>(sigmas), sizeof sigmas);
    c.sigma_x = sigmas[0];
    c.sigma_y = sigmas[1];
    c.pixel.resize(c.channels);
    in.read(reinterpret_cast<char*>(c.pixel.data()), c.channels * 8);
    c.big.resize(static_cast<std::size_t>(c.big_width) * c.big_height * c.channels);
    in.read(reinterpret_cast<char*>(c.big.data()), c.big.size() * 4);
    c.want.resize(static_cast<std::size_t>(c.width) * c.height * c.channels);
    in.read(reinterpret_cast<char*>(c.want.data()), c.want.size() * 8);
    cases.push_back(std::move(c));
  }
  return cases;
}

template <typename T>
void Fill(PixImg& img, const std::vector<float>& v) {
  std::size_t i = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      for (int c = 0; c < img.channels; ++c) Set<T>(img, y, x, c, static_cast<T>(v[i++]));
}

template <typename T>
::testing::AssertionResult Near(const PixImg& img, const std::vector<double>& v, double tolerance) {
  std::size_t i = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      for (int c = 0; c < img.channels; ++c, ++i) {
        const double got = Get<T>(img, y, x, c);
        if (!(std::fabs(got - v[i]) <= tolerance))
          return ::testing::AssertionFailure() << "sample (" << y << ", " << x << ", " << c
                                               << "): " << got << " vs " << v[i];
      }
  return ::testing::AssertionSuccess();
}

template <typename T>
void CheckScipyCase(const ScipyCase& c, double tolerance) {
  const int type = kPixTypeOf<T>;
  const Layout layout = c.height % 2 == 0 ? Layout::kBottomUp : Layout::kPadded;
  TestImage big(type, c.big_width, c.big_height, c.channels, layout);
  Fill<T>(big.img(), c.big);
  PixImg src{};
  MakeRegionView(src, big.img(), c.x0, c.y0, c.width, c.height, false);
  const std::vector<T> pixel(c.pixel.begin(), c.pixel.end());
  std::vector<std::uint8_t> first;
  ForBothVectorPaths([&] {
    TestImage dst(type, c.width, c.height, c.channels);
    ASSERT_EQ(GaussFilterImage(&dst.img(), &src, c.sigma_x, c.sigma_y, c.border, 0, pixel.data()),
              0);
    EXPECT_TRUE(Near<T>(dst.img(), c.want, tolerance));
    EXPECT_TRUE(dst.CanariesIntact());
    // Both vector paths give the same bits.
    if (first.empty())
      first = dst.Bytes();
    else
      EXPECT_EQ(dst.Bytes(), first) << "the vector paths differ";
    // In place, in a copy of the whole image (its margins included).
    TestImage copy(type, c.big_width, c.big_height, c.channels, layout);
    Fill<T>(copy.img(), c.big);
    PixImg region{};
    MakeRegionView(region, copy.img(), c.x0, c.y0, c.width, c.height, false);
    ASSERT_EQ(GaussFilterImage(&region, &region, c.sigma_x, c.sigma_y, c.border, 0, pixel.data()),
              0);
    EXPECT_TRUE(SameSamples(region, dst.img())) << "in place";
    EXPECT_TRUE(copy.CanariesIntact());
  });
}

TEST(GaussFilterReal, KindZeroMatchesScipy) {
  const std::vector<ScipyCase> cases = ReadScipyCases();
  ASSERT_EQ(cases.size(), 48u);
  for (const ScipyCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.channels
                                    << " border " << c.border << " sigmas " << c.sigma_x << ","
                                    << c.sigma_y);
    {
      SCOPED_TRACE("real64");
      CheckScipyCase<real64_t>(c, 1e-9);
    }
    {
      SCOPED_TRACE("real32");
      CheckScipyCase<real32_t>(c, 1e-3);
    }
  }
}

// Rows long enough for every block width of both vector paths, with awkward
// values: the two paths still agree to the bit.
TEST(GaussFilterReal, VectorPathsAgreeOnLongRows) {
  std::mt19937 rng(29);
  for (const BorderOption b : {BO_REPEAT, BO_CONSTANT, BO_VOID}) {
    TestImage src(TYP_REAL32, 203, 19, 3);
    src.FillRandom(rng);
    const float value[3] = {1.5f, -2.0f, 7.0f};
    std::vector<std::uint8_t> first;
    ForBothVectorPaths([&] {
      TestImage dst(TYP_REAL32, 203, 19, 3);
      ASSERT_EQ(GaussFilterImage(&dst.img(), &src.img(), 2.2f, 1.3f, b, 0, value), 0);
      if (first.empty())
        first = dst.Bytes();
      else
        EXPECT_EQ(dst.Bytes(), first) << "border " << b;
    });
  }
}

// The structure tensor calls the real32 kernel with wings -1: it derives them
// from the sigmas as the entry does.
TEST(GaussFilterReal, KernelWithDerivedWingsEqualsTheEntry) {
  std::mt19937 rng(31);
  std::uniform_real_distribution<float> value(-100.0f, 100.0f);
  for (const float sigma : {0.4f, 1.0f, 1.3f, 2.0f, 3.7f}) {
    TestImage src(TYP_REAL32, 40, 23, 2), a(TYP_REAL32, 40, 23, 2), b(TYP_REAL32, 40, 23, 2);
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 40; ++x)
        for (int c = 0; c < 2; ++c) Set<float>(src.img(), y, x, c, value(rng));
    ASSERT_EQ(GaussFilterImage(&a.img(), &src.img(), sigma, sigma * 0.5f, BO_SYMMETRIC), 0);
    ASSERT_EQ((GaussFilterKernel<real32_t, BO_SYMMETRIC>(b.img(), src.img(), -1, -1, sigma,
                                                         sigma * 0.5f, nullptr)),
              0);
    EXPECT_EQ(a.Bytes(), b.Bytes()) << sigma;
  }
  // The kernel refuses what the entry refuses.
  TestImage src(TYP_REAL32, 4, 4, 1), dst(TYP_REAL32, 4, 4, 1);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ((GaussFilterKernel<real32_t, BO_REPEAT>(dst.img(), src.img(), -1, -1, nan, 1, nullptr)),
            -1);
  EXPECT_EQ((GaussFilterKernel<real32_t, BO_REPEAT>(dst.img(), src.img(), -1, -1, 1, -1, nullptr)),
            -1);
}

// (sigma + sigma) sigma vanishes in single precision: the weights are not
// numbers and the axis stays as it was.
TEST(GaussFilterReal, SigmasWithoutFiniteWeightsLeaveTheAxis) {
  std::mt19937 rng(37);
  for (const int type : {TYP_REAL32, TYP_REAL64})
    for (const BorderOption b : {BO_REPEAT, BO_SYMMETRIC, BO_VOID, BO_IGNORE}) {
      TestImage big(type, 30, 20, 2), dst(type, 10, 6, 2);
      big.FillRandom(rng);
      PixImg src{};
      MakeRegionView(src, big.img(), 10, 7, 10, 6, false);
      ASSERT_EQ(GaussFilterImage(&dst.img(), &src, 1e-30f, 1e-30f, b), 0);
      EXPECT_TRUE(SameSamples(dst.img(), src));
    }
  // One axis gives up, the other filters.
  TestImage src(TYP_REAL64, 9, 9, 1), dst(TYP_REAL64, 9, 9, 1);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) Set<double>(src.img(), y, x, 0, x == 4 ? 1.0 : 0.0);
  ASSERT_EQ(GaussFilterImage(&dst.img(), &src.img(), 1e-30f, 3.0f, BO_REPEAT), 0);
  EXPECT_TRUE(SameSamples(dst.img(), src.img())) << "a vertical line stays under a vertical blur";
}

template <typename T>
void CheckNonFiniteSpread(BorderOption b) {
  SCOPED_TRACE(testing::Message() << sizeof(T) * 8 << "-bit, border " << b);
  const int type = kPixTypeOf<T>;
  TestImage src(type, 30, 24, 1), dst(type, 30, 24, 1);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 30; ++x) Set<T>(src.img(), y, x, 0, static_cast<T>(x + y));
  Set<T>(src.img(), 5, 6, 0, std::numeric_limits<T>::quiet_NaN());
  Set<T>(src.img(), 17, 22, 0, std::numeric_limits<T>::infinity());
  ASSERT_EQ(GaussFilterImage(&dst.img(), &src.img(), 1.0f, 1.0f, b), 0);  // wings 3
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 30; ++x) {
      const T v = Get<T>(dst.img(), y, x, 0);
      const bool near_nan = std::abs(y - 5) <= 3 && std::abs(x - 6) <= 3;
      const bool near_inf = std::abs(y - 17) <= 3 && std::abs(x - 22) <= 3;
      if (near_nan)
        EXPECT_TRUE(std::isnan(v)) << y << "," << x;
      else if (near_inf)
        EXPECT_EQ(v, std::numeric_limits<T>::infinity()) << y << "," << x;
      else
        EXPECT_TRUE(std::isfinite(v)) << y << "," << x;
    }
}

TEST(GaussFilterReal, NonFiniteSamplesSpreadOnlyWithinTheirWindow) {
  for (const BorderOption b : {BO_REPEAT, BO_SYMMETRIC, BO_VOID}) {
    CheckNonFiniteSpread<real32_t>(b);
    CheckNonFiniteSpread<real64_t>(b);
  }
}

}  // namespace

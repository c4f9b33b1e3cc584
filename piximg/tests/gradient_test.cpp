// GetImageGradient: every code on every accepted type and border against a
// per-sample model of the operators (saturating 8- and 16-bit arithmetic at
// every step, wrapping 32- and 64-bit, halves away from zero); the worked
// values; Scharr and the straight cross against OpenCV; the single-pass
// Scharr of every type against the general one to the bit; the refusals,
// which write nothing; the central differences of the edge detector.

#include "piximg/gradient.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

#include "piximg/filter/gradient_kernels.h"
#include "piximg/record.h"
#include "piximg/testing/cv_mats.h"
#include "piximg/testing/test_images.h"
#include "piximg/tests/typed_samples.h"

namespace {

using piximg_test::FiniteSpecialSample;
using piximg_test::Get;
using piximg_test::MatOf;
using piximg_test::Set;
using piximg_test::TestImage;
using piximg_test::TypeName;

// ---- the model: one sample at a time ----

template <typename T>
T Narrow(std::int64_t v) {
  using L = std::numeric_limits<T>;
  if constexpr (sizeof(T) <= 2)
    return static_cast<T>(v < L::min() ? L::min() : v > L::max() ? L::max() : v);
  else
    return static_cast<T>(static_cast<std::uint64_t>(v));
}

template <typename T>
T Dif(T a, T b) {
  if constexpr (std::is_floating_point_v<T>)
    return a - b;
  else if constexpr (sizeof(T) <= 2)
    return Narrow<T>(std::int64_t{a} - b);
  else
    return static_cast<T>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
template <typename T>
T Add(T a, T b) {
  if constexpr (std::is_floating_point_v<T>)
    return a + b;
  else if constexpr (sizeof(T) <= 2)
    return Narrow<T>(std::int64_t{a} + b);
  else
    return static_cast<T>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
template <typename T>
T Mul(T a, int k) {
  if constexpr (std::is_floating_point_v<T>)
    return a * static_cast<T>(k);
  else if constexpr (sizeof(T) <= 2)
    return Narrow<T>(std::int64_t{a} * k);
  else
    return static_cast<T>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(k));
}
// Division by 32, integer quotients rounded half away from zero.
template <typename T>
T Div32(T a) {
  if constexpr (std::is_floating_point_v<T>) {
    return a / static_cast<T>(32);
  } else {
    const std::int64_t v = a, q = v / 32, r = v % 32;
    return static_cast<T>(2 * (r < 0 ? -r : r) >= 32 ? q + (v < 0 ? -1 : 1) : q);
  }
}
// The normalisation: single precision for 8- and 16-bit samples and real32,
// double for the others; integers rounded half away from zero and saturated.
template <typename T>
T Scale(T v, double factor) {
  if constexpr (std::is_same_v<T, float>) {
    return v * static_cast<float>(factor) + 0.0f;
  } else if constexpr (std::is_same_v<T, double>) {
    return v * factor + 0.0;
  } else {
    using L = std::numeric_limits<T>;
    double s;
    if constexpr (sizeof(T) <= 2)
      s = static_cast<float>(v) * static_cast<float>(factor) + 0.0f;
    else
      s = static_cast<double>(v) * factor + 0.0;
    const double r = std::trunc(s < 0 ? s - 0.5 : s + 0.5);
    if (r >= std::ldexp(1.0, sizeof(T) * 8 - 1)) return L::max();
    if (r < -std::ldexp(1.0, sizeof(T) * 8 - 1)) return L::min();
    return static_cast<T>(r);
  }
}

template <typename T>
struct Plane {
  int w, h, c;
  std::vector<T> v;
  T& at(int x, int y, int k) { return v[(static_cast<std::size_t>(y) * w + x) * c + k]; }
  T at(int x, int y, int k) const { return v[(static_cast<std::size_t>(y) * w + x) * c + k]; }
};

template <typename T>
Plane<T> PlaneOf(const PixImg& img) {
  Plane<T> p{img.width, img.height, img.channels, {}};
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      for (int k = 0; k < img.channels; ++k) p.v.push_back(Get<T>(img, y, x, k));
  return p;
}

// The model's dx (vertical false) or dy of one method and border.
template <typename T>
Plane<T> ModelGradient(const Plane<T>& s, int method, BorderOption border, bool vertical) {
  Plane<T> out{s.w, s.h, s.c, std::vector<T>(s.v.size(), T(0))};
  const int w = s.w, h = s.h;
  const bool repeat = border != BO_VOID;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < s.c; ++k) {
        const auto S = [&](int xx, int yy) { return s.at(xx, yy, k); };
        // Coordinates along the differenced axis.
        const int a = vertical ? y : x, n = vertical ? h : w;
        const auto along = [&](int aa) { return vertical ? S(x, aa) : S(aa, y); };
        T r = T(0);
        switch (method) {
          case 0:
          case 1:
            if (a >= 1 && a <= n - 2)
              r = Dif(along(a + 1), along(a - 1));
            else if (repeat && a == n - 1)  // the last column is written last
              r = Dif(along(n - 1), along(n > 1 ? n - 2 : 0));
            else if (repeat)
              r = Dif(along(n > 1 ? 1 : 0), along(0));
            if (method == 0) r = Scale(r, 0.5);
            break;
          case 2:
          case 3:
            if (x >= 1 && y >= 1)
              r = vertical ? Dif(S(x - 1, y), S(x, y - 1)) : Dif(S(x, y), S(x - 1, y - 1));
            else if (repeat && y == 0 && x >= 1)
              r = vertical ? Dif(S(x - 1, 0), S(x, 0)) : Dif(S(x, 0), S(x - 1, 0));
            else if (repeat && x == 0 && y >= 1)
              r = Dif(S(0, y), S(0, y - 1));
            if (method == 2) r = Scale(r, static_cast<double>(0.70710678f));
            break;
          case 4:
          case 5:
          case 6:
          case 7: {
            const bool backward = vertical ? method <= 5 : method % 2 == 0;
            if (backward && a >= 1) r = Dif(along(a), along(a - 1));
            if (!backward && a <= n - 2) r = Dif(along(a + 1), along(a));
            break;
          }
          default: {
            if (w < 3 || h < 3 || x == 0 || y == 0 || x == w - 1 || y == h - 1) break;
            // D at an offset across the axis.
            const auto d = [&](int across) {
              return vertical ? Dif(S(x + across, y + 1), S(x + across, y - 1))
                              : Dif(S(x + 1, y + across), S(x - 1, y + across));
            };
            r = Add(Mul(Add(d(-1), d(1)), 3), Mul(d(0), 10));
            if (method == 8) r = Div32(r);
          }
        }
        out.at(x, y, k) = r;
      }
  return out;
}

template <typename T>
::testing::AssertionResult Equals(const PixImg& img, const Plane<T>& p) {
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x)
      for (int k = 0; k < p.c; ++k)
        if (!piximg_test::SameBits(Get<T>(img, y, x, k), p.at(x, y, k)))
          return ::testing::AssertionFailure()
                 << "(" << x << ", " << y << ", " << k << "): " << +Get<T>(img, y, x, k) << " vs "
                 << +p.at(x, y, k);
  return ::testing::AssertionSuccess();
}

// Calls f with a sample of each type GetImageGradient takes.
template <typename F>
void ForGradientTypes(F&& f) {
  f(std::int8_t{});
  f(std::int16_t{});
  f(std::int32_t{});
  f(std::int64_t{});
  f(real32_t{});
  f(real64_t{});
}

TEST(GetImageGradient, EveryCodeMatchesTheModel) {
  std::mt19937 rng(41);
  const struct {
    int w, h, c;
  } sizes[] = {{9, 6, 1}, {7, 5, 3}, {1, 4, 1}, {5, 1, 2}, {2, 2, 1}, {3, 3, 1}, {40, 3, 1}};
  ForGradientTypes([&](auto sample) {
      using T = decltype(sample);
      const int type = kPixTypeOf<T>;
      for (const auto& z : sizes)
        for (int method = 0; method <= 9; ++method)
          for (const BorderOption border : {BO_REPEAT, BO_SYMMETRIC, BO_VOID}) {
            const bool refused = method >= 8 && border != BO_VOID && z.w >= 3 && z.h >= 3;
            if (refused) continue;
            SCOPED_TRACE(testing::Message() << TypeName(type) << " " << z.w << "x" << z.h << "x"
                                            << z.c << " method " << method << " border " << border);
            TestImage src(type, z.w, z.h, z.c, piximg_test::Layout::kBottomUp),
                dx(type, z.w, z.h, z.c), dy(type, z.w, z.h, z.c);
            for (int y = 0; y < z.h; ++y)
              for (int x = 0; x < z.w; ++x)
                for (int k = 0; k < z.c; ++k)
                  Set<T>(src.img(), y, x, k, FiniteSpecialSample<T>(rng));
            dx.FillRandom(rng);
            dy.FillRandom(rng);
            ASSERT_EQ(GetImageGradient(&dx.img(), &dy.img(), &src.img(),
                                       static_cast<GradientMethod>(method), border),
                      0);
            const Plane<T> s = PlaneOf<T>(src.img());
            EXPECT_TRUE(Equals(dx.img(), ModelGradient(s, method, border, false))) << "dx";
            EXPECT_TRUE(Equals(dy.img(), ModelGradient(s, method, border, true))) << "dy";
            EXPECT_TRUE(dx.CanariesIntact());
            EXPECT_TRUE(dy.CanariesIntact());
          }
    });
}

// A real32 or int16 image of one row or column per given values.
template <typename T>
void SetRow(TestImage& img, int y, std::initializer_list<T> values) {
  int x = 0;
  for (const T v : values) Set<T>(img.img(), y, x++, 0, v);
}

template <typename T>
std::vector<T> RowOf(const PixImg& img, int y) {
  std::vector<T> v;
  for (int x = 0; x < img.width; ++x) v.push_back(Get<T>(img, y, x, 0));
  return v;
}

TEST(GetImageGradient, WorkedValues) {
  // The ramp s(x, y) = x over five columns.
  TestImage ramp(TYP_REAL32, 5, 3, 1), dx(TYP_REAL32, 5, 3, 1), dy(TYP_REAL32, 5, 3, 1);
  for (int y = 0; y < 3; ++y) SetRow<float>(ramp, y, {0, 1, 2, 3, 4});
  const struct {
    GradientMethod method;
    BorderOption border;
    std::vector<float> row;
  } ramps[] = {{GMO_STRAIGHT_CROSS, BO_REPEAT, {0.5f, 1, 1, 1, 0.5f}},
               {GMO_STRAIGHT_CROSS_DRAFT, BO_REPEAT, {1, 2, 2, 2, 1}},
               {GMO_STRAIGHT_CROSS, BO_VOID, {0, 1, 1, 1, 0}}};
  for (const auto& r : ramps) {
    ASSERT_EQ(GetImageGradient(&dx.img(), &dy.img(), &ramp.img(), r.method, r.border), 0);
    for (int y = 0; y < 3; ++y) {
      EXPECT_EQ(RowOf<float>(dx.img(), y), r.row);
      EXPECT_EQ(RowOf<float>(dy.img(), y), std::vector<float>(5, 0.0f));
    }
  }
  // Scharr of the ramp: 1 inside and 0 on the frame; 32 without the division.
  ASSERT_EQ(GetImageGradient(&dx.img(), &dy.img(), &ramp.img(), GMO_SCHARR_32, BO_VOID), 0);
  EXPECT_EQ(RowOf<float>(dx.img(), 1), (std::vector<float>{0, 1, 1, 1, 0}));
  EXPECT_EQ(RowOf<float>(dx.img(), 0), std::vector<float>(5, 0.0f));
  EXPECT_EQ(RowOf<float>(dy.img(), 1), std::vector<float>(5, 0.0f));
  ASSERT_EQ(GetImageGradient(&dx.img(), nullptr, &ramp.img(), GMO_SCHARR_DRAFT, BO_VOID), 0);
  EXPECT_EQ(RowOf<float>(dx.img(), 1), (std::vector<float>{0, 32, 32, 32, 0}));

  // int16: the halved differences 3 and -3 round away from zero.
  TestImage words(TYP_INT16, 5, 1, 1), wdx(TYP_INT16, 5, 1, 1);
  SetRow<std::int16_t>(words, 0, {0, 0, 3, 0, 0});
  ASSERT_EQ(GetImageGradient(&wdx.img(), nullptr, &words.img(), GMO_STRAIGHT_CROSS, BO_VOID), 0);
  EXPECT_EQ(RowOf<std::int16_t>(wdx.img(), 0), (std::vector<std::int16_t>{0, 2, 0, -2, 0}));

  // One column: dx all zero, dy the usual differences.
  TestImage column(TYP_REAL64, 1, 3, 1), cdx(TYP_REAL64, 1, 3, 1), cdy(TYP_REAL64, 1, 3, 1);
  for (int y = 0; y < 3; ++y) Set<double>(column.img(), y, 0, 0, y * y);
  ASSERT_EQ(GetImageGradient(&cdx.img(), &cdy.img(), &column.img(), GMO_STRAIGHT_CROSS, BO_REPEAT), 0);
  for (int y = 0; y < 3; ++y) EXPECT_EQ(Get<double>(cdx.img(), y, 0, 0), 0.0);
  EXPECT_EQ(Get<double>(cdy.img(), 0, 0, 0), 0.5);
  EXPECT_EQ(Get<double>(cdy.img(), 1, 0, 0), 2.0);
  EXPECT_EQ(Get<double>(cdy.img(), 2, 0, 0), 1.5);

  // The diagonal draft on 3 x 3: corners and edges from the edge samples.
  TestImage sq(TYP_INT32, 3, 3, 1), sdx(TYP_INT32, 3, 3, 1), sdy(TYP_INT32, 3, 3, 1);
  const int s[3][3] = {{1, 5, 2}, {7, 3, 8}, {4, 9, 6}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) Set<std::int32_t>(sq.img(), y, x, 0, s[y][x]);
  ASSERT_EQ(GetImageGradient(&sdx.img(), &sdy.img(), &sq.img(), GMO_DIAGONAL_CROSS_DRAFT, BO_REPEAT), 0);
  EXPECT_EQ(Get<std::int32_t>(sdx.img(), 0, 0, 0), 0);
  EXPECT_EQ(Get<std::int32_t>(sdy.img(), 0, 0, 0), 0);
  EXPECT_EQ(Get<std::int32_t>(sdx.img(), 0, 2, 0), 2 - 5);
  EXPECT_EQ(Get<std::int32_t>(sdy.img(), 0, 2, 0), 5 - 2);
  EXPECT_EQ(Get<std::int32_t>(sdx.img(), 2, 0, 0), 4 - 7);
  EXPECT_EQ(Get<std::int32_t>(sdy.img(), 2, 0, 0), 4 - 7);

  // int8 Scharr of s = 10 x: 20, 3 (20 + 20) = 120, 10 20 saturates to 127,
  // 120 + 127 saturates to 127, and 127 / 32 rounds to 4.
  TestImage bytes(TYP_INT8, 4, 3, 1), bdx(TYP_INT8, 4, 3, 1);
  for (int y = 0; y < 3; ++y) SetRow<std::int8_t>(bytes, y, {0, 10, 20, 30});
  ASSERT_EQ(GetImageGradient(&bdx.img(), nullptr, &bytes.img(), GMO_SCHARR_32, BO_VOID), 0);
  EXPECT_EQ(RowOf<std::int8_t>(bdx.img(), 1), (std::vector<std::int8_t>{0, 4, 4, 0}));

  // Scharr on 2 x 7 under any border: all zero.
  TestImage thin(TYP_REAL32, 2, 7, 1), tdx(TYP_REAL32, 2, 7, 1), tdy(TYP_REAL32, 2, 7, 1);
  std::mt19937 rng(43);
  thin.FillRandom(rng);
  tdx.FillRandom(rng);
  tdy.FillRandom(rng);
  ASSERT_EQ(GetImageGradient(&tdx.img(), &tdy.img(), &thin.img(), GMO_SCHARR_32, BO_REPEAT), 0);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 2; ++x) {
      EXPECT_EQ(Get<float>(tdx.img(), y, x, 0), 0.0f);
      EXPECT_EQ(Get<float>(tdy.img(), y, x, 0), 0.0f);
    }
}

TEST(GetImageGradient, ScharrMatchesOpenCv) {
  std::mt19937 rng(47);
  std::uniform_real_distribution<float> value(0.0f, 255.0f);
  for (const int channels : {1, 3}) {
    TestImage src(TYP_REAL32, 53, 31, channels), dx(TYP_REAL32, 53, 31, channels),
        dy(TYP_REAL32, 53, 31, channels);
    for (int y = 0; y < 31; ++y)
      for (int x = 0; x < 53; ++x)
        for (int k = 0; k < channels; ++k) Set<float>(src.img(), y, x, k, value(rng));
    ASSERT_EQ(GetImageGradient(&dx.img(), &dy.img(), &src.img(), GMO_SCHARR_32, BO_VOID), 0);
    cv::Mat cx, cy;
    cv::Scharr(MatOf(src.img()), cx, CV_32F, 1, 0, 1.0 / 32);
    cv::Scharr(MatOf(src.img()), cy, CV_32F, 0, 1, 1.0 / 32);
    for (int y = 0; y < 31; ++y)
      for (int x = 0; x < 53; ++x)
        for (int k = 0; k < channels; ++k) {
          const bool frame = x == 0 || y == 0 || x == 52 || y == 30;
          const float ox = frame ? 0.0f : cx.ptr<float>(y)[x * channels + k];
          const float oy = frame ? 0.0f : cy.ptr<float>(y)[x * channels + k];
          EXPECT_NEAR(Get<float>(dx.img(), y, x, k), ox, 1e-4) << x << "," << y;
          EXPECT_NEAR(Get<float>(dy.img(), y, x, k), oy, 1e-4) << x << "," << y;
        }
  }
}

TEST(GetImageGradient, StraightCrossMatchesFilter2D) {
  std::mt19937 rng(53);
  std::uniform_real_distribution<float> value(-100.0f, 100.0f);
  TestImage src(TYP_REAL32, 37, 23, 1), dx(TYP_REAL32, 37, 23, 1), dy(TYP_REAL32, 37, 23, 1);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x) Set<float>(src.img(), y, x, 0, value(rng));
  ASSERT_EQ(GetImageGradient(&dx.img(), &dy.img(), &src.img(), GMO_STRAIGHT_CROSS, BO_REPEAT), 0);
  const cv::Mat kx = (cv::Mat_<float>(1, 3) << -0.5f, 0.0f, 0.5f);
  cv::Mat cx, cy;
  cv::filter2D(MatOf(src.img()), cx, CV_32F, kx, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
  cv::filter2D(MatOf(src.img()), cy, CV_32F, kx.t(), cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x) {
      EXPECT_NEAR(Get<float>(dx.img(), y, x, 0), cx.at<float>(y, x), 1e-4) << x << "," << y;
      EXPECT_NEAR(Get<float>(dy.img(), y, x, 0), cy.at<float>(y, x), 1e-4) << x << "," << y;
    }
}

// The same bits in every sample; a NaN matches any NaN (which operand's
// payload an addition of two NaNs keeps depends on the instruction order
// the compiler picks).
::testing::AssertionResult SameOutputs(const PixImg& a, const PixImg& b) {
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      for (int k = 0; k < a.channels; ++k) {
        const std::uint64_t p = piximg_test::GetSample(a, y, x, k), q = piximg_test::GetSample(b, y, x, k);
        bool nan = false;
        if (a.scalar_type == TYP_REAL32)
          nan = std::isnan(Get<float>(a, y, x, k)) && std::isnan(Get<float>(b, y, x, k));
        if (a.scalar_type == TYP_REAL64)
          nan = std::isnan(Get<double>(a, y, x, k)) && std::isnan(Get<double>(b, y, x, k));
        if (p != q && !nan)
          return ::testing::AssertionFailure() << "(" << x << ", " << y << ", " << k << ")";
      }
  return ::testing::AssertionSuccess();
}

TEST(GetImageGradient, SinglePassScharrEqualsTheGeneralPath) {
  std::mt19937 rng(59);
  for (const int type : {TYP_INT8, TYP_INT16, TYP_INT32, TYP_INT64, TYP_REAL32, TYP_REAL64})
    for (const int channels : {1, 3})
      for (const bool divide : {true, false}) {
        SCOPED_TRACE(testing::Message() << TypeName(type) << " " << channels << " channels"
                                        << (divide ? ", divided" : ""));
        TestImage src(type, 29, 11, channels), a(type, 29, 11, channels), b(type, 29, 11, channels),
            c(type, 29, 11, channels), d(type, 29, 11, channels);
        src.FillRandom(rng);  // every bit pattern: extremes, NaN, infinities, denormals
        ASSERT_EQ(ScharrGradient(a.img(), src.img(), false, divide, BO_VOID), 0);
        ASSERT_EQ(ScharrGradient(b.img(), src.img(), true, divide, BO_VOID), 0);
        ASSERT_EQ(ScharrGradientVoid(&c.img(), &d.img(), src.img(), divide), 0);
        EXPECT_TRUE(SameOutputs(a.img(), c.img())) << "dx";
        EXPECT_TRUE(SameOutputs(b.img(), d.img())) << "dy";
      }
}

TEST(GetImageGradient, RefusalsWriteNothing) {
  std::mt19937 rng(61);
  TestImage src(TYP_REAL32, 8, 6, 1), dx(TYP_REAL32, 8, 6, 1), dy(TYP_REAL32, 8, 6, 1),
      bytes(TYP_UINT8, 8, 6, 1), halves(TYP_REAL16, 8, 6, 1), rgb(TYP_REAL32, 8, 6, 3),
      small(TYP_REAL32, 8, 5, 1), words(TYP_INT16, 8, 6, 1), halves_dx(TYP_REAL16, 8, 6, 1);
  for (TestImage* t : {&src, &dx, &dy, &bytes, &halves, &rgb, &small, &words, &halves_dx})
    t->FillRandom(rng);
  PixImg unallocated = dx.img();
  unallocated.p_zero_line = nullptr;
  PixImg no_source = src.img();
  no_source.p_zero_line = nullptr;
  PixImg same_as_dx = dx.img();
  PixImg half_of_dx{};
  MakeRegionView(half_of_dx, dx.img(), 0, 0, 8, 6, false);
  half_of_dx.stride = dx.img().stride / 2;  // overlaps dx's rows partly
  PixImg negative = src.img();
  negative.width = -1;
  const std::vector<std::uint8_t> dx_before = dx.Bytes(), dy_before = dy.Bytes(),
                                  src_before = src.Bytes();
  struct Case {
    const char* shows;
    PixImg* dx;
    PixImg* dy;
    const PixImg* src;
    int method;
    int border;
    int code;
  } cases[] = {
      {"null source", &dx.img(), &dy.img(), nullptr, 0, BO_REPEAT, -1},
      {"source without pixels", &dx.img(), &dy.img(), &no_source, 0, BO_REPEAT, -1},
      {"uint8 source", nullptr, nullptr, &bytes.img(), 0, BO_REPEAT, -1},
      {"negative width", &dx.img(), &dy.img(), &negative, 0, BO_REPEAT, -1},
      {"half-precision source", &halves_dx.img(), nullptr, &halves.img(), 0, BO_REPEAT, -3},
      {"method 10", &dx.img(), &dy.img(), &src.img(), 10, BO_REPEAT, -3},
      {"method -1", &dx.img(), &dy.img(), &src.img(), -1, BO_REPEAT, -3},
      {"dx with three channels", &rgb.img(), &dy.img(), &src.img(), 0, BO_REPEAT, -1},
      {"dy of another height", &dx.img(), &small.img(), &src.img(), 0, BO_REPEAT, -1},
      {"dy of another type", &dx.img(), &words.img(), &src.img(), 0, BO_REPEAT, -1},
      {"dx without pixels", &unallocated, &dy.img(), &src.img(), 0, BO_REPEAT, -1},
      {"dx is src", &src.img(), &dy.img(), &src.img(), 0, BO_REPEAT, -1},
      {"dy is dx", &dx.img(), &same_as_dx, &src.img(), 0, BO_REPEAT, -1},
      {"dy overlaps dx", &dx.img(), &half_of_dx, &src.img(), 0, BO_REPEAT, -1},
      {"Scharr under BO_REPEAT", &dx.img(), &dy.img(), &src.img(), 8, BO_REPEAT, -3},
      {"Scharr under BO_SYMMETRIC", nullptr, &dy.img(), &src.img(), 9, BO_SYMMETRIC, -3},
      {"cross under BO_CONSTANT", &dx.img(), &dy.img(), &src.img(), 0, BO_CONSTANT, -3},
      {"triangle under BO_CYCLIC", &dx.img(), &dy.img(), &src.img(), 4, BO_CYCLIC, -3},
      {"diagonal under BO_IGNORE", &dx.img(), &dy.img(), &src.img(), 2, BO_IGNORE, -3},
      {"border 6", &dx.img(), &dy.img(), &src.img(), 1, 6, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    EXPECT_EQ(GetImageGradient(c.dx, c.dy, c.src, static_cast<GradientMethod>(c.method),
                               static_cast<BorderOption>(c.border)),
              c.code);
    EXPECT_EQ(dx.Bytes(), dx_before);
    EXPECT_EQ(dy.Bytes(), dy_before);
    EXPECT_EQ(src.Bytes(), src_before);
  }
  // Nothing to do: both outputs null, or an empty source.
  EXPECT_EQ(GetImageGradient(nullptr, nullptr, &src.img(), GMO_SCHARR_32, BO_REPEAT), 0);
  TestImage empty(TYP_REAL32, 0, 5, 1), edx(TYP_REAL32, 0, 5, 1);
  EXPECT_EQ(GetImageGradient(&edx.img(), nullptr, &empty.img(), GMO_STRAIGHT_CROSS, BO_REPEAT), 0);
  EXPECT_TRUE(edx.CanariesIntact());
}

TEST(CentralDifferenceGradientReal32, UndividedWithSingleDifferencesAtTheEnds) {
  TestImage src(TYP_REAL32, 4, 1, 1), dx(TYP_REAL32, 6, 2, 1), dy(TYP_REAL32, 4, 1, 1);
  SetRow<float>(src, 0, {1, 4, 9, 16});
  for (int x = 0; x < 6; ++x) Set<float>(dx.img(), 1, x, 0, -7.0f);
  Set<float>(dx.img(), 0, 4, 0, -7.0f);
  Set<float>(dx.img(), 0, 5, 0, -7.0f);
  ASSERT_EQ(CentralDifferenceGradientReal32(&dx.img(), &dy.img(), &src.img()), 0);
  EXPECT_EQ(RowOf<float>(dx.img(), 0), (std::vector<float>{3, 8, 12, 7, -7, -7}))
      << "only src's size is written";
  EXPECT_EQ(RowOf<float>(dx.img(), 1), std::vector<float>(6, -7.0f));
  EXPECT_EQ(RowOf<float>(dy.img(), 0), std::vector<float>(4, 0.0f));
  // A column: dx is zero; a null output is skipped.
  TestImage column(TYP_REAL32, 1, 3, 1), cdx(TYP_REAL32, 1, 3, 1);
  for (int y = 0; y < 3; ++y) Set<float>(column.img(), y, 0, 0, static_cast<float>(y * 5));
  ASSERT_EQ(CentralDifferenceGradientReal32(&cdx.img(), nullptr, &column.img()), 0);
  for (int y = 0; y < 3; ++y) EXPECT_EQ(Get<float>(cdx.img(), y, 0, 0), 0.0f);
}

}  // namespace

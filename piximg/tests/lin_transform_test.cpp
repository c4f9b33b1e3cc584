// LinTransformImage: all hundred type pairs against a model written from the
// definition, the named cases, the table and fixed-point paths of uint8
// sources, in-place use, refusals, and OpenCV's convertTo as an oracle.

#include "piximg/lin_transform.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

#include "piximg/testing/cv_mats.h"
#include "piximg/testing/test_images.h"
#include "piximg/tests/typed_samples.h"

namespace {

using piximg_test::FillSpecial;
using piximg_test::ForEachTypedType;
using piximg_test::Get;
using piximg_test::Layout;
using piximg_test::MatOf;
using piximg_test::SameBits;
using piximg_test::Set;
using piximg_test::TestImage;

template <typename T>
constexpr bool kSinglePrecisionType =
    std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::int8_t> ||
    std::is_same_v<T, std::uint16_t> || std::is_same_v<T, std::int16_t> ||
    std::is_same_v<T, real32_t>;

// The stored value for the transformed value s, from the rounding and
// saturation table; comparisons are made exactly in long double.
template <typename TD, typename W>
TD ModelStore(W s) {
  using L = std::numeric_limits<TD>;
  if constexpr (std::is_floating_point_v<TD>) {
    return static_cast<TD>(s);
  } else {
    const W r = s < 0 ? s - W(0.5) : s + W(0.5);
    if (std::isnan(r)) {
      if (std::is_same_v<TD, std::int64_t>) return L::max();
      return L::min();  // 0 for the unsigned types
    }
    const long double lr = r;
    if (lr > static_cast<long double>(L::max())) return L::max();
    if (lr <= static_cast<long double>(L::min())) return L::min();
    return static_cast<TD>(std::trunc(lr));
  }
}

template <typename TS, typename TD>
TD ModelTransform(TS x, double a, double b) {
  if constexpr (kSinglePrecisionType<TS> && kSinglePrecisionType<TD>) {
    const float af = static_cast<float>(a), bf = static_cast<float>(b);
    const float product = static_cast<float>(x) * af;
    return ModelStore<TD, float>(product + bf);
  } else {
    const double product = static_cast<double>(x) * a;
    return ModelStore<TD, double>(product + b);
  }
}

const double kCoefficients[][2] = {{1, 0},    {-1, 255}, {0.7, -3.2}, {1.0 / 255, 0}, {255, 0.5},
                                   {1e10, 0}, {-3, 1e5}, {0, 70000},  {2.5, -1e19},   {1e-3, 1}};

template <typename TS, typename TD>
void CheckPair(std::mt19937& rng) {
  const int ts = kPixTypeOf<TS>, td = kPixTypeOf<TD>;
  SCOPED_TRACE(::testing::Message()
               << piximg_test::TypeName(ts) << " to " << piximg_test::TypeName(td));
  // 9 x 3 x 2 = 54 samples (direct), 150 x 2 x 1 = 300 samples (table for uint8).
  struct Shape {
    int width, height, channels;
    Layout layout;
  };
  for (const Shape shape : {Shape{9, 3, 2, Layout::kPadded}, Shape{150, 2, 1, Layout::kTight},
                            Shape{21, 4, 1, Layout::kBottomUp}}) {
    TestImage src(ts, shape.width, shape.height, shape.channels, shape.layout);
    TestImage dst(td, shape.width, shape.height, shape.channels, shape.layout, 1);
    FillSpecial<TS>(src.img(), rng);
    for (const auto& k : kCoefficients) {
      dst.FillRandom(rng);
      ASSERT_EQ(LinTransformImage(&dst.img(), &src.img(), k[0], k[1]), 0);
      for (int y = 0; y < shape.height; ++y)
        for (int x = 0; x < shape.width; ++x)
          for (int c = 0; c < shape.channels; ++c) {
            const TS v = Get<TS>(src.img(), y, x, c);
            const TD want = ModelTransform<TS, TD>(v, k[0], k[1]);
            const TD got = Get<TD>(dst.img(), y, x, c);
            ASSERT_TRUE(SameBits(got, want) ||
                        (std::is_floating_point_v<TD> && std::isnan(static_cast<double>(got)) &&
                         std::isnan(static_cast<double>(want))))
                << +v << " * " << k[0] << " + " << k[1] << " gave " << +got << ", expected "
                << +want;
          }
      EXPECT_TRUE(dst.CanariesIntact());
    }
  }
}

TEST(LinTransformImage, EveryTypePairMatchesTheModel) {
  std::mt19937 rng(21);
  piximg_test::ForBothVectorPaths([&] {
    ForEachTypedType([&](auto s) {
      ForEachTypedType([&](auto d) { CheckPair<decltype(s), decltype(d)>(rng); });
    });
  });
}

// In place (same first row and stride) with destination samples no wider
// than the source's gives the out-of-place result.
TEST(LinTransformImage, InPlaceMatchesOutOfPlace) {
  std::mt19937 rng(22);
  piximg_test::ForBothVectorPaths([&] {
    ForEachTypedType([&](auto s) {
      ForEachTypedType([&](auto d) {
        using TS = decltype(s);
        using TD = decltype(d);
        if constexpr (sizeof(TD) <= sizeof(TS)) {
          SCOPED_TRACE(::testing::Message() << piximg_test::TypeName(kPixTypeOf<TS>) << " to "
                                            << piximg_test::TypeName(kPixTypeOf<TD>));
          for (int width : {100, 300}) {  // direct and table evaluation for uint8
            TestImage buffer(kPixTypeOf<TS>, width, 3, 1);
            TestImage reference(kPixTypeOf<TD>, width, 3, 1);
            FillSpecial<TS>(buffer.img(), rng);
            ASSERT_EQ(LinTransformImage(&reference.img(), &buffer.img(), -1.5, 20), 0);
            PixImg in_place = buffer.img();
            in_place.scalar_type = kPixTypeOf<TD>;
            ASSERT_EQ(LinTransformImage(&in_place, &buffer.img(), -1.5, 20), 0);
            EXPECT_TRUE(piximg_test::SameSamples(in_place, reference.img()));
          }
        }
      });
    });
  });
}

// Outputs of 16 MiB and more are written around the caches; the samples are
// those of the same transform done row by row, also off a vector boundary.
TEST(LinTransformImage, LargeOutputsGiveTheSamplesOfRowByRowWork) {
  std::mt19937 rng(25);
  piximg_test::ExpectLargeOutputLikeRowByRow(
      rng, [](PixImg* dst, const PixImg* src) { return LinTransformImage(dst, src, -1.25, 300); });
}

// ---- named cases ----------------------------------------------------------------------

template <typename TS, typename TD>
TD TransformOne(TS x, double a, double b, PrecisionControl pc = PC_PRECISE) {
  TestImage src(kPixTypeOf<TS>, 1, 1, 1), dst(kPixTypeOf<TD>, 1, 1, 1);
  Set<TS>(src.img(), 0, 0, 0, x);
  EXPECT_EQ(LinTransformImage(&dst.img(), &src.img(), a, b, pc), 0);
  return Get<TD>(dst.img(), 0, 0, 0);
}

TEST(LinTransformImage, NamedCases) {
  // Halves round away from zero, then saturate.
  EXPECT_EQ((TransformOne<real32_t, std::uint8_t>(2.5f, 1, 0)), 3);
  EXPECT_EQ((TransformOne<real32_t, std::uint8_t>(-2.5f, 1, 0)), 0);
  EXPECT_EQ((TransformOne<real32_t, std::uint8_t>(254.5f, 1, 0)), 255);
  EXPECT_EQ((TransformOne<real32_t, std::uint8_t>(300.0f, 1, 0)), 255);
  // The largest float below 0.5 plus the half rounds up to 1 in single precision.
  EXPECT_EQ((TransformOne<real32_t, std::uint8_t>(0.49999997f, 1, 0)), 1);
  EXPECT_EQ((TransformOne<real32_t, std::int8_t>(-2.5f, 1, 0)), -3);
  EXPECT_EQ((TransformOne<real32_t, std::int8_t>(-127.6f, 1, 0)), -128);
  EXPECT_EQ((TransformOne<real32_t, std::int8_t>(-200.0f, 1, 0)), -128);
  // NaN.
  const real32_t nan = std::numeric_limits<real32_t>::quiet_NaN();
  EXPECT_EQ((TransformOne<real32_t, std::uint8_t>(nan, 1, 0)), 0);
  EXPECT_EQ((TransformOne<real32_t, std::uint64_t>(nan, 1, 0)), 0u);
  EXPECT_EQ((TransformOne<real32_t, std::int8_t>(nan, 1, 0)), -128);
  EXPECT_EQ((TransformOne<real32_t, std::int32_t>(nan, 1, 0)),
            std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ((TransformOne<real32_t, std::int64_t>(nan, 1, 0)),
            std::numeric_limits<std::int64_t>::max());
  EXPECT_TRUE(std::isnan(TransformOne<real32_t, real32_t>(nan, 1, 0)));
  EXPECT_TRUE(std::isnan(TransformOne<real32_t, real64_t>(nan, 1, 0)));
  // a is rounded to single precision first: 255 / 255 is exactly 1.
  EXPECT_EQ((TransformOne<std::uint8_t, real32_t>(255, 1.0 / 255, 0)), 1.0f);
  // int32 pairs work in double, then round to single precision.
  EXPECT_EQ((TransformOne<std::int32_t, real32_t>(16777217, 1, 0)), 16777216.0f);
  // 64-bit saturation boundaries.
  EXPECT_EQ((TransformOne<real64_t, std::uint64_t>(18446744073709551616.0, 1, 0)),
            std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ((TransformOne<real64_t, std::int64_t>(9223372036854775808.0, 1, 0)),
            std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ((TransformOne<real64_t, std::int64_t>(-9223372036854775808.0, 1, 0)),
            std::numeric_limits<std::int64_t>::min());
  // Infinities saturate.
  EXPECT_EQ(
      (TransformOne<real32_t, std::uint16_t>(std::numeric_limits<real32_t>::infinity(), 1, 0)),
      65535);
  EXPECT_EQ(
      (TransformOne<real32_t, std::int16_t>(-std::numeric_limits<real32_t>::infinity(), 1, 0)),
      -32768);
}

TEST(LinTransformImage, ConstantOffsetSaturatesForEverySourceType) {
  ForEachTypedType([&](auto s) {
    using TS = decltype(s);
    if constexpr (std::is_integral_v<TS>) {
      EXPECT_EQ((TransformOne<TS, std::int16_t>(TS(7), 0, 70000)), 32767)
          << piximg_test::TypeName(kPixTypeOf<TS>);
    }
  });
}

// uint8 sources: the table (more than 256 samples) and the direct evaluation
// give the same values; 257 samples and 256 samples alike.
TEST(LinTransformImage, Uint8TableAndDirectEvaluationAgree) {
  ForEachTypedType([&](auto d) {
    using TD = decltype(d);
    SCOPED_TRACE(piximg_test::TypeName(kPixTypeOf<TD>));
    TestImage small(TYP_UINT8, 256, 1, 1), large(TYP_UINT8, 257, 1, 1);
    for (int x = 0; x < 257; ++x) {
      if (x < 256) Set<std::uint8_t>(small.img(), 0, x, 0, static_cast<std::uint8_t>(x));
      Set<std::uint8_t>(large.img(), 0, x, 0, static_cast<std::uint8_t>(x % 256));
    }
    TestImage out_small(kPixTypeOf<TD>, 256, 1, 1), out_large(kPixTypeOf<TD>, 257, 1, 1);
    for (const auto& k : kCoefficients) {
      ASSERT_EQ(LinTransformImage(&out_small.img(), &small.img(), k[0], k[1]), 0);
      ASSERT_EQ(LinTransformImage(&out_large.img(), &large.img(), k[0], k[1]), 0);
      for (int x = 0; x < 257; ++x)
        ASSERT_TRUE(
            SameBits(Get<TD>(out_large.img(), 0, x, 0), Get<TD>(out_small.img(), 0, x % 256, 0)));
    }
  });
  // x becomes 2x + 1 into uint16 and real64.
  TestImage src(TYP_UINT8, 257, 1, 1), u16(TYP_UINT16, 257, 1, 1), r64(TYP_REAL64, 257, 1, 1);
  for (int x = 0; x < 257; ++x)
    Set<std::uint8_t>(src.img(), 0, x, 0, static_cast<std::uint8_t>(x % 256));
  ASSERT_EQ(LinTransformImage(&u16.img(), &src.img(), 2, 1), 0);
  ASSERT_EQ(LinTransformImage(&r64.img(), &src.img(), 2, 1), 0);
  for (int x = 0; x < 257; ++x) {
    EXPECT_EQ(Get<std::uint16_t>(u16.img(), 0, x, 0), 2 * (x % 256) + 1);
    EXPECT_EQ(Get<real64_t>(r64.img(), 0, x, 0), 2 * (x % 256) + 1);
  }
}

TEST(LinTransformImage, Uint8InversionInPlace) {
  for (int width : {100, 1000}) {
    TestImage img(TYP_UINT8, width, 1, 1);
    for (int x = 0; x < width; ++x)
      Set<std::uint8_t>(img.img(), 0, x, 0, static_cast<std::uint8_t>(x * 7));
    ASSERT_EQ(LinTransformImage(&img.img(), &img.img(), -1, 255), 0);
    for (int x = 0; x < width; ++x)
      ASSERT_EQ(Get<std::uint8_t>(img.img(), 0, x, 0), 255 - static_cast<std::uint8_t>(x * 7));
    EXPECT_TRUE(img.CanariesIntact());
  }
}

TEST(LinTransformImage, ThreeChannelsGetTheSameTransform) {
  TestImage src(TYP_UINT8, 5, 2, 3), dst(TYP_REAL32, 5, 2, 3);
  for (int x = 0; x < 5; ++x)
    for (int c = 0; c < 3; ++c)
      Set<std::uint8_t>(src.img(), 1, x, c, static_cast<std::uint8_t>(10 * x + c));
  ASSERT_EQ(LinTransformImage(&dst.img(), &src.img(), 0.5, 1), 0);
  for (int x = 0; x < 5; ++x)
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(Get<real32_t>(dst.img(), 1, x, c), 0.5f * (10 * x + c) + 1);
}

// ---- the fixed-point path for uint8 to uint8 ----------------------------------------------

// m, t, u as the reduced-precision rule derives them; the result floors the
// fractional product.
int ModelFixed(int x, double a, double b) {
  const float f = static_cast<float>(a), g = static_cast<float>(b);
  int m = static_cast<int>(f);
  const float fraction = (f - static_cast<float>(m)) * 65536.0f;
  int t = static_cast<int>(static_cast<double>(fraction) + 0.5);
  if (t == 65536) {
    ++m;
    t = 0;
  }
  const int u = static_cast<int>(std::trunc(static_cast<double>(g) + 0.5));
  const long v = static_cast<long>(m) * x + (static_cast<long>(t) * x) / 65536 + u;
  return v < 0 ? 0 : (v > 255 ? 255 : static_cast<int>(v));
}

TEST(LinTransformImage, ReducedPrecisionUint8UsesTheFixedPointRule) {
  TestImage src(TYP_UINT8, 17, 20, 1), dst(TYP_UINT8, 17, 20, 1);  // rows of 16 + 1
  for (int i = 0; i < 17 * 20; ++i)
    Set<std::uint8_t>(src.img(), i / 17, i % 17, 0, static_cast<std::uint8_t>(i % 256));
  const double cases[][2] = {{0.5, 0},     {1, -1},       {0, 300},      {0, -5},
                             {1.7, -20.6}, {127.9999, 3}, {128, -32768}, {0.001, 0.49},
                             {3.25, -1.6}, {2, 32766}};
  for (const auto& k : cases) {
    SCOPED_TRACE(::testing::Message() << k[0] << ", " << k[1]);
    for (PrecisionControl pc : {PC_MEDIUM, PC_LOW}) {
      ASSERT_EQ(LinTransformImage(&dst.img(), &src.img(), k[0], k[1], pc), 0);
      for (int i = 0; i < 17 * 20; ++i)
        ASSERT_EQ(Get<std::uint8_t>(dst.img(), i / 17, i % 17, 0), ModelFixed(i % 256, k[0], k[1]))
            << i;
      EXPECT_TRUE(dst.CanariesIntact());
    }
  }
  EXPECT_EQ((TransformOne<std::uint8_t, std::uint8_t>(255, 0.5, 0, PC_PRECISE)), 128);
  EXPECT_EQ((TransformOne<std::uint8_t, std::uint8_t>(255, 0.5, 0, PC_MEDIUM)), 127);
  EXPECT_EQ((TransformOne<std::uint8_t, std::uint8_t>(9, 1, -1, PC_PRECISE)), 8);
  EXPECT_EQ((TransformOne<std::uint8_t, std::uint8_t>(9, 1, -1, PC_MEDIUM)), 9);
  EXPECT_EQ((TransformOne<std::uint8_t, std::uint8_t>(0, 1, -1, PC_PRECISE)), 0);
}

TEST(LinTransformImage, ReducedPrecisionOutsideTheFixedPointRangeIsExact) {
  TestImage src(TYP_UINT8, 300, 1, 1), precise(TYP_UINT8, 300, 1, 1), medium(TYP_UINT8, 300, 1, 1);
  for (int x = 0; x < 300; ++x) Set<std::uint8_t>(src.img(), 0, x, 0, static_cast<std::uint8_t>(x));
  for (const auto& k : {std::pair{200.0, 0.0}, std::pair{-1.0, 255.0}, std::pair{0.5, 40000.0},
                        std::pair{std::nan(""), 0.0}}) {
    ASSERT_EQ(LinTransformImage(&precise.img(), &src.img(), k.first, k.second, PC_PRECISE), 0);
    ASSERT_EQ(LinTransformImage(&medium.img(), &src.img(), k.first, k.second, PC_MEDIUM), 0);
    EXPECT_TRUE(piximg_test::SameSamples(precise.img(), medium.img()))
        << k.first << ", " << k.second;
  }
}

// ---- refusals ------------------------------------------------------------------------------

TEST(LinTransformImage, RefusalsHaveTheirCodesAndLeaveDstUntouched) {
  std::mt19937 rng(23);
  struct Case {
    const char* what;
    int expected;
    int src_type, src_w, src_h, src_c;
    int dst_type, dst_w, dst_h, dst_c;
  };
  const Case cases[] = {
      {"4x5 against 5x4", -1, TYP_UINT8, 4, 5, 1, TYP_UINT8, 5, 4, 1},
      {"3 channels against 1", -1, TYP_UINT8, 4, 5, 3, TYP_REAL32, 4, 5, 1},
      {"real16 source", -3, TYP_REAL16, 4, 5, 1, TYP_REAL32, 4, 5, 1},
      {"real16 destination", -3, TYP_UINT8, 4, 5, 1, TYP_REAL16, 4, 5, 1},
      {"one-bit source", -3, TYP_UINT1, 16, 5, 1, TYP_UINT8, 16, 5, 1},
      {"one-bit destination", -3, TYP_UINT8, 16, 5, 1, TYP_UINT1, 16, 5, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TestImage src(k.src_type, k.src_w, k.src_h, k.src_c),
        dst(k.dst_type, k.dst_w, k.dst_h, k.dst_c);
    src.FillRandom(rng);
    dst.FillRandom(rng);
    const auto before = dst.Bytes();
    EXPECT_EQ(LinTransformImage(&dst.img(), &src.img(), 2, 1), k.expected);
    EXPECT_EQ(dst.Bytes(), before);
  }

  TestImage img(TYP_UINT8, 20, 4, 1);
  img.FillRandom(rng);
  const auto before = img.Bytes();
  // The same stride, the start shifted by a few bytes: a partial overlap.
  PixImg shifted = img.img();
  shifted.p_zero_line += 3;
  shifted.width = 16;
  PixImg narrow = img.img();
  narrow.width = 16;
  EXPECT_EQ(LinTransformImage(&shifted, &narrow, 2, 1), -1);
  // In place into wider samples would overwrite samples not yet read.
  PixImg wider = img.img();
  wider.scalar_type = TYP_UINT16;
  wider.width = 10;
  PixImg half = img.img();
  half.width = 10;
  EXPECT_EQ(LinTransformImage(&wider, &half, 2, 1), -1);
  EXPECT_EQ(LinTransformImage(nullptr, &img.img(), 2, 1), -1);
  EXPECT_EQ(LinTransformImage(&img.img(), nullptr, 2, 1), -1);
  PixImg untyped = img.img();
  untyped.scalar_type = -1;
  EXPECT_EQ(LinTransformImage(&untyped, &img.img(), 2, 1), -1);
  untyped.scalar_type = -5;
  EXPECT_EQ(LinTransformImage(&img.img(), &untyped, 2, 1), -5);
  PixImg no_pixels = img.img();
  no_pixels.p_zero_line = nullptr;
  EXPECT_EQ(LinTransformImage(&no_pixels, &img.img(), 2, 1), -1);
  EXPECT_EQ(img.Bytes(), before);
}

// ---- OpenCV's convertTo as an oracle --------------------------------------------------------

TEST(LinTransformImage, AgreesWithOpenCvConvertTo) {
  std::mt19937 rng(24);
  TestImage src(TYP_UINT8, 333, 20, 3), dst(TYP_REAL32, 333, 20, 3, Layout::kTight);
  src.FillRandom(rng);
  const cv::Mat msrc = MatOf(src.img());
  ASSERT_EQ(LinTransformImage(&dst.img(), &src.img(), 1.0 / 255, 0), 0);
  cv::Mat want;
  msrc.convertTo(want, CV_32F, 1.0 / 255, 0);
  EXPECT_EQ(cv::norm(MatOf(dst.img()), want, cv::NORM_INF), 0);

  // real32 to uint8: OpenCV rounds halves to even, this transform away from
  // zero; the results agree on every other value.
  TestImage fsrc(TYP_REAL32, 200, 10, 1, Layout::kTight), bytes(TYP_UINT8, 200, 10, 1);
  std::uniform_real_distribution<float> value(-20, 280);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 200; ++x)
      Set<real32_t>(fsrc.img(), y, x, 0, x % 7 == 0 ? std::round(value(rng)) + 0.25f : value(rng));
  const cv::Mat mf = MatOf(fsrc.img());
  ASSERT_EQ(LinTransformImage(&bytes.img(), &fsrc.img(), 1, 0), 0);
  mf.convertTo(want, CV_8U);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 200; ++x) {
      const float v = Get<real32_t>(fsrc.img(), y, x, 0);
      if (v - std::floor(v) == 0.5f) continue;
      ASSERT_EQ(Get<std::uint8_t>(bytes.img(), y, x, 0), want.at<std::uint8_t>(y, x)) << v;
    }
}

}  // namespace

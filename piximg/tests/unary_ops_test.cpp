// OperateImageUnary: the accept / refuse matrix of codes, types and
// precisions, every accepted operation against a model of its definition
// (gap-free, padded and in place), the reduced-precision logarithm and
// exponential to their exact bits, and OpenCV's sqrt and abs as oracles.

#include "piximg/unary_ops.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <type_traits>

#include "piximg/testing/cv_mats.h"
#include "piximg/testing/test_images.h"
#include "piximg/tests/typed_samples.h"

namespace {

using piximg_test::FillSpecial;
using piximg_test::ForBothVectorPaths;
using piximg_test::Get;
using piximg_test::Layout;
using piximg_test::MatOf;
using piximg_test::SameBits;
using piximg_test::Set;
using piximg_test::TestImage;

constexpr int kOps[] = {UNOP_NEG, UNOP_ABS, UNOP_SQRT, UNOP_RCP,
                        UNOP_NOT, UNOP_INV, UNOP_LOG,  UNOP_EXP};

// The result code of (op, type, precision), from the table of accepted cells.
int ExpectedCode(int op, int type, int precision) {
  const bool bit = type == TYP_UINT1;
  const bool unsigned_int = type >= TYP_UINT8 && type <= TYP_UINT64;
  const bool signed_int = type >= TYP_INT8 && type <= TYP_INT64;
  const bool real = type == TYP_REAL32 || type == TYP_REAL64;
  switch (op) {
    case UNOP_NEG:
      if (bit || unsigned_int) return -1;
      return precision == 0 && (signed_int || real) ? 0 : -3;
    case UNOP_ABS: return precision == 0 && (unsigned_int || signed_int || real) ? 0 : -3;
    case UNOP_SQRT:
    case UNOP_RCP: return precision == 0 && real ? 0 : -3;
    case UNOP_NOT:
    case UNOP_INV: return precision == 0 && bit ? 0 : -3;
    case UNOP_LOG:
      return (real && precision == 0) || (type == TYP_REAL32 && precision == 1) ? 0 : -3;
    case UNOP_EXP:
      return (real && precision == 0) || (type == TYP_REAL32 && precision == 2) ? 0 : -3;
    default: return -3;
  }
}

// ---- models ------------------------------------------------------------------------------

template <typename T>
T FlipSign(T x) {
  using U = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
  return std::bit_cast<T>(static_cast<U>(std::bit_cast<U>(x) ^ (U{1} << (8 * sizeof(T) - 1))));
}

// ln(1 + t) = t + t^2 q(t), Horner in single precision, plus (e - 127) ln 2.
real32_t ModelPolynomialLog(real32_t x) {
  const std::uint32_t b = std::bit_cast<std::uint32_t>(x);
  if (x == 0) return -std::numeric_limits<real32_t>::infinity();
  if (b > 0x7F7FFFFFu) return std::numeric_limits<real32_t>::quiet_NaN();
  const std::uint32_t c[9] = {0x3AC75F25, 0xBC31F65D, 0x3D13DF9F, 0xBD9C166D, 0x3DF58A47,
                              0xBE231917, 0x3E4B3EC5, 0xBE7FD17A, 0x3EAAA97F};
  const real32_t t = std::bit_cast<real32_t>((b & 0x7FFFFF) | 0x3F800000) - 1.0f;
  real32_t q = std::bit_cast<real32_t>(c[0]);
  for (int k = 1; k < 9; ++k) q = q * t + std::bit_cast<real32_t>(c[k]);
  q = q * t - 0.5f;
  const real32_t exponent = static_cast<real32_t>(static_cast<int>(b >> 23) - 127);
  return q * t * t + t + exponent * std::bit_cast<real32_t>(0x3F317218u);
}

// The bits are round_or_truncate(clamped x * 12102203) + 1064866805.
real32_t ModelBitExp(real32_t x, bool in_group) {
  const real32_t lo = std::bit_cast<real32_t>(0xC2AFFA94u),
                 hi = std::bit_cast<real32_t>(0x42B1720Bu);
  if (in_group) {
    const real32_t clamped = std::isnan(x) ? hi : (x > hi ? hi : (x < lo ? lo : x));
    const real32_t p = clamped * 12102203.0f;
    return std::bit_cast<real32_t>(static_cast<std::int32_t>(std::nearbyint(p)) + 1064866805);
  }
  if (std::isnan(x) || x > hi) return std::bit_cast<real32_t>(0x7F788F35u);
  if (x < lo) return std::bit_cast<real32_t>(0x00000435u);
  return std::bit_cast<real32_t>(static_cast<std::int32_t>(x * 12102203.0f) + 1064866805);
}

template <typename T>
T Model(int op, int precision, T x, bool in_group) {
  if constexpr (std::is_floating_point_v<T>) {
    switch (op) {
      case UNOP_NEG: return FlipSign(x);
      case UNOP_ABS:
        if constexpr (std::is_same_v<T, real32_t>)
          return std::signbit(x) ? FlipSign(x) : x;
        else
          return x >= 0 ? x : -x;
      case UNOP_SQRT: return std::sqrt(x);
      case UNOP_RCP: return T(1) / x;
      case UNOP_LOG:
        if constexpr (std::is_same_v<T, real32_t>)
          if (precision == 1) return ModelPolynomialLog(x);
        return std::log(x);
      case UNOP_EXP:
        if constexpr (std::is_same_v<T, real32_t>)
          if (precision == 2) return ModelBitExp(x, in_group);
        return std::exp(x);
    }
  } else {
    using U = std::make_unsigned_t<T>;
    const T negated = static_cast<T>(static_cast<U>(U{0} - static_cast<U>(x)));
    switch (op) {
      case UNOP_NEG: return negated;
      case UNOP_ABS: return x < 0 ? negated : x;
    }
  }
  ADD_FAILURE() << "no model for op " << op;
  return x;
}

// The unsigned integer of a sample's size, for samples kept as bits.
template <typename T>
using Bits = std::conditional_t<
    sizeof(T) == 1, std::uint8_t,
    std::conditional_t<sizeof(T) == 2, std::uint16_t,
                       std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;

// ---- the whole matrix --------------------------------------------------------------------

struct Shape {
  int width, height, channels;
  Layout layout;
  bool in_place;
  const char* what;
};

const Shape kShapes[] = {
    {13, 3, 2, Layout::kPadded, false, "padded rows of 26 samples"},
    {37, 4, 1, Layout::kTight, false, "gap-free: one run of 148"},
    {7, 5, 3, Layout::kBottomUp, true, "bottom-up, in place"},
    {10, 2, 1, Layout::kTight, true, "gap-free, in place"},
};

template <typename T>
void CheckTypedOp(int op, int precision, const Shape& shape, std::mt19937& rng) {
  const int type = kPixTypeOf<T>;
  TestImage src(type, shape.width, shape.height, shape.channels, shape.layout);
  TestImage out(type, shape.width, shape.height, shape.channels, shape.layout, 1);
  FillSpecial<T>(src.img(), rng);
  const piximg_test::Samples original(src.img());
  TestImage& dst = shape.in_place ? src : out;
  // Groups of four along each run: a row, or the whole gap-free image.
  const std::int64_t per_row = static_cast<std::int64_t>(shape.width) * shape.channels;
  const std::int64_t run = shape.layout == Layout::kTight ? per_row * shape.height : per_row;
  ASSERT_EQ(OperateImageUnary(&dst.img(), &src.img(), op, precision), 0);
  for (int y = 0; y < shape.height; ++y)
    for (int x = 0; x < shape.width; ++x)
      for (int c = 0; c < shape.channels; ++c) {
        const std::int64_t position = (y * per_row + x * shape.channels + c) % run;
        const bool in_group = position < run - run % 4;
        const T v = std::bit_cast<T>(static_cast<Bits<T>>(original.at(y, x, c)));
        const T want = Model<T>(op, precision, v, in_group);
        const T got = Get<T>(dst.img(), y, x, c);
        ASSERT_TRUE(SameBits(got, want))
            << "op " << op << " of " << +v << " gave " << +got << ", expected " << +want;
      }
  EXPECT_TRUE(dst.CanariesIntact());
}

void CheckBitInversion(int op, const Shape& shape, std::mt19937& rng) {
  TestImage src(TYP_UINT1, shape.width, shape.height, shape.channels, shape.layout);
  TestImage out(TYP_UINT1, shape.width, shape.height, shape.channels, shape.layout, 1);
  src.FillRandom(rng);
  out.FillRandom(rng);
  const piximg_test::Samples original(src.img());
  TestImage& dst = shape.in_place ? src : out;
  ASSERT_EQ(OperateImageUnary(&dst.img(), &src.img(), op), 0);
  for (int y = 0; y < shape.height; ++y)
    for (int x = 0; x < shape.width; ++x)
      for (int c = 0; c < shape.channels; ++c)
        ASSERT_EQ(piximg_test::GetSample(dst.img(), y, x, c),
                  1 - original.at(y, x, c));
  EXPECT_TRUE(dst.CanariesIntact());  // the bits after each row's last sample included
}

TEST(OperateImageUnary, EveryCodeTypeAndPrecisionIsAcceptedOrRefusedAsDefined) {
  std::mt19937 rng(31);
  for (int type : piximg_test::kAllTypes)
    for (int op : kOps)
      for (int precision : {0, 1, 2}) {
        SCOPED_TRACE(::testing::Message()
                     << piximg_test::TypeName(type) << " op " << op << " precision " << precision);
        const int expected = ExpectedCode(op, type, precision);
        if (expected < 0) {
          TestImage src(type, 9, 2, 1), dst(type, 9, 2, 1);
          src.FillRandom(rng);
          dst.FillRandom(rng);
          const auto before = dst.Bytes();
          EXPECT_EQ(OperateImageUnary(&dst.img(), &src.img(), op, precision), expected);
          EXPECT_EQ(dst.Bytes(), before);
          continue;
        }
        for (const Shape& shape : kShapes) {
          SCOPED_TRACE(shape.what);
          ForBothVectorPaths([&] {
            if (type == TYP_UINT1) return CheckBitInversion(op, shape, rng);
            piximg_test::WithSampleType(type, [&](auto zero) {
              using T = decltype(zero);
              if constexpr (std::is_arithmetic_v<T>) CheckTypedOp<T>(op, precision, shape, rng);
            });
          });
        }
      }
}

TEST(OperateImageUnary, OtherCodesAndFormatErrors) {
  TestImage a(TYP_REAL32, 8, 2, 1), b(TYP_REAL32, 8, 2, 1);
  const auto before = b.Bytes();
  for (int op : {0, 10, 15, 18, 19, 20, 23, -1})
    EXPECT_EQ(OperateImageUnary(&b.img(), &a.img(), op), -3) << op;
  TestImage three(TYP_REAL32, 8, 2, 3), wide(TYP_REAL32, 9, 2, 1), other(TYP_REAL64, 8, 2, 1);
  EXPECT_EQ(OperateImageUnary(&b.img(), &three.img(), UNOP_ABS), -1);
  EXPECT_EQ(OperateImageUnary(&b.img(), &wide.img(), UNOP_ABS), -1);
  EXPECT_EQ(OperateImageUnary(&b.img(), &other.img(), UNOP_ABS), -1);
  EXPECT_EQ(OperateImageUnary(nullptr, &a.img(), UNOP_ABS), -1);
  EXPECT_EQ(OperateImageUnary(&b.img(), nullptr, UNOP_ABS), -1);
  PixImg no_pixels = a.img();
  no_pixels.p_zero_line = nullptr;
  EXPECT_EQ(OperateImageUnary(&b.img(), &no_pixels, UNOP_ABS), -1);
  PixImg untyped_a = a.img(), untyped_b = b.img();
  untyped_a.scalar_type = untyped_b.scalar_type = -1;
  EXPECT_EQ(OperateImageUnary(&untyped_b, &untyped_a, UNOP_ABS), -1);
  PixImg shifted = a.img();
  shifted.p_zero_line += 4;  // one sample further: a partial overlap
  shifted.width = 7;
  PixImg narrow = a.img();
  narrow.width = 7;
  const auto a_before = a.Bytes();
  EXPECT_EQ(OperateImageUnary(&shifted, &narrow, UNOP_NEG), -1);
  EXPECT_EQ(a.Bytes(), a_before);
  EXPECT_EQ(b.Bytes(), before);
  // Width or height 0: nothing to do, whatever the code.
  PixImg empty_a = a.img(), empty_b = b.img();
  empty_a.width = empty_b.width = 0;
  EXPECT_EQ(OperateImageUnary(&empty_b, &empty_a, 99), 0);
}

// ---- named cases -------------------------------------------------------------------------

template <typename T>
T UnaryOne(int op, T x, int precision = 0) {
  TestImage img(kPixTypeOf<T>, 1, 1, 1);
  Set<T>(img.img(), 0, 0, 0, x);
  EXPECT_EQ(OperateImageUnary(&img.img(), &img.img(), op, precision), 0);
  return Get<T>(img.img(), 0, 0, 0);
}

TEST(OperateImageUnary, NamedCases) {
  EXPECT_EQ(UnaryOne<std::int16_t>(UNOP_ABS, -5), 5);
  EXPECT_EQ(UnaryOne<std::int16_t>(UNOP_ABS, -32768), -32768);
  EXPECT_EQ(UnaryOne<std::int8_t>(UNOP_NEG, -128), -128);
  EXPECT_TRUE(std::isnan(UnaryOne<real32_t>(UNOP_SQRT, -4.0f)));
  EXPECT_TRUE(SameBits(UnaryOne<real32_t>(UNOP_SQRT, -0.0f), -0.0f));
  EXPECT_EQ(UnaryOne<real32_t>(UNOP_RCP, 0.0f), std::numeric_limits<real32_t>::infinity());
  EXPECT_EQ(UnaryOne<real32_t>(UNOP_RCP, -0.0f), -std::numeric_limits<real32_t>::infinity());
  EXPECT_TRUE(SameBits(UnaryOne<real32_t>(UNOP_ABS, -0.0f), 0.0f));
  EXPECT_TRUE(SameBits(UnaryOne<real64_t>(UNOP_ABS, -0.0), -0.0));
  EXPECT_TRUE(SameBits(UnaryOne<real32_t>(UNOP_NEG, 0.0f), -0.0f));
  // Polynomial logarithm.
  EXPECT_TRUE(SameBits(UnaryOne<real32_t>(UNOP_LOG, 1.0f, 1), 0.0f));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(UnaryOne<real32_t>(UNOP_LOG, 2.0f, 1)), 0x3F317218u);
  EXPECT_EQ(UnaryOne<real32_t>(UNOP_LOG, 0.0f, 1), -std::numeric_limits<real32_t>::infinity());
  EXPECT_TRUE(std::isnan(UnaryOne<real32_t>(UNOP_LOG, -1.0f, 1)));
  EXPECT_TRUE(
      std::isnan(UnaryOne<real32_t>(UNOP_LOG, std::numeric_limits<real32_t>::infinity(), 1)));
  // Bit-level exponential (a single sample is a left-over sample).
  EXPECT_EQ(UnaryOne<real32_t>(UNOP_EXP, 0.0f, 2), 0.97100765f);
  EXPECT_EQ(UnaryOne<real32_t>(UNOP_EXP, 1.0f, 2), 2.7694206f);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(UnaryOne<real32_t>(UNOP_EXP, 100.0f, 2)), 0x7F788F35u);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(UnaryOne<real32_t>(UNOP_EXP, -100.0f, 2)), 0x00000435u);
}

TEST(OperateImageUnary, ReducedPrecisionFunctionsStayCloseToTheLibrary) {
  std::mt19937 rng(32);
  std::uniform_real_distribution<float> exponent(-30, 30), arg(-80, 80);
  for (int i = 0; i < 10000; ++i) {
    const float x = std::exp2(exponent(rng));
    const float log = UnaryOne<real32_t>(UNOP_LOG, x, 1);
    EXPECT_NEAR(log, std::log(x), 2e-6 * std::max(1.0f, std::fabs(std::log(x)))) << x;
    const float y = arg(rng);
    EXPECT_NEAR(UnaryOne<real32_t>(UNOP_EXP, y, 2) / std::exp(y), 1.0, 0.062) << y;
  }
}

// Inside a group of four the product is rounded to even, for a left-over
// sample it is truncated; at the limits both give the same patterns.
TEST(OperateImageUnary, BitLevelExponentialGroupsAndLeftOvers) {
  TestImage img(TYP_REAL32, 5, 1, 1), out(TYP_REAL32, 5, 1, 1);
  const real32_t hi = std::bit_cast<real32_t>(0x42B1720Bu),
                 lo = std::bit_cast<real32_t>(0xC2AFFA94u);
  const real32_t values[5] = {0.5f, hi, lo, std::numeric_limits<real32_t>::quiet_NaN(), 0.5f};
  for (int x = 0; x < 5; ++x) Set<real32_t>(img.img(), 0, x, 0, values[x]);
  ASSERT_EQ(OperateImageUnary(&out.img(), &img.img(), UNOP_EXP, 2), 0);
  const auto bits = [&](int x) {
    return std::bit_cast<std::uint32_t>(Get<real32_t>(out.img(), 0, x, 0));
  };
  EXPECT_EQ(bits(0), bits(4) + 1);  // 0.5 * 12102203 ends in exactly one half
  EXPECT_EQ(bits(1), 0x7F788F35u);
  EXPECT_EQ(bits(2), 0x00000435u);
  EXPECT_EQ(bits(3), 0x7F788F35u);  // NaN as the upper limit
}

TEST(OperateImageUnary, OneBitInversionKeepsTheBitsAfterTheRow) {
  TestImage img(TYP_UINT1, 10, 2, 1, Layout::kPadded);
  for (int y = 0; y < 2; ++y) {
    RowPtr(img.img(), y)[0] = 0x5A;
    RowPtr(img.img(), y)[1] = 0b10'111111;  // samples 8, 9 = 1, 0; six other bits set
  }
  ASSERT_EQ(OperateImageUnary(&img.img(), &img.img(), UNOP_NOT), 0);
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(RowPtr(img.img(), y)[0], 0xA5);
    EXPECT_EQ(RowPtr(img.img(), y)[1], 0b01'111111);
  }
}

// ---- OpenCV as an oracle ---------------------------------------------------------------------

TEST(OperateImageUnary, SqrtAndAbsAgreeWithOpenCv) {
  std::mt19937 rng(33);
  std::uniform_real_distribution<float> value(-1e6f, 1e6f);
  TestImage src(TYP_REAL32, 301, 9, 1, Layout::kTight), dst(TYP_REAL32, 301, 9, 1, Layout::kTight);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 301; ++x) Set<real32_t>(src.img(), y, x, 0, value(rng));
  const cv::Mat msrc = MatOf(src.img()), mdst = MatOf(dst.img());
  ForBothVectorPaths([&] {
    cv::Mat want = cv::abs(msrc);
    ASSERT_EQ(OperateImageUnary(&dst.img(), &src.img(), UNOP_ABS), 0);
    EXPECT_EQ(cv::norm(mdst, want, cv::NORM_INF), 0);
    cv::Mat magnitude = want.clone();
    cv::sqrt(magnitude, want);
    ASSERT_EQ(OperateImageUnary(&dst.img(), &dst.img(), UNOP_SQRT), 0);
    EXPECT_EQ(cv::norm(mdst, want, cv::NORM_INF), 0);
  });
}

}  // namespace

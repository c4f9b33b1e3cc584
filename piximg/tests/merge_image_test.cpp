// MergeImage: every operation on every sample type against a plain model of
// its definition, both vector paths, the repetition and one-pixel rules, the
// one-bit route, the refusals with their codes, and OpenCV as an independent
// oracle for bytes.

#include "piximg/merge_image.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <opencv2/core.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <type_traits>
#include <vector>

#include "piximg/record.h"
#include "piximg/testing/cv_mats.h"
#include "piximg/testing/test_images.h"
#include "piximg/tests/typed_samples.h"

namespace {

using piximg_test::FillSpecial;
using piximg_test::ForBothVectorPaths;
using piximg_test::ForEachTypedType;
using piximg_test::Get;
using piximg_test::Layout;
using piximg_test::MatOf;
using piximg_test::SameBits;
using piximg_test::Set;
using piximg_test::TestImage;

using I128 = __int128;
using U128 = unsigned __int128;

constexpr int kAllOps[] = {BIOP_MIN, BIOP_MAX, BIOP_ADD, BIOP_DIF, BIOP_ADF, BIOP_MUL, BIOP_AVE,
                           BIOP_EUC, BIOP_DIV, BIOP_SSQ, BIOP_POW, BIOP_AND, BIOP_OR,  BIOP_XOR};

template <typename T>
bool OpAccepted(int op) {
  return !(std::is_floating_point_v<T> && (op == BIOP_AND || op == BIOP_OR || op == BIOP_XOR));
}

// ---- the model: each operation written from its definition ----------------------

template <typename T>
T Saturated(I128 v) {
  const I128 lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
  return static_cast<T>(v < lo ? lo : (v > hi ? hi : v));
}

// The low bits of v in the type's width (two's complement).
template <typename T>
T Wrapped(I128 v) {
  return static_cast<T>(static_cast<std::make_unsigned_t<T>>(static_cast<U128>(v)));
}

template <typename T>
T NarrowSaturatesWideWraps(I128 v) {
  return sizeof(T) <= 2 ? Saturated<T>(v) : Wrapped<T>(v);
}

I128 Abs128(I128 v) { return v < 0 ? -v : v; }

// Quotient rounded to the nearest, halves away from zero; the documented
// results for a zero divisor and for MIN / -1.
template <typename T>
T ModelDivide(T a, T b) {
  using L = std::numeric_limits<T>;
  if (b == 0) return a > 0 ? L::max() : (a == 0 ? T(0) : L::min());
  if (std::is_signed_v<T> && a == L::min() && b == static_cast<T>(-1)) return L::min();
  const I128 na = Abs128(a), nb = Abs128(b);
  I128 q = na / nb;
  if (2 * (na % nb) >= nb) ++q;
  return static_cast<T>(((a < 0) != (b < 0)) ? -q : q);
}

template <typename T>
T ModelIntPow(T a, T b) {
  using L = std::numeric_limits<T>;
  const double p = std::pow(static_cast<double>(a), static_cast<double>(b));
  const long double lp = p;
  if (std::isnan(p)) return 0;
  if (lp <= static_cast<long double>(L::min())) return L::min();
  if (lp >= static_cast<long double>(L::max()) + 1) return L::max();
  return static_cast<T>(p);
}

template <typename T>
T ModelInt(int op, T a, T b) {
  using L = std::numeric_limits<T>;
  const I128 x = a, y = b;
  switch (op) {
    case BIOP_MIN: return a < b ? a : b;
    case BIOP_MAX: return a > b ? a : b;
    case BIOP_ADD: return NarrowSaturatesWideWraps<T>(x + y);
    case BIOP_DIF: return NarrowSaturatesWideWraps<T>(x - y);
    case BIOP_ADF: {
      const I128 d = Abs128(x - y);
      if (std::is_unsigned_v<T>) return static_cast<T>(d);
      return sizeof(T) <= 2 ? Saturated<T>(d) : Wrapped<T>(d);
    }
    case BIOP_MUL:
      return sizeof(T) <= 2 ? Saturated<T>(x * y)
                            : static_cast<T>(static_cast<std::make_unsigned_t<T>>(
                                  static_cast<U128>(x) * static_cast<U128>(y)));
    case BIOP_AVE: {
      const I128 s = x + y + 1;  // floor(s / 2)
      return static_cast<T>(s >= 0 ? s / 2 : -((-s + 1) / 2));
    }
    case BIOP_EUC:
      if (sizeof(T) <= 2) {
        const float fa = static_cast<float>(a), fb = static_cast<float>(b);
        const float s = std::sqrt(fa * fa + fb * fb) + 0.5f;
        return s >= static_cast<float>(L::max()) ? L::max() : static_cast<T>(s);
      } else {
        const double da = static_cast<double>(a), db = static_cast<double>(b);
        const double s = std::sqrt(da * da + db * db) + 0.5;
        return s >= static_cast<double>(L::max()) ? L::max() : static_cast<T>(s);
      }
    case BIOP_DIV: return ModelDivide(a, b);
    case BIOP_SSQ:
      return sizeof(T) <= 2 ? Saturated<T>(x * x + y * y)
                            : static_cast<T>(static_cast<std::make_unsigned_t<T>>(
                                  static_cast<U128>(x) * static_cast<U128>(x) +
                                  static_cast<U128>(y) * static_cast<U128>(y)));
    case BIOP_POW: return ModelIntPow(a, b);
    case BIOP_AND: return static_cast<T>(a & b);
    case BIOP_OR: return static_cast<T>(a | b);
    case BIOP_XOR: return static_cast<T>(a ^ b);
  }
  ADD_FAILURE() << "op " << op;
  return 0;
}

template <typename T>
T ModelReal(int op, T a, T b) {
  switch (op) {
    case BIOP_MIN: return a < b ? a : b;
    case BIOP_MAX: return a > b ? a : b;
    case BIOP_ADD: return a + b;
    case BIOP_DIF: return a - b;
    case BIOP_ADF: return std::fabs(a - b);
    case BIOP_MUL: return a * b;
    case BIOP_AVE: return (a + b) * T(0.5);
    case BIOP_EUC: return std::sqrt(a * a + b * b);
    case BIOP_DIV: return a / b;
    case BIOP_SSQ: return a * a + b * b;
    case BIOP_POW: return std::pow(a, b);
  }
  ADD_FAILURE() << "op " << op;
  return 0;
}

template <typename T>
T Model(int op, T a, T b) {
  if constexpr (std::is_floating_point_v<T>)
    return ModelReal(op, a, b);
  else
    return ModelInt(op, a, b);
}

// Real MIN / MAX may return either operand when one is a NaN or both are zeros.
template <typename T>
bool Acceptable(int op, T a, T b, T got) {
  const T want = Model(op, a, b);
  if (SameBits(got, want)) return true;
  if constexpr (std::is_floating_point_v<T>) {
    if (std::isnan(want) && std::isnan(got) && op != BIOP_MIN && op != BIOP_MAX) return true;
    if ((op == BIOP_MIN || op == BIOP_MAX) && (std::isnan(a) || std::isnan(b) || a == b))
      return SameBits(got, a) || SameBits(got, b);
  }
  return false;
}

// ---- two images ----------------------------------------------------------------

struct Shape {
  int width, height, channels;
  Layout layout;
  const char* what;
};

const Shape kShapes[] = {
    {1, 1, 1, Layout::kTight, "one sample"},
    {15, 2, 1, Layout::kPadded, "rows of 15, vector remainder only"},
    {16, 3, 1, Layout::kPadded, "rows of 16"},
    {17, 3, 1, Layout::kBottomUp, "rows of 17, bottom-up"},
    {33, 4, 1, Layout::kTight, "33 x 4 without gaps: one run of 132"},
    {37, 5, 3, Layout::kPadded, "three channels, padded rows"},
    {64, 2, 2, Layout::kTight, "two channels, one run"},
};

template <typename T>
void CheckTwoImages(int op, const Shape& shape, std::mt19937& rng) {
  const int type = kPixTypeOf<T>;
  SCOPED_TRACE(::testing::Message()
               << piximg_test::TypeName(type) << " op " << op << ", " << shape.what);
  TestImage a(type, shape.width, shape.height, shape.channels, shape.layout);
  TestImage b(type, shape.width, shape.height, shape.channels, shape.layout, 3);
  TestImage d(type, shape.width, shape.height, shape.channels, shape.layout, 1);
  FillSpecial<T>(a.img(), rng);
  FillSpecial<T>(b.img(), rng);
  ForBothVectorPaths([&] {
    d.FillRandom(rng);
    ASSERT_EQ(MergeImage(&d.img(), &a.img(), &b.img(), static_cast<BiOp>(op)), 0);
    for (int y = 0; y < shape.height; ++y)
      for (int x = 0; x < shape.width; ++x)
        for (int c = 0; c < shape.channels; ++c) {
          const T va = Get<T>(a.img(), y, x, c), vb = Get<T>(b.img(), y, x, c);
          const T got = Get<T>(d.img(), y, x, c);
          ASSERT_TRUE(Acceptable(op, va, vb, got))
              << "(" << y << "," << x << "," << c << "): " << +va << " op " << +vb << " gave "
              << +got << ", expected " << +Model(op, va, vb);
        }
    EXPECT_TRUE(d.CanariesIntact());
  });
}

TEST(MergeImage, EveryOperationOnEveryTypeMatchesTheModel) {
  std::mt19937 rng(11);
  ForEachTypedType([&](auto zero) {
    using T = decltype(zero);
    for (int op : kAllOps)
      if (OpAccepted<T>(op))
        for (const Shape& shape : kShapes) CheckTwoImages<T>(op, shape, rng);
  });
}

// ---- image and one-pixel constant -----------------------------------------------

template <typename T>
void CheckWithConstant(int op, bool constant_first, const Shape& shape, std::mt19937& rng) {
  const int type = kPixTypeOf<T>;
  SCOPED_TRACE(::testing::Message()
               << piximg_test::TypeName(type) << " op " << op
               << (constant_first ? ", constant first, " : ", constant second, ") << shape.what);
  TestImage image(type, shape.width, shape.height, shape.channels, shape.layout);
  TestImage constant(type, 1, 1, 1, Layout::kTight);
  TestImage d(type, shape.width, shape.height, shape.channels, shape.layout, 2);
  FillSpecial<T>(image.img(), rng);
  for (int trial = 0; trial < 6; ++trial) {
    const T s = piximg_test::SpecialSample<T>(rng);
    Set<T>(constant.img(), 0, 0, 0, s);
    ForBothVectorPaths([&] {
      d.FillRandom(rng);
      const PixImg* src1 = constant_first ? &constant.img() : &image.img();
      const PixImg* src2 = constant_first ? &image.img() : &constant.img();
      ASSERT_EQ(MergeImage(&d.img(), src1, src2, static_cast<BiOp>(op)), 0);
      for (int y = 0; y < shape.height; ++y)
        for (int x = 0; x < shape.width; ++x)
          for (int c = 0; c < shape.channels; ++c) {
            const T v = Get<T>(image.img(), y, x, c);
            const T a = constant_first ? s : v, b = constant_first ? v : s;
            const T got = Get<T>(d.img(), y, x, c);
            ASSERT_TRUE(Acceptable(op, a, b, got))
                << "(" << y << "," << x << "," << c << "): " << +a << " op " << +b << " gave "
                << +got << ", expected " << +Model(op, a, b);
          }
      EXPECT_TRUE(d.CanariesIntact());
    });
  }
}

TEST(MergeImage, OneChannelConstantInEitherPositionMatchesTheModel) {
  std::mt19937 rng(12);
  const Shape shapes[] = {kShapes[2], kShapes[4], kShapes[5]};
  ForEachTypedType([&](auto zero) {
    using T = decltype(zero);
    for (int op : kAllOps)
      if (OpAccepted<T>(op))
        for (bool first : {false, true})
          for (const Shape& shape : shapes) CheckWithConstant<T>(op, first, shape, rng);
  });
}

// The scalar's reciprocal division of uint16 samples is exact for every
// dividend, on both paths.
TEST(MergeImage, Uint16DivisionByConstantIsExactForEveryDividend) {
  TestImage image(TYP_UINT16, 256, 256, 1, Layout::kTight);
  TestImage d(TYP_UINT16, 256, 256, 1, Layout::kTight);
  TestImage constant(TYP_UINT16, 1, 1, 1, Layout::kTight);
  for (int v = 0; v < 65536; ++v) Set<std::uint16_t>(image.img(), v / 256, v % 256, 0, v);
  for (std::uint16_t s : {0, 1, 2, 3, 5, 7, 10, 255, 256, 257, 1000, 32767, 32768, 65534, 65535}) {
    Set<std::uint16_t>(constant.img(), 0, 0, 0, s);
    ForBothVectorPaths([&] {
      ASSERT_EQ(MergeImage(&d.img(), &image.img(), &constant.img(), BIOP_DIV), 0);
      for (int v = 0; v < 65536; ++v)
        ASSERT_EQ(Get<std::uint16_t>(d.img(), v / 256, v % 256, 0),
                  ModelDivide<std::uint16_t>(static_cast<std::uint16_t>(v), s))
            << v << " / " << s;
    });
  }
}

// ---- named cases of the definition ---------------------------------------------------

struct NamedCase {
  int type;
  int op;
  double a, b, want;
  const char* what;
};

const NamedCase kNamedCases[] = {
    {TYP_UINT8, BIOP_ADD, 200, 100, 255, "uint8 sum saturates"},
    {TYP_UINT8, BIOP_DIF, 100, 200, 0, "uint8 difference stops at 0"},
    {TYP_UINT8, BIOP_MUL, 16, 16, 255, "uint8 product saturates"},
    {TYP_UINT8, BIOP_AVE, 3, 4, 4, "mean rounds halves up"},
    {TYP_UINT8, BIOP_EUC, 3, 4, 5, "root of 25"},
    {TYP_UINT8, BIOP_EUC, 200, 200, 255, "root limited to the maximum"},
    {TYP_UINT8, BIOP_EUC, 1, 1, 1, "root of 2 rounds to 1"},
    {TYP_UINT8, BIOP_DIV, 7, 2, 4, "7 / 2 rounds up"},
    {TYP_UINT8, BIOP_DIV, 5, 3, 2, "5 / 3"},
    {TYP_UINT8, BIOP_SSQ, 10, 10, 200, "sum of squares"},
    {TYP_UINT8, BIOP_SSQ, 12, 12, 255, "sum of squares saturates"},
    {TYP_UINT8, BIOP_POW, 2, 7, 128, "2 to the 7th"},
    {TYP_UINT8, BIOP_POW, 2, 8, 255, "2 to the 8th saturates"},
    {TYP_INT8, BIOP_ADD, 100, 100, 127, "int8 sum saturates up"},
    {TYP_INT8, BIOP_ADD, -100, -100, -128, "int8 sum saturates down"},
    {TYP_INT8, BIOP_ADF, 100, -100, 127, "int8 absolute difference at most 127"},
    {TYP_INT8, BIOP_AVE, -3, 0, -1, "mean of -3 and 0 rounds up to -1"},
    {TYP_INT8, BIOP_DIV, -7, 2, -4, "-7 / 2 rounds away from zero"},
    {TYP_INT8, BIOP_POW, -2, 7, -128, "-2 to the 7th"},
    {TYP_INT8, BIOP_POW, -2, 3, -8, "-2 cubed"},
    {TYP_UINT16, BIOP_MUL, 65535, 65535, 65535, "uint16 product saturates"},
    {TYP_UINT16, BIOP_SSQ, 200, 200, 65535, "uint16 sum of squares saturates"},
    {TYP_UINT32, BIOP_ADD, 4294967295.0, 1, 0, "uint32 sum wraps"},
    {TYP_UINT32, BIOP_DIF, 1, 2, 4294967295.0, "uint32 difference wraps"},
    {TYP_UINT32, BIOP_MUL, 65536, 65536, 0, "uint32 product wraps"},
    {TYP_UINT32, BIOP_EUC, 4294967295.0, 4294967295.0, 4294967295.0, "uint32 root at most max"},
    {TYP_UINT32, BIOP_POW, 2, 40, 4294967295.0, "uint32 power saturates"},
    {TYP_UINT32, BIOP_DIV, 4294967295.0, 2, 2147483648.0, "uint32 quotient without overflow"},
    {TYP_INT32, BIOP_ADF, 2147483647, -1, -2147483648.0, "int32 absolute difference wraps"},
    {TYP_INT32, BIOP_AVE, 2147483647, 2147483647, 2147483647, "int32 mean without overflow"},
    {TYP_INT32, BIOP_DIV, 7, -2, -4, "7 / -2"},
    {TYP_UINT64, BIOP_POW, 2, 70, 18446744073709551615.0, "uint64 power saturates"},
    {TYP_INT64, BIOP_POW, -2, 65, -9223372036854775808.0, "int64 power saturates down"},
    {TYP_REAL32, BIOP_DIV, 1, 0, std::numeric_limits<double>::infinity(), "real 1 / 0"},
    {TYP_REAL32, BIOP_AVE, 1, 2, 1.5, "real mean"},
    {TYP_REAL32, BIOP_ADF, -0.5, 0.25, 0.75, "real absolute difference"},
    {TYP_REAL32, BIOP_EUC, 3, 4, 5, "real root"},
};

template <typename T>
T FromDouble(double v) {
  if constexpr (std::is_same_v<T, std::uint64_t>) {
    return v >= 18446744073709551615.0 ? ~std::uint64_t{0} : static_cast<T>(v);
  } else {
    return static_cast<T>(v);
  }
}

template <typename T>
void CheckNamedCase(const NamedCase& k) {
  // Two images of 40 samples (vector steps and remainder), and the same with
  // the second operand as a constant.
  TestImage a(k.type, 40, 1, 1), b(k.type, 40, 1, 1), d(k.type, 40, 1, 1);
  TestImage s(k.type, 1, 1, 1);
  for (int x = 0; x < 40; ++x) {
    Set<T>(a.img(), 0, x, 0, FromDouble<T>(k.a));
    Set<T>(b.img(), 0, x, 0, FromDouble<T>(k.b));
  }
  Set<T>(s.img(), 0, 0, 0, FromDouble<T>(k.b));
  ForBothVectorPaths([&] {
    for (const PixImg* second : {&b.img(), &s.img()}) {
      ASSERT_EQ(MergeImage(&d.img(), &a.img(), second, static_cast<BiOp>(k.op)), 0);
      for (int x = 0; x < 40; ++x)
        ASSERT_TRUE(SameBits(Get<T>(d.img(), 0, x, 0), FromDouble<T>(k.want))) << x;
    }
  });
}

TEST(MergeImage, NamedCases) {
  for (const NamedCase& k : kNamedCases) {
    SCOPED_TRACE(k.what);
    piximg_test::WithSampleType(k.type, [&](auto zero) {
      if constexpr (std::is_arithmetic_v<decltype(zero)>) CheckNamedCase<decltype(zero)>(k);
    });
  }
}

// Integer division by zero and MIN / -1 never trap and give the documented
// values, for two images and for a constant in either position.
TEST(MergeImage, IntegerDivisionByZeroAndMinByMinusOneHaveDefinedResults) {
  ForEachTypedType([&](auto zero) {
    using T = decltype(zero);
    if constexpr (std::is_integral_v<T>) {
      using L = std::numeric_limits<T>;
      const int type = kPixTypeOf<T>;
      SCOPED_TRACE(piximg_test::TypeName(type));
      std::vector<std::pair<T, T>> cases = {{T(5), T(0)}, {T(0), T(0)}, {L::max(), T(0)}};
      if constexpr (std::is_signed_v<T>)
        cases.insert(cases.end(), {{T(-5), T(0)}, {L::min(), T(0)}, {L::min(), T(-1)}});
      for (const auto& ab : cases) {
        // Named copies, not structured bindings: the lambda below captures them.
        const T a = ab.first, b = ab.second;
        const T want = b == 0 ? (a > 0 ? L::max() : (a == 0 ? T(0) : L::min())) : L::min();
        TestImage ia(type, 20, 1, 1), ib(type, 20, 1, 1), d(type, 20, 1, 1);
        TestImage ca(type, 1, 1, 1), cb(type, 1, 1, 1);
        for (int x = 0; x < 20; ++x) {
          Set<T>(ia.img(), 0, x, 0, a);
          Set<T>(ib.img(), 0, x, 0, b);
        }
        Set<T>(ca.img(), 0, 0, 0, a);
        Set<T>(cb.img(), 0, 0, 0, b);
        ForBothVectorPaths([&] {
          const std::pair<const PixImg*, const PixImg*> operands[] = {
              {&ia.img(), &ib.img()}, {&ia.img(), &cb.img()}, {&ca.img(), &ib.img()}};
          for (auto [s1, s2] : operands) {
            ASSERT_EQ(MergeImage(&d.img(), s1, s2, BIOP_DIV), 0);
            for (int x = 0; x < 20; ++x)
              ASSERT_EQ(Get<T>(d.img(), 0, x, 0), want) << +a << " / " << +b;
          }
        });
      }
    }
  });
}

// ---- repetition, one-pixel widening, contiguity, in place ---------------------------

TEST(MergeImage, ShorterOperandRowsRepeatCyclically) {
  std::mt19937 rng(3);
  TestImage a(TYP_UINT8, 9, 2, 1), b(TYP_UINT8, 9, 5, 1), d(TYP_UINT8, 9, 5, 1);
  FillSpecial<std::uint8_t>(a.img(), rng);
  FillSpecial<std::uint8_t>(b.img(), rng);
  ASSERT_EQ(MergeImage(&d.img(), &a.img(), &b.img(), BIOP_ADD), 0);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 9; ++x)
      EXPECT_EQ(Get<std::uint8_t>(d.img(), y, x, 0),
                Model<std::uint8_t>(BIOP_ADD, Get<std::uint8_t>(a.img(), y % 2, x, 0),
                                    Get<std::uint8_t>(b.img(), y, x, 0)));
  // A single row of src2 combines with every row of src1.
  TestImage row(TYP_UINT8, 9, 1, 1), d2(TYP_UINT8, 9, 5, 1);
  FillSpecial<std::uint8_t>(row.img(), rng);
  ASSERT_EQ(MergeImage(&d2.img(), &b.img(), &row.img(), BIOP_DIF), 0);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 9; ++x)
      EXPECT_EQ(Get<std::uint8_t>(d2.img(), y, x, 0),
                Model<std::uint8_t>(BIOP_DIF, Get<std::uint8_t>(b.img(), y, x, 0),
                                    Get<std::uint8_t>(row.img(), 0, x, 0)));
}

TEST(MergeImage, SeveralChannelConstantIsWidenedPerChannel) {
  std::mt19937 rng(4);
  TestImage image(TYP_UINT8, 640, 3, 3), d(TYP_UINT8, 640, 3, 3), pixel(TYP_UINT8, 1, 1, 3);
  FillSpecial<std::uint8_t>(image.img(), rng);
  const std::uint8_t channel_values[3] = {10, 200, 255};
  for (int c = 0; c < 3; ++c) Set<std::uint8_t>(pixel.img(), 0, 0, c, channel_values[c]);
  for (bool first : {false, true}) {
    const PixImg* s1 = first ? &pixel.img() : &image.img();
    const PixImg* s2 = first ? &image.img() : &pixel.img();
    ASSERT_EQ(MergeImage(&d.img(), s1, s2, BIOP_DIF), 0);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 640; ++x)
        for (int c = 0; c < 3; ++c) {
          const std::uint8_t v = Get<std::uint8_t>(image.img(), y, x, c);
          const std::uint8_t want = first ? Model<std::uint8_t>(BIOP_DIF, channel_values[c], v)
                                          : Model<std::uint8_t>(BIOP_DIF, v, channel_values[c]);
          ASSERT_EQ(Get<std::uint8_t>(d.img(), y, x, c), want);
        }
  }
}

TEST(MergeImage, PaddedAndGapFreeImagesGiveTheSameSamples) {
  std::mt19937 rng(5);
  // 100 rows of 64 three-channel pixels: stride 192 is one run of 19200
  // samples, a dst stride of 208 makes 100 rows of 192.
  TestImage a(TYP_UINT8, 64, 100, 3, Layout::kTight), b(TYP_UINT8, 64, 100, 3, Layout::kTight);
  TestImage tight(TYP_UINT8, 64, 100, 3, Layout::kTight);
  TestImage padded(TYP_UINT8, 64, 100, 3, Layout::kPadded, 11);
  FillSpecial<std::uint8_t>(a.img(), rng);
  FillSpecial<std::uint8_t>(b.img(), rng);
  ASSERT_EQ(tight.img().stride, 192);
  ASSERT_EQ(padded.img().stride, 208);
  for (int op : kAllOps) {
    ASSERT_EQ(MergeImage(&tight.img(), &a.img(), &b.img(), static_cast<BiOp>(op)), 0);
    ASSERT_EQ(MergeImage(&padded.img(), &a.img(), &b.img(), static_cast<BiOp>(op)), 0);
    EXPECT_TRUE(piximg_test::SameSamples(tight.img(), padded.img())) << op;
    EXPECT_TRUE(padded.CanariesIntact());
  }
}

TEST(MergeImage, InPlaceReadsEachSampleBeforeWritingIt) {
  std::mt19937 rng(6);
  TestImage a(TYP_INT16, 50, 4, 1), b(TYP_INT16, 50, 4, 1), want(TYP_INT16, 50, 4, 1);
  FillSpecial<std::int16_t>(a.img(), rng);
  FillSpecial<std::int16_t>(b.img(), rng);
  ASSERT_EQ(MergeImage(&want.img(), &a.img(), &b.img(), BIOP_DIF), 0);
  ASSERT_EQ(MergeImage(&b.img(), &a.img(), &b.img(), BIOP_DIF), 0);  // dst = src2
  EXPECT_TRUE(piximg_test::SameSamples(b.img(), want.img()));
  // With a constant in either position.
  TestImage k(TYP_INT16, 1, 1, 1), want_first(TYP_INT16, 50, 4, 1);
  Set<std::int16_t>(k.img(), 0, 0, 0, -7);
  ASSERT_EQ(MergeImage(&want.img(), &a.img(), &k.img(), BIOP_DIV), 0);
  ASSERT_EQ(MergeImage(&want_first.img(), &k.img(), &want.img(), BIOP_DIF), 0);
  ASSERT_EQ(MergeImage(&b.img(), &a.img(), &a.img(), BIOP_MIN), 0);  // b becomes a copy of a
  ASSERT_EQ(MergeImage(&b.img(), &b.img(), &k.img(), BIOP_DIV), 0);
  EXPECT_TRUE(piximg_test::SameSamples(b.img(), want.img()));
  ASSERT_EQ(MergeImage(&b.img(), &k.img(), &b.img(), BIOP_DIF), 0);
  EXPECT_TRUE(piximg_test::SameSamples(b.img(), want_first.img()));
  // A - A is zero on every integer type; in place it clears A.
  ASSERT_EQ(MergeImage(&a.img(), &a.img(), &a.img(), BIOP_DIF), 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 50; ++x) ASSERT_EQ(Get<std::int16_t>(a.img(), y, x, 0), 0);
}

TEST(MergeImage, BothOperandsOnePixelTakesSrc2AsTheConstant) {
  TestImage a(TYP_UINT8, 1, 1, 1), b(TYP_UINT8, 1, 1, 1), d(TYP_UINT8, 1, 1, 1);
  Set<std::uint8_t>(a.img(), 0, 0, 0, 3);
  Set<std::uint8_t>(b.img(), 0, 0, 0, 5);
  ASSERT_EQ(MergeImage(&d.img(), &a.img(), &b.img(), BIOP_DIF), 0);
  EXPECT_EQ(Get<std::uint8_t>(d.img(), 0, 0, 0), 0);
}

// ---- refusals ------------------------------------------------------------------------

struct Refusal {
  const char* what;
  int expected;
  int op;
  // Formats: type, width, height, channels of dst, src1, src2.
  int t0, w0, h0, c0;
  int t1, w1, h1, c1;
  int t2, w2, h2, c2;
};

const Refusal kRefusals[] = {
    {"real16 images", -3, BIOP_ADD, 9, 8, 4, 1, 9, 8, 4, 1, 9, 8, 4, 1},
    {"src1 of another type", -1, BIOP_ADD, 1, 8, 4, 1, 2, 8, 4, 1, 1, 8, 4, 1},
    {"src2 of another type", -1, BIOP_ADD, 1, 8, 4, 1, 1, 8, 4, 1, 5, 8, 4, 1},
    {"dst of width 0", -1, BIOP_ADD, 1, 0, 4, 1, 1, 0, 4, 1, 1, 0, 4, 1},
    {"heights 5 and 2 into 2 rows", -1, BIOP_ADD, 1, 8, 2, 1, 1, 8, 5, 1, 1, 8, 2, 1},
    {"dst taller than both operands", -1, BIOP_ADD, 1, 8, 6, 1, 1, 8, 5, 1, 1, 8, 2, 1},
    {"widths differ", -1, BIOP_ADD, 1, 8, 4, 1, 1, 9, 4, 1, 1, 8, 4, 1},
    {"channels differ", -1, BIOP_ADD, 1, 8, 4, 3, 1, 8, 4, 3, 1, 8, 4, 1},
    {"one-column operand", -1, BIOP_ADD, 1, 8, 4, 1, 1, 8, 4, 1, 1, 1, 4, 1},
    {"three-channel constant, one-channel dst", -1, BIOP_ADD, 1, 8, 4, 1, 1, 8, 4, 1, 1, 1, 1, 3},
    {"op 11", -3, 11, 1, 8, 4, 1, 1, 8, 4, 1, 1, 8, 4, 1},
    {"op 16", -3, 16, 1, 8, 4, 1, 1, 8, 4, 1, 1, 8, 4, 1},
    {"op 0", -3, 0, 1, 8, 4, 1, 1, 8, 4, 1, 1, 8, 4, 1},
    {"op 21", -3, 21, 1, 8, 4, 1, 1, 8, 4, 1, 1, 8, 4, 1},
    {"op 11 with a constant", -3, 11, 1, 8, 4, 1, 1, 8, 4, 1, 1, 1, 1, 1},
    {"XOR on real32", -1, BIOP_XOR, 10, 8, 4, 1, 10, 8, 4, 1, 10, 8, 4, 1},
    {"AND on real64 with a constant", -1, BIOP_AND, 11, 8, 4, 1, 11, 8, 4, 1, 11, 1, 1, 1},
    {"wrong op on mismatched sizes: size first", -1, 11, 1, 8, 4, 1, 1, 9, 4, 1, 1, 8, 4, 1},
    {"constant with an image of another height", -1, BIOP_ADD, 1, 8, 4, 1, 1, 8, 3, 1, 1, 1, 1, 1},
    {"one-bit EUC", -1, BIOP_EUC, 0, 13, 2, 1, 0, 13, 2, 1, 0, 13, 2, 1},
    {"one-bit DIV", -1, BIOP_DIV, 0, 13, 2, 1, 0, 13, 2, 1, 0, 13, 2, 1},
    {"one-bit SSQ with a constant", -1, BIOP_SSQ, 0, 13, 2, 1, 0, 13, 2, 1, 0, 1, 1, 1},
    {"one-bit AND", -3, BIOP_AND, 0, 13, 2, 1, 0, 13, 2, 1, 0, 13, 2, 1},
    {"one-bit XOR with a constant", -3, BIOP_XOR, 0, 13, 2, 1, 0, 1, 1, 1, 0, 13, 2, 1},
    {"one-bit two-channel constant", -3, BIOP_ADD, 0, 13, 2, 2, 0, 13, 2, 2, 0, 1, 1, 2},
    {"one-bit operands are never repeated", -1, BIOP_ADD, 0, 13, 2, 1, 0, 13, 1, 1, 0, 13, 2, 1},
    {"type code 12", -1, BIOP_ADD, 12, 8, 4, 1, 12, 8, 4, 1, 12, 8, 4, 1},
};

TEST(MergeImage, RefusalsHaveTheirCodesAndLeaveDstUntouched) {
  std::mt19937 rng(7);
  for (const Refusal& r : kRefusals) {
    SCOPED_TRACE(r.what);
    // Records of types that TestImage cannot lay out use a uint8 layout.
    const auto make = [](int t, int w, int h, int c) {
      return std::make_unique<TestImage>(t > 11 ? TYP_UINT8 : t, w, h, c);
    };
    auto d = make(r.t0, r.w0, r.h0, r.c0);
    auto s1 = make(r.t1, r.w1, r.h1, r.c1);
    auto s2 = make(r.t2, r.w2, r.h2, r.c2);
    d->FillRandom(rng);
    s1->FillRandom(rng);
    s2->FillRandom(rng);
    d->img().scalar_type = r.t0;
    s1->img().scalar_type = r.t1;
    s2->img().scalar_type = r.t2;
    const auto before = d->Bytes();
    EXPECT_EQ(MergeImage(&d->img(), &s1->img(), &s2->img(), static_cast<BiOp>(r.op)), r.expected);
    EXPECT_EQ(d->Bytes(), before);
  }
}

TEST(MergeImage, MissingRecordsPixelsAndOverlapsAreRefused) {
  TestImage a(TYP_UINT8, 16, 4, 1), b(TYP_UINT8, 16, 4, 1), d(TYP_UINT8, 16, 4, 1);
  const auto before = d.Bytes();
  EXPECT_EQ(MergeImage(nullptr, &a.img(), &b.img(), BIOP_ADD), -1);
  EXPECT_EQ(MergeImage(&d.img(), nullptr, &b.img(), BIOP_ADD), -1);
  EXPECT_EQ(MergeImage(&d.img(), &a.img(), nullptr, BIOP_ADD), -1);
  PixImg no_pixels = b.img();
  no_pixels.p_zero_line = nullptr;
  EXPECT_EQ(MergeImage(&d.img(), &a.img(), &no_pixels, BIOP_ADD), -1);
  PixImg untyped = d.img();
  untyped.scalar_type = -1;
  EXPECT_EQ(MergeImage(&untyped, &a.img(), &b.img(), BIOP_ADD), -1);
  untyped.scalar_type = -7;
  EXPECT_EQ(MergeImage(&untyped, &a.img(), &b.img(), BIOP_ADD), -7);
  EXPECT_EQ(d.Bytes(), before);

  // dst shifted by one byte against src1: a partial overlap.
  PixImg shifted = a.img();
  shifted.p_zero_line += 1;
  const auto a_before = a.Bytes();
  EXPECT_EQ(MergeImage(&shifted, &a.img(), &b.img(), BIOP_ADD), -1);
  // The first row of dst as a repeated operand would be overwritten before use.
  PixImg first_row = a.img();
  first_row.height = 1;
  EXPECT_EQ(MergeImage(&a.img(), &b.img(), &first_row, BIOP_ADD), -1);
  EXPECT_EQ(a.Bytes(), a_before);
}

// ---- one-bit images ------------------------------------------------------------------

int BitModel(int op, int a, int b) {
  switch (op) {
    case BIOP_MIN: return a < b ? a : b;
    case BIOP_MAX: return a > b ? a : b;
    case BIOP_ADD: return a + b > 1 ? 1 : a + b;
    case BIOP_DIF: return a - b < 0 ? 0 : a - b;
    case BIOP_ADF: return a > b ? a - b : b - a;
    case BIOP_MUL: return a * b;
    case BIOP_AVE: return (a + b + 1) / 2;
    case BIOP_POW: return b == 0 ? 1 : a;
  }
  return -1;
}

TEST(MergeImage, OneBitOperationsFollowTheirTruthTablesAndKeepTrailingBits) {
  std::mt19937 rng(8);
  const int ops[] = {BIOP_MIN, BIOP_MAX, BIOP_ADD, BIOP_DIF,
                     BIOP_ADF, BIOP_MUL, BIOP_AVE, BIOP_POW};
  for (int width : {13, 10, 8, 150}) {
    for (int op : ops) {
      SCOPED_TRACE(::testing::Message() << "width " << width << " op " << op);
      TestImage a(TYP_UINT1, width, 3, 1), b(TYP_UINT1, width, 3, 1), d(TYP_UINT1, width, 3, 1);
      a.FillRandom(rng);
      b.FillRandom(rng);
      d.FillRandom(rng);
      ASSERT_EQ(MergeImage(&d.img(), &a.img(), &b.img(), static_cast<BiOp>(op)), 0);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < width; ++x)
          ASSERT_EQ(static_cast<int>(piximg_test::GetSample(d.img(), y, x, 0)),
                    BitModel(op, static_cast<int>(piximg_test::GetSample(a.img(), y, x, 0)),
                             static_cast<int>(piximg_test::GetSample(b.img(), y, x, 0))));
      EXPECT_TRUE(d.CanariesIntact());  // includes the bits after each row's last sample
    }
  }
}

TEST(MergeImage, OneBitConstantInEitherPositionFollowsTheTruthTables) {
  std::mt19937 rng(9);
  const int ops[] = {BIOP_MIN, BIOP_MAX, BIOP_ADD, BIOP_DIF,
                     BIOP_ADF, BIOP_MUL, BIOP_AVE, BIOP_POW};
  for (int op : ops)
    for (int c : {0, 1})
      for (bool first : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "op " << op << " c " << c << (first ? " first" : ""));
        TestImage x(TYP_UINT1, 13, 3, 1), d(TYP_UINT1, 13, 3, 1), k(TYP_UINT1, 1, 1, 1);
        x.FillRandom(rng);
        d.FillRandom(rng);
        piximg_test::SetSample(k.img(), 0, 0, 0, c);
        ASSERT_EQ(MergeImage(&d.img(), first ? &k.img() : &x.img(), first ? &x.img() : &k.img(),
                             static_cast<BiOp>(op)),
                  0);
        for (int y = 0; y < 3; ++y)
          for (int i = 0; i < 13; ++i) {
            const int v = static_cast<int>(piximg_test::GetSample(x.img(), y, i, 0));
            ASSERT_EQ(static_cast<int>(piximg_test::GetSample(d.img(), y, i, 0)),
                      first ? BitModel(op, c, v) : BitModel(op, v, c));
          }
        EXPECT_TRUE(d.CanariesIntact());
      }
}

// ---- more samples than a 32-bit count ---------------------------------------------------

// A gap-free image of more than 2^31 samples is one run; it must be processed
// whole, not cut short by the kernels' 32-bit count.
TEST(MergeImage, RunsLongerThanInt32AreProcessedWhole) {
  const std::int64_t width = 65536, height = 32769;  // 2^31 + 65536 samples
  const std::size_t bytes = static_cast<std::size_t>(width * height);
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (memory == MAP_FAILED) GTEST_SKIP() << "no address space for 2 GiB";
  PixImg img{};
  img.scalar_type = TYP_UINT8;
  img.width = static_cast<int>(width);
  img.height = static_cast<int>(height);
  img.channels = 1;
  img.stride = static_cast<int>(width);
  img.p_zero_line = static_cast<std::uint8_t*>(memory);
  std::uint8_t one = 1;
  PixImg constant{};
  constant.scalar_type = TYP_UINT8;
  constant.width = constant.height = constant.channels = constant.stride = 1;
  constant.p_zero_line = &one;
  ASSERT_EQ(MergeImage(&img, &img, &constant, BIOP_ADD), 0);  // the scalar path: 1 everywhere
  ASSERT_EQ(MergeImage(&img, &img, &img, BIOP_ADD), 0);       // the two-image path: 2
  const std::uint8_t* p = img.p_zero_line;
  for (std::int64_t i : {std::int64_t{0}, std::int64_t{1} << 31, (std::int64_t{1} << 31) + 1,
                         static_cast<std::int64_t>(bytes) - 1})
    EXPECT_EQ(p[i], 2) << i;
  munmap(memory, bytes);
}

// Outputs of 16 MiB and more are written around the caches; their samples are
// those of the same operation done row by row (small outputs, ordinary
// stores), also when dst starts off a vector boundary.
template <typename T>
void CheckLargeOutput(int op, bool with_constant) {
  SCOPED_TRACE(::testing::Message() << piximg_test::TypeName(kPixTypeOf<T>) << " op " << op
                                    << (with_constant ? " with a constant" : ""));
  const int width = 4096, height = (16 << 20) / (width * static_cast<int>(sizeof(T)));
  const std::size_t bytes = std::size_t{16} << 20;
  std::vector<std::uint8_t> a(bytes), b(bytes), d(bytes + 8), rows(bytes);
  std::mt19937 rng(13);
  for (auto* v : {&a, &b})
    for (auto& x : *v) x = static_cast<std::uint8_t>(rng());
  const auto wrap = [&](std::uint8_t* p) {
    PixImg img{};
    img.scalar_type = kPixTypeOf<T>;
    img.width = width;
    img.height = height;
    img.channels = 1;
    img.stride = width * static_cast<int>(sizeof(T));
    img.p_zero_line = p;
    return img;
  };
  PixImg ia = wrap(a.data()), ib = wrap(b.data()), irows = wrap(rows.data());
  T constant = static_cast<T>(3);
  PixImg ic = wrap(reinterpret_cast<std::uint8_t*>(&constant));
  ic.width = ic.height = 1;
  const PixImg* second = with_constant ? &ic : &ib;
  for (std::size_t shift : {std::size_t{0}, sizeof(T)}) {
    PixImg id = wrap(d.data() + shift);
    ForBothVectorPaths([&] {
      ASSERT_EQ(MergeImage(&id, second, &ia, static_cast<BiOp>(op)), 0);
      for (int y = 0; y < height; ++y) {
        PixImg row_a = ia, row_b = ib, row_out = irows;
        row_a.height = row_b.height = row_out.height = 1;
        row_a.p_zero_line = RowPtr(ia, y);
        row_b.p_zero_line = RowPtr(ib, y);
        row_out.p_zero_line = RowPtr(irows, y);
        ASSERT_EQ(MergeImage(&row_out, with_constant ? &ic : &row_b, &row_a, static_cast<BiOp>(op)),
                  0);
      }
      ASSERT_EQ(std::memcmp(id.p_zero_line, rows.data(), bytes), 0);
    });
  }
}

TEST(MergeImage, LargeOutputsGiveTheSamplesOfRowByRowWork) {
  CheckLargeOutput<std::uint8_t>(BIOP_ADD, false);
  CheckLargeOutput<std::uint8_t>(BIOP_DIF, true);  // constant first
  CheckLargeOutput<std::int16_t>(BIOP_AVE, false);
  CheckLargeOutput<real32_t>(BIOP_MUL, true);
  CheckLargeOutput<std::uint64_t>(BIOP_MAX, false);
}

// ---- OpenCV as an independent oracle for bytes ------------------------------------------

TEST(MergeImage, Uint8ResultsAgreeWithOpenCv) {
  std::mt19937 rng(10);
  TestImage a(TYP_UINT8, 123, 7, 3, Layout::kPadded), b(TYP_UINT8, 123, 7, 3, Layout::kPadded, 2);
  TestImage d(TYP_UINT8, 123, 7, 3, Layout::kPadded, 1), k(TYP_UINT8, 1, 1, 1);
  a.FillRandom(rng);
  b.FillRandom(rng);
  const cv::Mat ma = MatOf(a.img()), mb = MatOf(b.img());
  const std::uint8_t scalar = 77;
  Set<std::uint8_t>(k.img(), 0, 0, 0, scalar);
  const cv::Scalar cs(scalar, scalar, scalar);

  struct Case {
    int op;
    const char* what;
    void (*reference)(const cv::Mat&, const cv::Mat&, cv::Mat&);
    void (*with_scalar)(const cv::Mat&, const cv::Scalar&, cv::Mat&);
  };
  const Case cases[] = {
      {BIOP_ADD, "add", [](const cv::Mat& x, const cv::Mat& y, cv::Mat& o) { cv::add(x, y, o); },
       [](const cv::Mat& x, const cv::Scalar& s, cv::Mat& o) { cv::add(x, s, o); }},
      {BIOP_DIF, "subtract",
       [](const cv::Mat& x, const cv::Mat& y, cv::Mat& o) { cv::subtract(x, y, o); },
       [](const cv::Mat& x, const cv::Scalar& s, cv::Mat& o) { cv::subtract(x, s, o); }},
      {BIOP_ADF, "absdiff",
       [](const cv::Mat& x, const cv::Mat& y, cv::Mat& o) { cv::absdiff(x, y, o); },
       [](const cv::Mat& x, const cv::Scalar& s, cv::Mat& o) { cv::absdiff(x, s, o); }},
      {BIOP_MIN, "min", [](const cv::Mat& x, const cv::Mat& y, cv::Mat& o) { cv::min(x, y, o); },
       [](const cv::Mat& x, const cv::Scalar& s, cv::Mat& o) { cv::min(x, s, o); }},
      {BIOP_MAX, "max", [](const cv::Mat& x, const cv::Mat& y, cv::Mat& o) { cv::max(x, y, o); },
       [](const cv::Mat& x, const cv::Scalar& s, cv::Mat& o) { cv::max(x, s, o); }},
      {BIOP_MUL, "multiply",
       [](const cv::Mat& x, const cv::Mat& y, cv::Mat& o) { cv::multiply(x, y, o); },
       [](const cv::Mat& x, const cv::Scalar& s, cv::Mat& o) { cv::multiply(x, s, o); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ForBothVectorPaths([&] {
      cv::Mat want;
      c.reference(ma, mb, want);
      ASSERT_EQ(MergeImage(&d.img(), &a.img(), &b.img(), static_cast<BiOp>(c.op)), 0);
      EXPECT_EQ(cv::norm(MatOf(d.img()), want, cv::NORM_INF), 0);
      c.with_scalar(ma, cs, want);
      ASSERT_EQ(MergeImage(&d.img(), &a.img(), &k.img(), static_cast<BiOp>(c.op)), 0);
      EXPECT_EQ(cv::norm(MatOf(d.img()), want, cv::NORM_INF), 0);
    });
  }

  // cv::divide rounds halves to even and gives 0 for a zero divisor; the
  // results agree everywhere else.
  cv::Mat want;
  cv::divide(ma, mb, want);
  ASSERT_EQ(MergeImage(&d.img(), &a.img(), &b.img(), BIOP_DIV), 0);
  int compared = 0;
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 123; ++x)
      for (int c = 0; c < 3; ++c) {
        const int va = Get<std::uint8_t>(a.img(), y, x, c),
                  vb = Get<std::uint8_t>(b.img(), y, x, c);
        if (vb == 0 || (2 * va) % (2 * vb) == vb) continue;
        ++compared;
        ASSERT_EQ(Get<std::uint8_t>(d.img(), y, x, c), want.at<cv::Vec3b>(y, x)[c]);
      }
  EXPECT_GT(compared, 2000);
}

}  // namespace

// The edge detector's arithmetic entries against plain loops, for every
// operand shape (full, one row, one pixel, one sample) in either position,
// in place; the value bounds of real32 images with NaN.

#include "piximg/edge_arith.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "piximg/testing/test_images.h"
#include "piximg/tests/typed_samples.h"

namespace {

using piximg_test::Get;
using piximg_test::Set;
using piximg_test::TestImage;

enum Shape { kFull, kRow, kPixel, kScalar };

struct Kernel {
  const char* name;
  int (*entry)(PixImg*, const PixImg*, const PixImg*);
  int type;
  std::function<double(double, double)> op;  // exact for the samples used
};

// The operand of a shape for a w x h x c destination, and its value at a
// destination sample.
struct Operand {
  TestImage img;
  Shape shape;
  Operand(int type, Shape s, int w, int h, int c)
      : img(type, s == kFull || s == kRow ? w : 1, s == kFull ? h : 1, s == kScalar ? 1 : c),
        shape(s) {}
  double At(int y, int x, int k) const {
    const PixImg& i = img.img();
    const int yy = shape == kFull ? y : 0, xx = shape == kFull || shape == kRow ? x : 0;
    const int kk = shape == kScalar ? 0 : k;
    return i.scalar_type == TYP_UINT8 ? Get<std::uint8_t>(i, yy, xx, kk) : Get<float>(i, yy, xx, kk);
  }
};

void FillOperand(Operand& o, std::mt19937& rng) {
  PixImg& i = o.img.img();
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_real_distribution<float> real(-50.0f, 50.0f);
  for (int y = 0; y < i.height; ++y)
    for (int x = 0; x < i.width; ++x)
      for (int k = 0; k < i.channels; ++k)
        if (i.scalar_type == TYP_UINT8)
          Set<std::uint8_t>(i, y, x, k, static_cast<std::uint8_t>(byte(rng)));
        else
          Set<float>(i, y, x, k, real(rng));
}

TEST(EdgeArithmetic, EveryShapeEqualsThePlainLoop) {
  const Kernel kernels[] = {
      {"min u8", MergeImageMinUint8, TYP_UINT8, [](double a, double b) { return std::min(a, b); }},
      {"dif u8", MergeImageDifUint8, TYP_UINT8, [](double a, double b) { return a > b ? a - b : 0.0; }},
      {"dif f32", MergeImageDifReal32, TYP_REAL32,
       [](double a, double b) { return static_cast<float>(a) - static_cast<float>(b); }},
      {"mul f32", MergeImageMulReal32, TYP_REAL32,
       [](double a, double b) { return static_cast<float>(a) * static_cast<float>(b); }},
      {"euc f32", MergeImageEucReal32, TYP_REAL32,
       [](double a, double b) {
         const float fa = static_cast<float>(a), fb = static_cast<float>(b);
         return std::sqrt(fa * fa + fb * fb);
       }},
  };
  std::mt19937 rng(67);
  const int w = 19, h = 5;
  for (const Kernel& kernel : kernels)
    for (const int c : {1, 3})
      for (const Shape sa : {kFull, kRow, kPixel, kScalar})
        for (const Shape sb : {kFull, kRow, kPixel, kScalar}) {
          if (c == 1 && (sa == kPixel || sb == kPixel)) continue;
          // Without a full operand only two rows make a whole image.
          if (sa != kFull && sb != kFull && !(sa == kRow && sb == kRow)) continue;
          SCOPED_TRACE(testing::Message() << kernel.name << " channels " << c << " shapes " << sa
                                          << "," << sb);
          Operand a(kernel.type, sa, w, h, c), b(kernel.type, sb, w, h, c);
          FillOperand(a, rng);
          FillOperand(b, rng);
          TestImage dst(kernel.type, w, h, c);
          ASSERT_EQ(kernel.entry(&dst.img(), &a.img.img(), &b.img.img()), 0);
          for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
              for (int k = 0; k < c; ++k) {
                const double want = kernel.op(a.At(y, x, k), b.At(y, x, k));
                const double got = kernel.type == TYP_UINT8 ? Get<std::uint8_t>(dst.img(), y, x, k)
                                                            : Get<float>(dst.img(), y, x, k);
                ASSERT_EQ(got, want) << y << "," << x << "," << k;
              }
          EXPECT_TRUE(dst.CanariesIntact());
          // In place: dst as the full first operand.
          if (sa == kFull) {
            std::vector<double> want;
            for (int y = 0; y < h; ++y)
              for (int x = 0; x < w; ++x)
                for (int k = 0; k < c; ++k) want.push_back(kernel.op(a.At(y, x, k), b.At(y, x, k)));
            ASSERT_EQ(kernel.entry(&a.img.img(), &a.img.img(), &b.img.img()), 0);
            std::size_t i = 0;
            for (int y = 0; y < h; ++y)
              for (int x = 0; x < w; ++x)
                for (int k = 0; k < c; ++k) ASSERT_EQ(a.At(y, x, k), want[i++]);
          }
        }
}

TEST(EdgeArithmetic, WorkedValues) {
  TestImage a(TYP_UINT8, 2, 1, 1), b(TYP_UINT8, 2, 1, 1), d(TYP_UINT8, 2, 1, 1);
  Set<std::uint8_t>(a.img(), 0, 0, 0, 10);
  Set<std::uint8_t>(b.img(), 0, 0, 0, 250);
  Set<std::uint8_t>(a.img(), 0, 1, 0, 250);
  Set<std::uint8_t>(b.img(), 0, 1, 0, 10);
  ASSERT_EQ(MergeImageDifUint8(&d.img(), &a.img(), &b.img()), 0);
  EXPECT_EQ(Get<std::uint8_t>(d.img(), 0, 0, 0), 0);
  EXPECT_EQ(Get<std::uint8_t>(d.img(), 0, 1, 0), 240);
  TestImage x(TYP_REAL32, 1, 1, 1), y(TYP_REAL32, 1, 1, 1), e(TYP_REAL32, 1, 1, 1);
  Set<float>(x.img(), 0, 0, 0, 3.0f);
  Set<float>(y.img(), 0, 0, 0, 4.0f);
  ASSERT_EQ(MergeImageEucReal32(&e.img(), &x.img(), &y.img()), 0);
  EXPECT_EQ(Get<float>(e.img(), 0, 0, 0), 5.0f);
  ASSERT_EQ(MergeImageDifReal32(&e.img(), &x.img(), &y.img()), 0);
  EXPECT_EQ(Get<float>(e.img(), 0, 0, 0), -1.0f) << "a scalar first operand keeps its place";
  EXPECT_EQ(MergeImageDifReal32(&e.img(), &x.img(), &a.img()), -1) << "operand types differ";
  // Two one-sample operands give a one-sample result.
  ASSERT_EQ(MergeImageMulReal32(&e.img(), &x.img(), &y.img()), 0);
  EXPECT_EQ(Get<float>(e.img(), 0, 0, 0), 12.0f);
}

TEST(EdgeArithmetic, ValueBoundsPassNaNOver) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    std::vector<float> v;
    float lo, hi;
  } cases[] = {{{nan, 3, -2, 7, nan, 1, 0, 5, 2}, -2, 7},
               {{4, 4, 4, 4, 4, 4, nan, 4, 4}, 4, 4},
               {{1, 2, 3, 4, 5, 6, 7, 8, -9}, -9, 8}};
  for (const auto& c : cases) {
    TestImage img(TYP_REAL32, 3, 3, 1);  // padded rows: the gaps hold canaries
    for (int i = 0; i < 9; ++i) Set<float>(img.img(), i / 3, i % 3, 0, c.v[i]);
    float lo = 0, hi = 0;
    ASSERT_EQ(GetImageValueBoundsReal32(&lo, &hi, &img.img()), 0);
    EXPECT_EQ(lo, c.lo);
    EXPECT_EQ(hi, c.hi);
  }
  TestImage one(TYP_REAL32, 1, 1, 1), nans(TYP_REAL32, 2, 1, 1);
  Set<float>(one.img(), 0, 0, 0, -3.5f);
  Set<float>(nans.img(), 0, 0, 0, nan);
  Set<float>(nans.img(), 0, 1, 0, nan);
  float lo = 0, hi = 0;
  ASSERT_EQ(GetImageValueBoundsReal32(&lo, &hi, &one.img()), 0);
  EXPECT_EQ(lo, -3.5f);
  EXPECT_EQ(hi, -3.5f);
  ASSERT_EQ(GetImageValueBoundsReal32(&lo, &hi, &nans.img()), 0);
  EXPECT_TRUE(std::isnan(lo) && std::isnan(hi));
}

}  // namespace

// The public warp entries: their argument checks (exact codes, nothing
// written on a refusal), warping an image onto itself, the rotation and skew
// matrices (quarter turns against exact turns and Pillow's transpose, frames
// of fill, the middle row of a skew), Pillow's nearest affine translation, and
// sources without pixels.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "piximg/record.h"
#include "piximg/rotate.h"
#include "piximg/testing/test_images.h"
#include "piximg/tests/warp_reference.h"
#include "piximg/warp.h"
#include "piximg/warp/warp_impl.h"

namespace {

using piximg_test::GetSample;
using piximg_test::Layout;
using piximg_test::SameSamples;
using piximg_test::SetSample;
using piximg_test::TestImage;

const float kIdentity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const std::uint8_t kFill[4] = {1, 2, 3, 4};

// ---- argument checks ----

TEST(WarpEntries, RefusalsWriteNothing) {
  std::mt19937 rng(1);
  TestImage src(TYP_UINT8, 8, 6, 3), dst(TYP_UINT8, 8, 6, 3), other(TYP_UINT8, 8, 6, 1);
  TestImage real(TYP_REAL32, 8, 6, 3);
  src.FillRandom(rng);
  dst.FillRandom(rng);
  const std::vector<std::uint8_t> before = dst.Bytes();
  PixImg unallocated = dst.img();
  unallocated.p_zero_line = nullptr;
  const real32_t fill_real[3] = {0, 0, 0};
  struct Case {
    const char* what;
    MinResult result;
  };
  using piximg::TransformAffine;
  using piximg::TransformProjective;
  using piximg::TransformRotate;
  using piximg::TransformSkew;
  const Case cases[] = {
      {"constant without a fill pixel",
       TransformProjective<std::uint8_t, BO_CONSTANT, QO_SUBPIXEL, PC_PRECISE>(dst.img(), src.img(), kIdentity)},
      {"repeat with a fill pixel",
       TransformProjective<std::uint8_t, BO_REPEAT, QO_PIXEL, PC_MEDIUM>(dst.img(), src.img(), kIdentity, kFill)},
      {"void with a fill pixel",
       TransformProjective<std::uint8_t, BO_VOID, QO_SUBPIXEL, PC_PRECISE>(dst.img(), src.img(), kIdentity, kFill)},
      {"symmetric rotation with a fill pixel",
       TransformRotate<std::uint8_t, BO_SYMMETRIC, QO_SUBPIXEL>(dst.img(), src.img(), 0.1f, kFill)},
      {"affine constant without a fill pixel",
       TransformAffine<std::uint8_t, BO_CONSTANT, QO_PIXEL>(dst.img(), src.img(), kIdentity)},
      {"skew without a fill pixel",
       TransformSkew<std::uint8_t, BO_CONSTANT, QO_PIXEL, PC_PRECISE>(dst.img(), src.img(), 0.1f, false, nullptr)},
      {"channel counts differ",
       TransformAffine<std::uint8_t, BO_REPEAT, QO_SUBPIXEL>(dst.img(), other.img(), kIdentity)},
      {"a uint8 instance on real32 images",
       TransformAffine<std::uint8_t, BO_CONSTANT, QO_SUBPIXEL, PC_PRECISE>(dst.img(), real.img(), kIdentity, kFill)},
      {"a real32 instance on uint8 images",
       TransformRotate<real32_t, BO_CONSTANT, QO_PIXEL>(dst.img(), src.img(), 0.0f, fill_real)},
      {"null coefficients",
       TransformProjective<std::uint8_t, BO_CONSTANT, QO_PIXEL, PC_LOW>(dst.img(), src.img(), nullptr, kFill)},
      {"unallocated source",
       TransformProjective<std::uint8_t, BO_CONSTANT, QO_PIXEL, PC_LOW>(dst.img(), unallocated, kIdentity, kFill)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.result, -1);
  }
  EXPECT_EQ(dst.Bytes(), before);
  PixImg unallocated_dst = unallocated;
  EXPECT_EQ((TransformRotate<std::uint8_t, BO_CONSTANT, QO_PIXEL>(unallocated_dst, src.img(), 0.1f, kFill)), -1);
}

TEST(WarpEntries, OntoItselfEqualsWarpingACopy) {
  std::mt19937 rng(2);
  const float m[3][3] = {{0.9f, 0.1f, 3}, {-0.05f, 1.1f, -2}, {0.001f, 0.0005f, 1}};
  TestImage image(TYP_UINT8, 40, 30, 3), copy(TYP_UINT8, 40, 30, 3), expected(TYP_UINT8, 40, 30, 3);
  image.FillRandom(rng);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      for (int c = 0; c < 3; ++c) SetSample(copy.img(), y, x, c, GetSample(image.img(), y, x, c));
  ASSERT_EQ((piximg::TransformProjective<std::uint8_t, BO_CONSTANT, QO_SUBPIXEL, PC_PRECISE>(expected.img(),
                                                                                            copy.img(), m, kFill)),
            0);
  ASSERT_EQ((piximg::TransformProjective<std::uint8_t, BO_CONSTANT, QO_SUBPIXEL, PC_PRECISE>(image.img(), image.img(),
                                                                                            m, kFill)),
            0);
  EXPECT_TRUE(SameSamples(image.img(), expected.img()));
  // Rotation in place likewise.
  ASSERT_EQ((piximg::TransformRotate<std::uint8_t, BO_REPEAT, QO_SUBPIXEL>(expected.img(), copy.img(), 0.3f)), 0);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      for (int c = 0; c < 3; ++c) SetSample(image.img(), y, x, c, GetSample(copy.img(), y, x, c));
  ASSERT_EQ((piximg::TransformRotate<std::uint8_t, BO_REPEAT, QO_SUBPIXEL>(image.img(), image.img(), 0.3f)), 0);
  EXPECT_TRUE(SameSamples(image.img(), expected.img()));
}

TEST(WarpEntries, PartialOverlapIsRefused) {
  TestImage image(TYP_UINT8, 20, 10, 1, Layout::kTight);
  PixImg lower = image.img();
  lower.height = 9;
  lower.p_zero_line += lower.stride;
  const std::vector<std::uint8_t> before = image.Bytes();
  EXPECT_EQ((piximg::TransformAffine<std::uint8_t, BO_CONSTANT, QO_PIXEL>(lower, image.img(), kIdentity, kFill)), -1);
  EXPECT_EQ(image.Bytes(), before);
}

TEST(WarpEntries, SourcesWithoutPixels) {
  std::uint8_t byte = 0;
  PixImg empty{};
  empty.scalar_type = TYP_UINT8;
  empty.channels = 3;
  empty.width = 0;
  empty.height = 4;
  empty.p_zero_line = &byte;
  TestImage dst(TYP_UINT8, 5, 4, 3);
  ASSERT_EQ(piximg::AssureImageIsAllocated<CT_CONTRACT>(empty), 0);
  ASSERT_EQ((piximg::TransformProjective<std::uint8_t, BO_CONSTANT, QO_SUBPIXEL, PC_PRECISE>(dst.img(), empty,
                                                                                            kIdentity, kFill)),
            0);
  for (int x = 0; x < 5; ++x) EXPECT_EQ(GetSample(dst.img(), 2, x, 1), 2u);
  EXPECT_EQ((piximg::TransformRotate<std::uint8_t, BO_REPEAT, QO_PIXEL>(dst.img(), empty, 0.5f)), -1);
  EXPECT_TRUE(dst.CanariesIntact());
}

// ---- rotation ----

// dst(x, y) = src(w - 1 - y, x): a quarter turn counter-clockwise as displayed.
TEST(WarpEntries, QuarterTurnsAreExact) {
  warp_reference::Ppm square = warp_reference::ReadPpm("data/warp_square.ppm");
  ASSERT_GT(square.width, 0);
  PixImg src = square.View();
  const struct {
    float angle;
    const char* pillow;
    int clockwise_turns;
  } turns[] = {{static_cast<float>(M_PI / 2), "data/warp_square_rotate90.ppm", 3},
               {static_cast<float>(M_PI), "data/warp_square_rotate180.ppm", 2},
               {static_cast<float>(-M_PI / 2), "data/warp_square_rotate270.ppm", 1}};
  for (const auto& t : turns) {
    SCOPED_TRACE(t.pillow);
    warp_reference::Ppm pillow = warp_reference::ReadPpm(t.pillow);
    ASSERT_EQ(pillow.width, square.width);
    TestImage exact(TYP_UINT8, square.width, square.height, 3);
    ASSERT_EQ(piximg::RotateBy90<std::uint8_t>(&exact.img(), &src, t.clockwise_turns), 0);
    PixImg pillow_view = pillow.View();
    EXPECT_TRUE(SameSamples(exact.img(), pillow_view));
    const struct {
      const char* name;
      MinResult (*rotate)(PixImg&, const PixImg&, real32_t, const std::uint8_t*);
      bool fill;
    } instances[] = {
        {"constant/pixel", piximg::TransformRotate<std::uint8_t, BO_CONSTANT, QO_PIXEL>, true},
        {"constant/subpixel", piximg::TransformRotate<std::uint8_t, BO_CONSTANT, QO_SUBPIXEL>, true},
        {"repeat/pixel", piximg::TransformRotate<std::uint8_t, BO_REPEAT, QO_PIXEL>, false},
        {"repeat/subpixel", piximg::TransformRotate<std::uint8_t, BO_REPEAT, QO_SUBPIXEL>, false},
        {"symmetric/subpixel", piximg::TransformRotate<std::uint8_t, BO_SYMMETRIC, QO_SUBPIXEL>, false},
    };
    for (const auto& in : instances) {
      SCOPED_TRACE(in.name);
      TestImage dst(TYP_UINT8, square.width, square.height, 3);
      ASSERT_EQ(in.rotate(dst.img(), src, t.angle, in.fill ? kFill : nullptr), 0);
      if (!in.fill || std::string(in.name) == "constant/pixel") {
        EXPECT_TRUE(SameSamples(dst.img(), exact.img()));
        continue;
      }
      // A sub-pixel sample on the last source column or row needs a neighbour
      // beyond the source and takes the fill pixel; the rest is exact.
      const int n = square.width;
      for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
          const int sx = t.clockwise_turns == 3 ? n - 1 - y : t.clockwise_turns == 2 ? n - 1 - x : y;
          const int sy = t.clockwise_turns == 3 ? x : t.clockwise_turns == 2 ? n - 1 - y : n - 1 - x;
          const bool edge = sx == n - 1 || sy == n - 1;
          for (int c = 0; c < 3; ++c) {
            ASSERT_EQ(GetSample(dst.img(), y, x, c), edge ? kFill[c] : GetSample(exact.img(), y, x, c))
                << x << "," << y;
          }
        }
    }
  }
}

TEST(WarpEntries, RotationByZeroAndAFrameOfFill) {
  std::mt19937 rng(4);
  TestImage src(TYP_UINT8, 9, 7, 1), same(TYP_UINT8, 9, 7, 1), framed(TYP_UINT8, 11, 9, 1);
  src.FillRandom(rng);
  ASSERT_EQ((piximg::TransformRotate<std::uint8_t, BO_CONSTANT, QO_PIXEL>(same.img(), src.img(), 0.0f, kFill)), 0);
  EXPECT_TRUE(SameSamples(same.img(), src.img()));
  ASSERT_EQ((piximg::TransformRotate<std::uint8_t, BO_CONSTANT, QO_PIXEL>(framed.img(), src.img(), 0.0f, kFill)), 0);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 11; ++x) {
      const bool frame = x == 0 || y == 0 || x == 10 || y == 8;
      ASSERT_EQ(GetSample(framed.img(), y, x, 0), frame ? kFill[0] : GetSample(src.img(), y - 1, x - 1, 0));
    }
  // The single-precision instance.
  TestImage real_src(TYP_REAL32, 5, 5, 1), real_dst(TYP_REAL32, 5, 5, 1);
  real_src.FillRandom(rng);
  const real32_t fill = -7.5f;
  ASSERT_EQ((piximg::TransformRotate<real32_t, BO_CONSTANT, QO_PIXEL>(real_dst.img(), real_src.img(), 0.0f, &fill)),
            0);
  EXPECT_TRUE(SameSamples(real_dst.img(), real_src.img()));
}

TEST(WarpEntries, RotationMatrixTurnsAboutTheCentres) {
  float m[2][3];
  piximg_warp::RotationMatrix(m, 0.0f, 100, 80, 100, 80);
  EXPECT_EQ(m[0][0], 1.0f);
  EXPECT_EQ(m[0][2], 0.0f);
  EXPECT_EQ(m[1][2], 0.0f);
  piximg_warp::RotationMatrix(m, 3.1415927f, 100, 80, 100, 80);
  EXPECT_NEAR(m[0][0], -1.0f, 1e-6);
  EXPECT_NEAR(m[0][2], 100.0f, 1e-4);
  EXPECT_NEAR(m[1][2], 80.0f, 1e-4);
  piximg_warp::RotationMatrix(m, 0.0f, 120, 100, 100, 80);  // room around the source
  EXPECT_EQ(m[0][2], -10.0f);
  EXPECT_EQ(m[1][2], -10.0f);
}

// ---- skew ----

TEST(WarpEntries, SkewShiftsRowsAboutTheMiddle) {
  std::mt19937 rng(6);
  TestImage src(TYP_UINT8, 40, 9, 1), dst(TYP_UINT8, 40, 9, 1);
  src.FillRandom(rng);
  ASSERT_EQ((piximg::TransformSkew<std::uint8_t, BO_CONSTANT, QO_PIXEL, PC_PRECISE>(dst.img(), src.img(), 0.0f, false,
                                                                                    kFill)),
            0);
  EXPECT_TRUE(SameSamples(dst.img(), src.img()));
  const float k = 0.5f;
  ASSERT_EQ((piximg::TransformSkew<std::uint8_t, BO_CONSTANT, QO_PIXEL, PC_PRECISE>(dst.img(), src.img(), k, false,
                                                                                    kFill)),
            0);
  // The middle row (4) stays; row 4 + d reads source row 4 + d at x + 0.5 - k d.
  for (int d = -4; d <= 4; ++d)
    for (int x = 0; x < 40; ++x) {
      const float sx = x + 0.5f - k * d;
      const int column = static_cast<int>(std::floor(sx));
      const std::uint64_t expected = column >= 0 && column < 40 ? GetSample(src.img(), 4 + d, column, 0) : kFill[0];
      ASSERT_EQ(GetSample(dst.img(), 4 + d, x, 0), expected) << d << "," << x;
    }
  float m[2][3];
  piximg_warp::SkewMatrix(m, 0.1f, false, 100, 100, 100, 100);
  EXPECT_FLOAT_EQ(m[0][1], -0.1f);
  EXPECT_FLOAT_EQ(m[0][2], 5.0f);
  piximg_warp::SkewMatrix(m, 0.1f, true, 100, 100, 100, 100);
  EXPECT_FLOAT_EQ(m[1][0], -0.1f);
  EXPECT_FLOAT_EQ(m[1][2], 5.0f);
}

TEST(WarpEntries, SkewInstancesAgreeWithTheAffineOnes) {
  std::mt19937 rng(7);
  TestImage src(TYP_UINT8, 30, 20, 3);
  src.FillRandom(rng);
  float m[2][3];
  piximg_warp::SkewMatrix(m, -0.2f, true, 31, 22, 30, 20);
  TestImage a(TYP_UINT8, 31, 22, 3), b(TYP_UINT8, 31, 22, 3);
  ASSERT_EQ((piximg::TransformSkew<std::uint8_t, BO_CONSTANT, QO_SUBPIXEL, PC_PRECISE>(a.img(), src.img(), -0.2f, true,
                                                                                       kFill)),
            0);
  ASSERT_EQ((piximg::TransformAffine<std::uint8_t, BO_CONSTANT, QO_SUBPIXEL, PC_PRECISE>(b.img(), src.img(), m, kFill)),
            0);
  EXPECT_TRUE(SameSamples(a.img(), b.img()));
  ASSERT_EQ((piximg::TransformSkew<std::uint8_t, BO_CONSTANT, QO_SUBPIXEL, PC_MEDIUM>(a.img(), src.img(), -0.2f, true,
                                                                                      kFill)),
            0);
  ASSERT_EQ((piximg::TransformAffine<std::uint8_t, BO_CONSTANT, QO_SUBPIXEL>(b.img(), src.img(), m, kFill)), 0);
  EXPECT_TRUE(SameSamples(a.img(), b.img()));
}

// ---- affine against Pillow ----

TEST(WarpEntries, IntegerTranslationEqualsPillowNearest) {
  warp_reference::Ppm source = warp_reference::ReadPpm("data/warp_source.ppm");
  warp_reference::Ppm pillow = warp_reference::ReadPpm("data/warp_affine_shift.ppm");
  ASSERT_GT(pillow.width, 0);
  PixImg src = source.View();
  const float m[2][3] = {{1, 0, 7}, {0, 1, -5}};
  const std::uint8_t fill[3] = {10, 200, 30};
  TestImage dst(TYP_UINT8, pillow.width, pillow.height, 3);
  ASSERT_EQ((piximg::TransformAffine<std::uint8_t, BO_CONSTANT, QO_PIXEL>(dst.img(), src, m, fill)), 0);
  PixImg expected = pillow.View();
  EXPECT_TRUE(SameSamples(dst.img(), expected));
}

TEST(WarpEntries, SinglePrecisionDefaultPrecisionRunsThePreciseKernels) {
  std::mt19937 rng(9);
  TestImage src(TYP_REAL32, 20, 15, 1), a(TYP_REAL32, 18, 16, 1), b(TYP_REAL32, 18, 16, 1);
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 20; ++x) {
      const float v = static_cast<float>(rng() % 1000) / 7.0f - 50.0f;
      std::memcpy(RowPtr(src.img(), y) + 4 * x, &v, 4);
    }
  const float m[2][3] = {{0.9f, 0.2f, 1.5f}, {-0.1f, 1.05f, -0.5f}};
  const real32_t fill = 3.25f;
  ASSERT_EQ((piximg::TransformAffine<real32_t, BO_CONSTANT, QO_SUBPIXEL>(a.img(), src.img(), m, &fill)), 0);
  ASSERT_EQ((piximg::TransformAffine<real32_t, BO_CONSTANT, QO_SUBPIXEL, PC_PRECISE>(b.img(), src.img(), m, &fill)), 0);
  EXPECT_TRUE(SameSamples(a.img(), b.img()));
}

}  // namespace

// The affine warps (the row drivers and kernels behind TransformAffine,
// TransformRotate and TransformSkew): the worked examples of the three
// sampling kinds, the border options at and beyond the edges, singular and
// huge matrices, and every kernel set against a per-pixel reference written
// from the definitions, over random matrices, channel counts and layouts.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "piximg/record.h"
#include "piximg/testing/test_images.h"
#include "piximg/tests/warp_reference.h"
#include "piximg/warp.h"
#include "piximg/warp/warp_affine.h"

namespace {

using piximg_test::GetSample;
using piximg_test::Layout;
using piximg_test::SameSamples;
using piximg_test::SetSample;
using piximg_test::TestImage;

using Matrix = float[2][3];
using Binding8 = MinResult (*)(PixImg&, const PixImg&, const real32_t (*)[3], const std::uint8_t*);
using BindingReal32 = MinResult (*)(PixImg&, const PixImg&, const real32_t (*)[3], const real32_t*);

struct Set8 {
  const char* name;
  int border;
  warp_reference::AffineKind kind;
  Binding8 warp;
};
const Set8 kSets8[] = {
    {"nearest/repeat", BO_REPEAT, warp_reference::kAffineNearest, piximg_warp::WarpAffineNearestRepeat8},
    {"table/repeat", BO_REPEAT, warp_reference::kAffineTable, piximg_warp::WarpAffineTableRepeat8},
    {"table/symmetric", BO_SYMMETRIC, warp_reference::kAffineTable, piximg_warp::WarpAffineTableSymmetric8},
    {"nearest/constant", BO_CONSTANT, warp_reference::kAffineNearest, piximg_warp::WarpAffineNearestConstant8},
    {"precise/constant", BO_CONSTANT, warp_reference::kAffinePrecise, piximg_warp::WarpAffineSubpixelConstant8},
    {"table/constant", BO_CONSTANT, warp_reference::kAffineTable, piximg_warp::WarpAffineTableConstant8},
};

const std::uint8_t kFill[8] = {5, 50, 150, 250, 15, 25, 35, 45};

std::vector<int> Row(const PixImg& img, int y) {
  std::vector<int> out;
  for (int x = 0; x < img.width; ++x) out.push_back(static_cast<int>(GetSample(img, y, x, 0)));
  return out;
}

void SetRows(PixImg& img, std::initializer_list<int> row) {
  for (int y = 0; y < img.height; ++y) {
    int x = 0;
    for (int v : row) SetSample(img, y, x++, 0, static_cast<std::uint64_t>(v));
  }
}

TEST(WarpAffine, HalfPixelShiftWithEachKind) {
  // Rows 10, 21, 40; destination x samples source x + 0.5.
  const Matrix m = {{1, 0, 0.5f}, {0, 1, 0}};
  const std::uint8_t zero = 0;
  struct Case {
    const char* name;
    int set;
    std::vector<int> row0, row1;
  };
  const Case cases[] = {
      {"table, constant: the last column and row need a neighbour beyond", 5, {16, 31, 0}, {0, 0, 0}},
      {"precise, constant (30.5 rounds up)", 4, {16, 31, 0}, {0, 0, 0}},
      {"table, repeat", 1, {16, 31, 40}, {16, 31, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestImage src(TYP_UINT8, 3, 2, 1), dst(TYP_UINT8, 3, 2, 1);
    SetRows(src.img(), {10, 21, 40});
    const Set8& set = kSets8[c.set];
    ASSERT_EQ(set.warp(dst.img(), src.img(), m, set.border == BO_CONSTANT ? &zero : nullptr), 0);
    EXPECT_EQ(Row(dst.img(), 0), c.row0);
    EXPECT_EQ(Row(dst.img(), 1), c.row1);
  }
}

TEST(WarpAffine, TableCutsTheFractionToThirtySeconds) {
  // Fraction 25/256 of the way from 0 to 255: 3/32 with the table, 25/256
  // with the precise weights.
  const Matrix m = {{1, 0, 0.1f}, {0, 1, 0}};
  const std::uint8_t zero = 0;
  TestImage src(TYP_UINT8, 3, 2, 1), a(TYP_UINT8, 3, 2, 1), b(TYP_UINT8, 3, 2, 1);
  SetRows(src.img(), {0, 255, 255});
  ASSERT_EQ(piximg_warp::WarpAffineTableConstant8(a.img(), src.img(), m, &zero), 0);
  ASSERT_EQ(piximg_warp::WarpAffineSubpixelConstant8(b.img(), src.img(), m, &zero), 0);
  EXPECT_EQ(GetSample(a.img(), 0, 0, 0), 24u);
  EXPECT_EQ(GetSample(b.img(), 0, 0, 0), 25u);
}

TEST(WarpAffine, TableOnAPixelCentreKeepsTheSample) {
  // Entry 0 weighs the sample 32765 against 1, 1, 1.
  const Matrix identity = {{1, 0, 0}, {0, 1, 0}};
  TestImage src(TYP_UINT8, 3, 3, 1), dst(TYP_UINT8, 3, 3, 1);
  SetRows(src.img(), {255, 0, 0});
  SetSample(src.img(), 1, 1, 0, 255);
  ASSERT_EQ(piximg_warp::WarpAffineTableRepeat8(dst.img(), src.img(), identity, nullptr), 0);
  EXPECT_TRUE(SameSamples(dst.img(), src.img()));
}

TEST(WarpAffine, SingularMatrixTestsEveryPixel) {
  const Matrix m = {{0, 0, 1.5f}, {0, 0, 0.5f}};
  TestImage src(TYP_UINT8, 3, 2, 1), dst(TYP_UINT8, 9, 5, 1);
  SetRows(src.img(), {10, 21, 40});
  ASSERT_EQ(piximg_warp::WarpAffineNearestConstant8(dst.img(), src.img(), m, kFill), 0);
  for (int y = 0; y < 5; ++y) EXPECT_EQ(Row(dst.img(), y), std::vector<int>(9, 21));
}

TEST(WarpAffine, IdentityAtTheEdges) {
  const Matrix identity = {{1, 0, 0}, {0, 1, 0}};
  std::mt19937 rng(1);
  for (const Set8& set : kSets8) {
    SCOPED_TRACE(set.name);
    TestImage src(TYP_UINT8, 11, 7, 3), dst(TYP_UINT8, 11, 7, 3);
    src.FillRandom(rng);
    ASSERT_EQ(set.warp(dst.img(), src.img(), identity, set.border == BO_CONSTANT ? kFill : nullptr), 0);
    // The sub-pixel kinds under BO_CONSTANT fill the last column and row:
    // their samples need a neighbour beyond the source.
    const bool edge_filled = set.border == BO_CONSTANT && set.kind != warp_reference::kAffineNearest;
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 11; ++x)
        for (int c = 0; c < 3; ++c) {
          const bool fill = edge_filled && (x == 10 || y == 6);
          ASSERT_EQ(GetSample(dst.img(), y, x, c), fill ? kFill[c] : GetSample(src.img(), y, x, c)) << x << "," << y;
        }
  }
}

TEST(WarpAffine, SymmetricMirrorsWithTheEdgeRepeated) {
  // Destination x samples source column x - 3 (with a zero fraction).
  const int w = 5;
  TestImage src(TYP_UINT8, w, 1, 1), dst(TYP_UINT8, 4 * w + 6, 1, 1);
  SetRows(src.img(), {0, 10, 20, 30, 40});
  const Matrix m = {{1, 0, -3}, {0, 1, 0}};
  ASSERT_EQ(piximg_warp::WarpAffineTableSymmetric8(dst.img(), src.img(), m, nullptr), 0);
  // Columns -3 .. 22 read 2 1 0 | 0 1 2 3 4 | 4 3 2 1 0 | 0 1 2 3 4 | 4 3 ...
  const std::vector<int> expected = {20, 10, 0,  0,  10, 20, 30, 40, 40, 30, 20, 10, 0,
                                     0,  10, 20, 30, 40, 40, 30, 20, 10, 0,  0,  10, 20};
  EXPECT_EQ(Row(dst.img(), 0), expected);
}

TEST(WarpAffine, OnePixelSourceHasNoInteriorSample) {
  const Matrix m = {{0.5f, 0.1f, -2}, {-0.1f, 0.5f, 1}};
  std::mt19937 rng(5);
  for (auto [w, h] : {std::pair{1, 1}, std::pair{1, 9}, std::pair{9, 1}}) {
    TestImage src(TYP_UINT8, w, h, 1), dst(TYP_UINT8, 13, 11, 1);
    src.FillRandom(rng);
    ASSERT_EQ(piximg_warp::WarpAffineTableConstant8(dst.img(), src.img(), m, kFill), 0);
    for (int y = 0; y < 11; ++y) EXPECT_EQ(Row(dst.img(), y), std::vector<int>(13, kFill[0]));
    ASSERT_EQ(piximg_warp::WarpAffineSubpixelConstant8(dst.img(), src.img(), m, kFill), 0);
    for (int y = 0; y < 11; ++y) EXPECT_EQ(Row(dst.img(), y), std::vector<int>(13, kFill[0]));
    EXPECT_TRUE(dst.CanariesIntact());
  }
}

void RandomAffine(std::mt19937& rng, Matrix& m, int src_w, int src_h, int dst_w, int dst_h) {
  std::uniform_real_distribution<float> angle(-0.6f, 0.6f), scale(0.6f, 1.7f), shear(-0.2f, 0.2f);
  const float a = angle(rng), s = scale(rng), k = shear(rng);
  m[0][0] = s * std::cos(a);
  m[0][1] = -s * std::sin(a) + k;
  m[1][0] = s * std::sin(a);
  m[1][1] = s * std::cos(a);
  // Destination centre onto a point near the source centre.
  std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
  const float cx = src_w * (0.5f + jitter(rng)), cy = src_h * (0.5f + jitter(rng));
  m[0][2] = cx - (m[0][0] * dst_w * 0.5f + m[0][1] * dst_h * 0.5f);
  m[1][2] = cy - (m[1][0] * dst_w * 0.5f + m[1][1] * dst_h * 0.5f);
}

struct Shape {
  int channels, src_w, src_h, dst_w, dst_h;
  Layout layout;
};
const Shape kShapes[] = {
    {1, 70, 50, 61, 47, Layout::kPadded}, {3, 41, 37, 45, 39, Layout::kTight}, {4, 30, 22, 33, 29, Layout::kBottomUp},
    {2, 25, 20, 27, 21, Layout::kPadded}, {5, 17, 13, 22, 17, Layout::kPadded}, {1, 2, 2, 9, 7, Layout::kTight},
    {3, 64, 3, 70, 5, Layout::kPadded},
};

TEST(WarpAffine, EveryKernelSetMatchesThePerPixelDefinition) {
  std::mt19937 rng(17);
  for (const Shape& s : kShapes) {
    for (int trial = 0; trial < 5; ++trial) {
      Matrix m;
      RandomAffine(rng, m, s.src_w, s.src_h, s.dst_w, s.dst_h);
      TestImage src(TYP_UINT8, s.src_w, s.src_h, s.channels, s.layout, trial);
      src.FillRandom(rng);
      for (const Set8& set : kSets8) {
        SCOPED_TRACE(std::string(set.name) + " channels " + std::to_string(s.channels) + " trial " +
                     std::to_string(trial));
        const std::uint8_t* fill = set.border == BO_CONSTANT ? kFill : nullptr;
        TestImage dst(TYP_UINT8, s.dst_w, s.dst_h, s.channels, Layout::kPadded, 2);
        TestImage expected(TYP_UINT8, s.dst_w, s.dst_h, s.channels);
        ASSERT_EQ(set.warp(dst.img(), src.img(), m, fill), 0);
        warp_reference::Affine(expected.img(), src.img(), m, fill, set.border, set.kind);
        EXPECT_TRUE(SameSamples(dst.img(), expected.img()));
        EXPECT_TRUE(dst.CanariesIntact());
      }
    }
  }
}

void FillFloats(PixImg& img, std::mt19937& rng) {
  std::uniform_real_distribution<float> value(-300.0f, 300.0f);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width * img.channels; ++x) {
      const float v = value(rng);
      std::memcpy(RowPtr(img, y) + 4 * x, &v, 4);
    }
}

TEST(WarpAffine, SinglePrecisionKernelsMatchTheDefinition) {
  // Negative and fractional samples are interpolated without rounding or
  // clamping.
  std::mt19937 rng(23);
  const real32_t fill[3] = {-1.5f, 0.25f, 1e6f};
  const struct {
    const char* name;
    warp_reference::AffineKind kind;
    BindingReal32 warp;
  } sets[] = {{"nearest", warp_reference::kAffineNearest, piximg_warp::WarpAffineNearestConstantReal32},
              {"precise", warp_reference::kAffinePrecise, piximg_warp::WarpAffineSubpixelConstantReal32}};
  for (int channels : {1, 3}) {
    for (int trial = 0; trial < 4; ++trial) {
      Matrix m;
      RandomAffine(rng, m, 40, 30, 37, 33);
      TestImage src(TYP_REAL32, 40, 30, channels, Layout::kBottomUp);
      FillFloats(src.img(), rng);
      for (const auto& set : sets) {
        SCOPED_TRACE(set.name);
        TestImage dst(TYP_REAL32, 37, 33, channels), expected(TYP_REAL32, 37, 33, channels);
        ASSERT_EQ(set.warp(dst.img(), src.img(), m, fill), 0);
        warp_reference::Affine(expected.img(), src.img(), m, fill, BO_CONSTANT, set.kind);
        EXPECT_TRUE(SameSamples(dst.img(), expected.img()));
        EXPECT_TRUE(dst.CanariesIntact());
      }
    }
  }
}

TEST(WarpAffine, PositionsBeyondTheFixedPointRangeAreExact) {
  // A 4000-fold minification whose offset brings a few destination columns
  // back into the source: the 24.8 terms of single columns overflow 32 bits,
  // their sums do not.
  const Matrix m = {{4000, 0, -4000.0f * 20 + 3}, {0, 1, 0}};
  TestImage src(TYP_UINT8, 16, 4, 1), dst(TYP_UINT8, 40, 4, 1), expected(TYP_UINT8, 40, 4, 1);
  std::mt19937 rng(8);
  src.FillRandom(rng);
  for (const Set8& set : kSets8) {
    SCOPED_TRACE(set.name);
    const std::uint8_t* fill = set.border == BO_CONSTANT ? kFill : nullptr;
    ASSERT_EQ(set.warp(dst.img(), src.img(), m, fill), 0);
    warp_reference::Affine(expected.img(), src.img(), m, fill, set.border, set.kind);
    EXPECT_TRUE(SameSamples(dst.img(), expected.img()));
  }
  // Column 20 is the one whose centre lands at source x = 2003 ... and the
  // nearest constant warp shows it: only columns near 20 are inside.
  ASSERT_EQ(piximg_warp::WarpAffineNearestConstant8(dst.img(), src.img(), m, kFill), 0);
  EXPECT_EQ(GetSample(dst.img(), 0, 19, 0), kFill[0]);
  EXPECT_EQ(GetSample(dst.img(), 0, 21, 0), kFill[0]);
}

}  // namespace

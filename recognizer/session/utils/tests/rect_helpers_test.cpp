#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "recognizer/session/utils/rect_helpers.h"

namespace {

using namespace tolvex_internal::utils;

bool Same(const MinRect& a, const MinRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
::testing::AssertionResult SameRect(const MinRect& actual, const MinRect& expected) {
  if (Same(actual, expected)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.width << ", "
                                       << actual.height << ") instead of (" << expected.x << ", " << expected.y
                                       << ", " << expected.width << ", " << expected.height << ")";
}

TEST(RectHelpers, RectAndQuadAreInclusiveInverses) {
  const MinQuad quad = RectToQuad({10, 20, 5, 3});
  EXPECT_EQ(quad.a.x, 10);
  EXPECT_EQ(quad.a.y, 20);
  EXPECT_EQ(quad.b.x, 14);
  EXPECT_EQ(quad.b.y, 20);
  EXPECT_EQ(quad.c.x, 14);
  EXPECT_EQ(quad.c.y, 22);
  EXPECT_EQ(quad.d.x, 10);
  EXPECT_EQ(quad.d.y, 22);
  EXPECT_TRUE(SameRect(QuadBoundingRect(quad), {10, 20, 5, 3}));
  const MinQuad thin = RectToQuad({7, 8, 1, 1});
  EXPECT_EQ(thin.a.x, thin.b.x);
  EXPECT_TRUE(SameRect(QuadBoundingRect(thin), {7, 8, 1, 1}));
  // A quadrangle over the whole 32-bit range has no 32-bit width: it is
  // clamped, never wrapped to a negative one.
  const std::int32_t lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
  const MinRect whole = QuadBoundingRect(MinQuad{{lo, 0}, {hi, 0}, {hi, 1}, {lo, 1}});
  EXPECT_EQ(whole.width, hi);
}

TEST(RectHelpers, NominalRectIsTheIntegerRootMeanSquareOfOppositeSides) {
  EXPECT_TRUE(SameRect(QuadNominalRect(MinQuad2d{{0, 0}, {3, 0}, {3, 4}, {0, 4}}), {0, 0, 3, 4}));
  // 3.9 squared is 15.21, truncated to 15; the root of 15 truncates to 3.
  EXPECT_TRUE(SameRect(QuadNominalRect(MinQuad2d{{0, 0}, {3.9, 0}, {3.9, 2}, {0, 2}}), {0, 0, 3, 2}));
  // Opposite sides 10 and 20: (100 + 400) >> 1 = 250, root 15.8; the other
  // pair, squares 1000 and 900: 950, root 30.8.
  EXPECT_TRUE(SameRect(QuadNominalRect(MinQuad2d{{0, 0}, {10, 0}, {20, 30}, {0, 30}}), {0, 0, 15, 30}));
  // Sides longer than 46340 square beyond 32 bits; the 64-bit squares give
  // the exact integer roots.
  const MinRect big = QuadNominalRect(MinQuad2d{{0, 0}, {100000, 0}, {100000, 60000}, {0, 60000}});
  EXPECT_TRUE(SameRect(big, {0, 0, 100000, 60000}));
  // A side that is not a number measures 0 (no undefined conversion).
  const MinRect nan = QuadNominalRect(MinQuad2d{{NAN, 0}, {4, 0}, {4, 4}, {0, 4}});
  EXPECT_EQ(nan.width, 2);
  EXPECT_EQ(nan.height, 2);
}

TEST(RectHelpers, BandQuadLiesAroundTheSegment) {
  const MinQuad2d q = BandQuad(0, 0, 10, 0, 4);
  const double expected[4][2] = {{0, -2}, {10, -2}, {10, 2}, {0, 2}};
  const qz::pnt2<double> corners[4] = {q.a, q.b, q.c, q.d};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(corners[i].x, expected[i][0], 1e-12) << i;
    EXPECT_NEAR(corners[i].y, expected[i][1], 1e-12) << i;
  }
  // A vertical segment downwards: corners 0 and 1 lie to its right (+x).
  const MinQuad2d down = BandQuad(5, 0, 5, 10, 2);
  EXPECT_NEAR(down.a.x, 6.0, 1e-12);
  EXPECT_NEAR(down.c.x, 4.0, 1e-12);
}

TEST(RectHelpers, ExpandAndShift) {
  EXPECT_TRUE(SameRect(ExpandAndClipRect({5, 5, 10, 10}, 8, 0, 100, 100), {0, 5, 26, 10}));
  EXPECT_TRUE(SameRect(ExpandAndClipRect({95, -20, 10, 10}, 2, 0, 100, 100), {93, -20, 7, 10}));
  EXPECT_TRUE(SameRect(ShiftAndClipRect({5, 5, 10, 10}, 2, 2, 100, 100), {7, 7, 6, 6}));
  EXPECT_TRUE(SameRect(ShiftAndClipRect({5, 5, 10, 10}, -10, -10, 20, 20), {0, 0, 20, 20}));
  const MinRect inverted = ShiftAndClipRect({0, 0, 10, 10}, 6, 6, 100, 100);
  EXPECT_LT(inverted.width, 0);
  EXPECT_LT(inverted.height, 0);
}

}  // namespace

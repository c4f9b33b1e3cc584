// Conversions between Fast Hough Transform points and image lines, on the
// 100 x 50 image of the worked examples and on a small image swept whole.

#include <gtest/gtest.h>

#include <cstdint>

#include "piximg/hough_points.h"

namespace {

PixImg Sized(int width, int height) {
  PixImg img{};  // only the size is read: no pixels needed
  img.scalar_type = TYP_UINT8;
  img.channels = 1;
  img.width = width;
  img.height = height;
  return img;
}

const PixImg k100x50 = Sized(100, 50);

auto HoughPoint2Line = piximg::HoughPoint2Line<ARO_45_135, HDO_DESKEW>;
auto Line2HoughPoint = piximg::Line2HoughPoint<ARO_315_45, HDO_DESKEW>;

TEST(HoughPoint2Line, WorkedPoints) {
  struct Case {
    const char* what;
    MinPoint2i point;
    int rc;
    MinSegm2i segment;
  } cases[] = {
      {"horizontal row (99 * 0.5 truncates to 49)", {60, 99}, 0, {{0, 11}, {99, 11}}},
      {"steepest rising line", {0, 0}, 0, {{0, 0}, {99, -99}}},
      {"last slope row", {30, 198}, 0, {{0, -69}, {99, 30}}},
      {"negative position wraps once", {-10, 0}, 0, {{0, 140}, {99, 41}}},
      // m = 0 - 99 + 150 = 51; the right end 150 passes the cyclic range.
      {"falling line shifted up by W + H", {0, 198}, 0, {{0, -99}, {99, 0}}},
      {"falling line inside the range", {149, 198}, 0, {{0, 50}, {99, 149}}},
      {"slope row 199", {0, 199}, -1, {}},
      {"negative slope row", {0, -1}, -1, {}},
      {"position 150 = W + H", {150, 10}, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MinSegm2i keep{{-7, -7}, {-7, -7}};
    MinSegm2i s = keep;
    ASSERT_EQ(HoughPoint2Line(s, c.point, k100x50, true), c.rc);
    const MinSegm2i& want = c.rc == 0 ? c.segment : keep;
    EXPECT_EQ(s.a.x, want.a.x);
    EXPECT_EQ(s.a.y, want.a.y);
    EXPECT_EQ(s.b.x, want.b.x);
    EXPECT_EQ(s.b.y, want.b.y);
  }
}

TEST(HoughPoint2Line, ClippedSegmentIsNotProvided) {
  MinSegm2i s{};
  EXPECT_EQ(HoughPoint2Line(s, MinPoint2i{60, 99}, k100x50, false), -8);
}

// Every point of a small accumulator maps to a segment from the left to the
// right edge whose rise is its slope row minus W - 1 and whose left end is its
// de-skewed position, cyclically.
TEST(HoughPoint2Line, WholeAccumulatorOfSmallImage) {
  const int w = 7, h = 5, n = w + h;
  const PixImg img = Sized(w, h);
  for (int y = -1; y <= 2 * w - 1; ++y) {
    for (int x = -n; x <= n; ++x) {
      MinSegm2i s{};
      const int rc = HoughPoint2Line(s, MinPoint2i{x, y}, img, true);
      if (y < 0 || y > 2 * w - 2 || x >= n) {
        EXPECT_EQ(rc, -1) << x << "," << y;
        continue;
      }
      ASSERT_EQ(rc, 0) << x << "," << y;
      EXPECT_EQ(s.a.x, 0);
      EXPECT_EQ(s.b.x, w - 1);
      EXPECT_EQ(s.b.y - s.a.y, y - (w - 1));
      EXPECT_EQ(((s.a.y - (x - y / 2)) % n + n) % n, 0) << x << "," << y;
      if (y > w - 1) {
        EXPECT_LT(s.b.y, n) << x << "," << y;
      }
    }
  }
}

TEST(Line2HoughPoint, WorkedSegments) {
  struct Case {
    const char* what;
    MinSegm2i segment;
    int rc;
    MinPoint2i point;
  } cases[] = {
      {"vertical line", {{10, 0}, {10, 49}}, 0, {35, 49}},
      {"vertical line, bottom end first", {{10, 49}, {10, 0}}, 0, {35, 49}},
      {"bottom end to the right", {{10, 0}, {20, 49}}, 0, {40, 39}},
      {"bottom end to the left", {{20, 0}, {10, 49}}, 0, {40, 59}},
      {"45 degrees, bottom end to the right", {{0, 0}, {49, 49}}, 0, {49, 0}},
      {"negative top end moved into the cyclic range", {{-5, 0}, {-5, 49}}, 0, {20, 49}},
      {"spans the width but closer to horizontal", {{0, 10}, {99, 20}}, -6, {}},
      {"does not span the height", {{10, 1}, {10, 49}}, -1, {}},
      {"inside the image", {{10, 5}, {30, 40}}, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MinPoint2i keep{-9, -9};
    MinPoint2i p = keep;
    ASSERT_EQ(Line2HoughPoint(p, c.segment, k100x50), c.rc);
    const MinPoint2i& want = c.rc == 0 ? c.point : keep;
    EXPECT_EQ(p.x, want.x);
    EXPECT_EQ(p.y, want.y);
  }
}

TEST(Line2HoughPoint, SinglePointIsRefused) {
  MinPoint2i p{};
  EXPECT_EQ(Line2HoughPoint(p, MinSegm2i{{3, 0}, {3, 0}}, Sized(10, 1)), -1);
}

TEST(HoughConversions, NegativeImageSizesAreRefused) {
  MinSegm2i s{};
  MinPoint2i p{};
  EXPECT_EQ(HoughPoint2Line(s, MinPoint2i{0, 0}, Sized(10, -5), true), -1);
  EXPECT_EQ(Line2HoughPoint(p, MinSegm2i{{0, 0}, {0, -6}}, Sized(10, -5)), -1);
}

}  // namespace

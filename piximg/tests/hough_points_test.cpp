// Conversions between Fast Hough Transform points and image lines, on the
// 100 x 50 image of the worked examples and on a small image swept whole.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <tuple>

#include "piximg/fht.h"
#include "piximg/hough_points.h"
#include "piximg/record.h"
#include "piximg/testing/test_images.h"

namespace {

using piximg_test::TestImage;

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

TEST(HoughPoint2Line, ClippedRowsOfTheCentredHorizontalRange) {
  auto convert = piximg::HoughPoint2Line<ARO_CTR_HOR, HDO_DESKEW>;
  struct Case {
    const char* what;
    MinPoint2i point;
    int rc;
    MinSegm2i segment;
  } cases[] = {
      {"horizontal line inside", {60, 49}, 0, {{0, 10}, {99, 10}}},
      // drift -49, shift 25: (0, 30)-(99, -19); the right end moves to row 0
      // at column round(30 / 49 * 99) = 61.
      {"rising line leaving at the top", {55, 0}, 0, {{0, 30}, {61, 0}}},
      // drift +50, shift 74: position -10 wraps to 140, the end passes W
      // (190): (0, -10)-(99, 40), the left end moves to column 20.
      {"falling line entering from the top", {64, 99}, 0, {{20, 0}, {99, 40}}},
      {"line wholly below the image", {120, 49}, -6, {}},
      {"row beyond the accumulator", {0, 100}, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MinSegm2i s{};
    ASSERT_EQ(convert(s, c.point, k100x50, false), c.rc);
    if (c.rc != 0) continue;
    EXPECT_EQ(s.a.x, c.segment.a.x);
    EXPECT_EQ(s.a.y, c.segment.a.y);
    EXPECT_EQ(s.b.x, c.segment.b.x);
    EXPECT_EQ(s.b.y, c.segment.b.y);
  }
}

// The column of the unclipped segment at row y (near-vertical) or its row at
// column x (near-horizontal), as a real number.
double Along(const MinSegm2i& s, bool vertical, double at) {
  if (vertical) return s.a.x + (s.b.x - s.a.x) * (s.b.y == s.a.y ? 0.0 : (at - s.a.y) / (s.b.y - s.a.y));
  return s.a.y + (s.b.y - s.a.y) * (s.b.x == s.a.x ? 0.0 : (at - s.a.x) / (s.b.x - s.a.x));
}

// For every instance and every point of the accumulator of a single bright
// pixel that the transform itself fills, the segment passes by that pixel
// (cyclically) as closely as the discrete pattern allows, and its clipped form lies inside the image on the same line.
template <AngleRangeOption ARO, HoughDirectionOption HDO>
void CheckAgainstTheTransform(int w, int h, int px, int py, double tolerance) {
  TestImage src(TYP_UINT32, w, h, 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) piximg_test::SetSample(src.img(), y, x, 0, x == px && y == py);
  piximg::ImageGuard acc;
  ASSERT_EQ(piximg::CloneFHTPrototype(acc.get(), src.img(), TYP_UINT32, ARO), 0);
  ASSERT_EQ((piximg::FastHoughTransform<std::uint32_t, std::uint32_t, ARO, COOP_ADD, HDO>(acc.get(), src.img())), 0);
  const int n = w + h;
  for (int y = 0; y < acc->height; ++y)
    for (int x = 0; x < acc->width; ++x) {
      if (piximg_test::GetSample(acc.get(), y, x, 0) == 0) continue;
      SCOPED_TRACE(::testing::Message() << "range " << ARO << " layout " << HDO << " point " << x << "," << y);
      MinSegm2i full{}, clipped{};
      ASSERT_EQ((piximg::HoughPoint2Line<ARO, HDO>(full, MinPoint2i{x, y}, src.img(), true)), 0);
      const bool vertical = full.a.y == 0 && full.b.y == h - 1 && !(full.a.x == 0 && full.b.x == w - 1 && h != w);
      const double miss = vertical ? Along(full, true, py) - px : Along(full, false, px) - py;
      const double cyclic = std::fabs(miss - n * std::round(miss / n));
      EXPECT_LE(cyclic, tolerance) << full.a.x << "," << full.a.y << " " << full.b.x << "," << full.b.y;
      const int rc = piximg::HoughPoint2Line<ARO, HDO>(clipped, MinPoint2i{x, y}, src.img(), false);
      ASSERT_TRUE(rc == 0 || rc == -1 || rc == -6) << rc;
      if (rc != 0) continue;
      for (MinPoint2i e : {clipped.a, clipped.b}) {
        EXPECT_TRUE(e.x >= 0 && e.x < w && e.y >= 0 && e.y < h) << e.x << "," << e.y;
      }
    }
}

TEST(HoughPoint2Line, SegmentsOfEveryInstancePassByThePixelTheTransformSaw) {
  for (auto [w, h, px, py, tolerance] :
       {std::tuple{9, 6, 0, 5, 0.0}, std::tuple{9, 6, 8, 0, 0.0}, std::tuple{5, 11, 0, 10, 0.0},
        std::tuple{16, 16, 15, 0, 0.0}, std::tuple{13, 11, 6, 5, 1.0}, std::tuple{10, 17, 3, 8, 1.0}}) {
    CheckAgainstTheTransform<ARO_315_45, HDO_DESKEW>(w, h, px, py, tolerance);
    CheckAgainstTheTransform<ARO_45_135, HDO_DESKEW>(w, h, px, py, tolerance);
    CheckAgainstTheTransform<ARO_315_135, HDO_DESKEW>(w, h, px, py, tolerance);
    CheckAgainstTheTransform<ARO_CTR_HOR, HDO_DESKEW>(w, h, px, py, tolerance);
    CheckAgainstTheTransform<ARO_CTR_VER, HDO_DESKEW>(w, h, px, py, tolerance);
    CheckAgainstTheTransform<ARO_0_45, HDO_RAW>(w, h, px, py, tolerance);
    CheckAgainstTheTransform<ARO_315_45, HDO_RAW>(w, h, px, py, tolerance);
    CheckAgainstTheTransform<ARO_45_135, HDO_RAW>(w, h, px, py, tolerance);
  }
}

// A spanning segment taken to its point and back is the same segment.
template <AngleRangeOption ARO, HoughDirectionOption HDO>
void CheckRoundTrip(int w, int h) {
  const PixImg img = Sized(w, h);
  const bool vertical = ARO == ARO_315_45;
  const int along = vertical ? w : h, span = vertical ? h : w;
  for (int p = 0; p < along; ++p)
    for (int d = -(span - 1); d <= span - 1; ++d) {
      const MinSegm2i s = vertical ? MinSegm2i{{p, 0}, {p + d, h - 1}} : MinSegm2i{{0, p}, {w - 1, p + d}};
      MinPoint2i point{};
      ASSERT_EQ((piximg::Line2HoughPoint<ARO, HDO>(point, s, img)), 0) << p << " " << d;
      MinSegm2i back{};
      ASSERT_EQ((piximg::HoughPoint2Line<ARO, HDO>(back, point, img, true)), 0);
      EXPECT_TRUE(back.a.x == s.a.x && back.a.y == s.a.y && back.b.x == s.b.x && back.b.y == s.b.y)
          << "range " << ARO << " layout " << HDO << " p " << p << " d " << d << ": " << back.a.x << ","
          << back.a.y << " " << back.b.x << "," << back.b.y;
    }
}

TEST(HoughConversions, SpanningSegmentsSurviveTheRoundTrip) {
  for (auto [w, h] : {std::pair{7, 5}, std::pair{5, 8}, std::pair{12, 12}}) {
    CheckRoundTrip<ARO_315_45, HDO_DESKEW>(w, h);
    CheckRoundTrip<ARO_315_45, HDO_RAW>(w, h);
    CheckRoundTrip<ARO_45_135, HDO_DESKEW>(w, h);
    CheckRoundTrip<ARO_45_135, HDO_RAW>(w, h);
  }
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

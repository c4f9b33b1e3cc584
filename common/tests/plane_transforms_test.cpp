// The affine, shift and rotation transforms: fits to three point pairs
// (including the case that needs the third pair), refusals with their exact
// texts, inversion, the rotation sense, the mixed-precision rotation, the
// homogeneous form, and the rotation helpers.

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/affine_transform.h"
#include "common/rotation_transform.h"
#include "common/testing/thrown.h"
#include "piximg/det_math.h"

namespace {

using qz::common::testing::ThrownText;

using namespace qz::geo;
using Points = std::vector<qz::pnt2<float>>;

TEST(AffineTransform, FitsThreePairs) {
  struct Fit {
    const char* what;
    Points from, to;
  };
  const Fit fits[] = {
      {"general", {{0, 0}, {10, 1}, {2, 7}}, {{5, 5}, {25, 8}, {3, 20}}},
      {"first two share x: the third pair gives a00, a10", {{4, 0}, {4, 9}, {-3, 2}}, {{1, 1}, {10, -2}, {7, 7}}},
      {"identity", {{0, 0}, {1, 0}, {0, 1}}, {{0, 0}, {1, 0}, {0, 1}}},
  };
  for (const Fit& f : fits) {
    SCOPED_TRACE(f.what);
    const AffineTransformF t(f.from, f.to);
    for (int k = 0; k < 3; ++k) {
      const auto p = t.MapPoint(f.from[k]);
      EXPECT_NEAR(p.x, f.to[k].x, 1e-4);
      EXPECT_NEAR(p.y, f.to[k].y, 1e-4);
    }
  }
  EXPECT_EQ(ThrownText<std::runtime_error>(
                [] { AffineTransformF({{0, 0}, {1, 1}, {2, 2}}, {{0, 0}, {1, 0}, {0, 1}}); }),
            "Cramer's rule is violated");
  const AffineTransformF two_points({{0, 0}, {1, 0}}, {{5, 5}, {6, 6}});
  EXPECT_EQ(two_points[0][2], 0.0f);
  EXPECT_EQ(two_points[1][1], 1.0f);
}

TEST(AffineTransform, InvertRoundTripsAndRefusesSingular) {
  AffineTransformF t({{0, 0}, {10, 1}, {2, 7}}, {{5, 5}, {25, 8}, {3, 20}});
  const auto there = t.MapPoint({3.25f, -1.5f});
  t.Invert();
  const auto back = t.MapPoint(there);
  EXPECT_NEAR(back.x, 3.25f, 1e-4);
  EXPECT_NEAR(back.y, -1.5f, 1e-4);
  AffineTransformF tiny;
  tiny[0][0] = 1e-5f;
  tiny[1][1] = 1e-5f;
  EXPECT_EQ(ThrownText<std::runtime_error>([&] { tiny.Invert(); }), "Determinant equals 0");
  EXPECT_EQ(tiny[0][0], 1e-5f);
  const auto h = t.MapHomogeneous(2, 4, 2);
  const auto direct = t.MapPoint({1, 2});
  EXPECT_EQ(h[0], direct.x);
  EXPECT_EQ(h[1], direct.y);
  EXPECT_EQ(h[2], 1.0f);
}

TEST(ShiftTransform, MapsAndInverts) {
  ShiftTransformF s({1, 2}, {4, -3});
  const auto q = s.MapPoint({1, 2});
  EXPECT_EQ(q.x, 4);
  EXPECT_EQ(q.y, -3);
  s.Invert();
  const auto p = s.MapPoint({4, -3});
  EXPECT_EQ(p.x, 1);
  EXPECT_EQ(p.y, 2);
  EXPECT_EQ(s.MapHomogeneous(8, -6, 2)[2], 1.0f);
}

TEST(RotationTransform, QuarterTurnIsClockwiseOnScreen) {
  const RotationTransformD d({0, 0}, 1.5707963267948966);
  const auto p = d.MapPoint(qz::pnt2<double>{1, 0});
  EXPECT_EQ(p.x, det_cos(1.5707963267948966));  // about 6e-17, not 0
  EXPECT_EQ(p.y, 1.0);
  const RotationTransformF f({10, 10}, 1.5707964f);
  const auto q = f.MapPoint({11, 10});  // right of the centre goes below it
  EXPECT_NEAR(q.x, 10, 1e-6);
  EXPECT_NEAR(q.y, 11, 1e-6);
  const RotationTransformF none;
  const auto same = none.MapPoint({3.5f, -7});
  EXPECT_EQ(same.x, 3.5f);
  EXPECT_EQ(same.y, -7);
  RotationTransformF back = f;
  back.Invert();
  const auto r = back.MapPoint(q);
  EXPECT_NEAR(r.x, 11, 1e-5);
  EXPECT_NEAR(r.y, 10, 1e-5);
}

TEST(RotationTransform, FloatPointThroughDoubleRotation) {
  const RotationTransformD d({100.25, -3}, 0.3);
  const qz::pnt2<float> in{17.5f, 42.0f};
  const auto out = d.MapPoint(in);
  const float s = static_cast<float>(det_sin(0.3)), c = static_cast<float>(det_cos(0.3));
  const float dx = static_cast<float>(17.5 - 100.25), dy = static_cast<float>(42.0 + 3);
  EXPECT_EQ(out.x, static_cast<float>(static_cast<double>(c * dx - s * dy) + 100.25));
  EXPECT_EQ(out.y, static_cast<float>(static_cast<double>(s * dx + c * dy) - 3));
}

TEST(RotationTransform, Helpers) {
  const auto quad = RotateRectangle({0, 0, 2, 2}, 0.7);
  EXPECT_NEAR((quad.a.x + quad.c.x) / 2, 1, 1e-12);
  EXPECT_NEAR((quad.b.y + quad.d.y) / 2, 1, 1e-12);
  const auto turned = RotateRectangle({0, 0, 2, 2}, 1.5707963267948966);
  EXPECT_NEAR(turned.a.x, 2, 1e-12);  // top-left corner goes to the top right
  EXPECT_NEAR(turned.a.y, 0, 1e-12);
  const MinQuad2d square{{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  const auto half = RotateQuadrangle(square, 3.141592653589793);
  EXPECT_NEAR(half.a.x, 4, 1e-12);
  EXPECT_NEAR(half.a.y, 4, 1e-12);
  const auto about = RotateQuadrangleAbout(square, {0, 0}, 3.141592653589793);
  EXPECT_NEAR(about.c.x, -4, 1e-12);
  const auto seg = RotateSegment({{0, 0}, {2, 0}}, 1.5707963267948966);
  EXPECT_NEAR(seg.a.x, 1, 1e-12);
  EXPECT_NEAR(seg.a.y, -1, 1e-12);
}

}  // namespace

// The projective transforms the geometry above rests on: construction from a
// quadrangle, inversion, composition and the degeneracy test.

#include "common/projective_transform.h"
#include "common/testing/thrown.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace {

using qz::common::testing::ThrownText;

using namespace qz::geo;

TEST(ProjectiveTransform, DefaultIsTheIdentity) {
  const ProjectiveTransformD d;
  const auto p = d.MapPoint({3.5, -2.0});
  EXPECT_EQ(p.x, 3.5);
  EXPECT_EQ(p.y, -2.0);
  const ProjectiveTransformF f;
  EXPECT_EQ(f[2][2], 1.0f);
  EXPECT_EQ(f[0][1], 0.0f);
}

TEST(ProjectiveTransform, RectangleOntoQuadrangleMapsEveryCorner) {
  const MinQuad2f quad{{100, 120}, {900, 80}, {950, 600}, {60, 650}};
  const qz::size2<float> size{856, 540};
  const MinPoint2f offset{10, 20};
  const ProjectiveTransformF t(quad, size, offset);
  const MinPoint2f corners[4] = {{10, 20}, {866, 20}, {866, 560}, {10, 560}};
  const MinPoint2f targets[4] = {quad.a, quad.b, quad.c, quad.d};
  for (int i = 0; i < 4; ++i) {
    const MinPoint2f mapped = t.MapPoint(corners[i]);
    EXPECT_NEAR(mapped.x, targets[i].x, 1e-2) << i;
    EXPECT_NEAR(mapped.y, targets[i].y, 1e-2) << i;
  }
}

TEST(ProjectiveTransform, UnitSquareGivesTheIdentityOrAScaling) {
  const MinQuad2f unit{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const ProjectiveTransformF same(unit, {1, 1}, {0, 0});
  const ProjectiveTransformF scaled(unit, {4, 2}, {0, 0});
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_EQ(same[i][j], i == j ? 1.0f : 0.0f) << i << j;
  }
  EXPECT_EQ(scaled[0][0], 0.25f);
  EXPECT_EQ(scaled[1][1], 0.5f);
}

TEST(ProjectiveTransform, DegenerateQuadranglesAreRefused) {
  const MinQuad2f three_on_a_line{{0, 0}, {1, 0}, {2, 0}, {0, 1}};
  EXPECT_TRUE(IsDegenerateQuad(three_on_a_line));
  EXPECT_EQ(ThrownText<std::runtime_error>([&] { ProjectiveTransformF(three_on_a_line, {1, 1}, {0, 0}); }),
            "3 points lie on one line");
  const MinQuad2d with_nan{{NAN, 0}, {1, 0}, {1, 1}, {0, 1}};
  EXPECT_TRUE(IsNondegenerateQuad(with_nan));
}

TEST(ProjectiveTransform, InverseAndComposition) {
  ProjectiveTransformD m;
  m[0][0] = 2, m[0][1] = 0.5, m[0][2] = 10;
  m[1][0] = -0.25, m[1][1] = 1.5, m[1][2] = -3;
  m[2][0] = 1e-3, m[2][1] = 2e-3, m[2][2] = 1;
  ProjectiveTransformD inverse = m;
  inverse.Invert();
  const ProjectiveTransformD product = ComposeProjectiveTransforms(m, inverse);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(product[i][j], i == j ? 1.0 : 0.0, 1e-12) << i << j;
  }
  // Composition maps through the right operand first.
  ProjectiveTransformD shift, scale;
  shift[0][2] = 1;
  scale[0][0] = 3;
  EXPECT_EQ(ComposeProjectiveTransforms(scale, shift).MapPoint({0, 0}).x, 3);
  EXPECT_EQ(ComposeProjectiveTransforms(shift, scale).MapPoint({0, 0}).x, 1);
}

TEST(ProjectiveTransform, SingularMatricesAreNotInverted) {
  ProjectiveTransformF tiny;
  tiny[0][0] = 0.001f;
  tiny[1][1] = 0.001f;  // det 1e-6, below the single-precision threshold
  EXPECT_EQ(ThrownText<std::runtime_error>([&] { tiny.Invert(); }), "Matrix is not invertible");
  EXPECT_EQ(tiny[0][0], 0.001f);
  ProjectiveTransformD nan;
  nan[0][0] = NAN;
  EXPECT_EQ(ThrownText<std::runtime_error>([&] { nan.Invert(); }), "Matrix is not invertible");
}

TEST(ProjectiveTransform, NormalizeAndTheWClamp) {
  ProjectiveTransformD m;
  m[2][2] = 2;
  m[0][0] = 4;
  m.Normalize();
  EXPECT_EQ(m[0][0], 2);
  EXPECT_EQ(m[2][2], 1);
  ProjectiveTransformD almost_zero;
  almost_zero[2][2] = 1e-20;
  EXPECT_EQ(ThrownText<std::runtime_error>([&] { almost_zero.Normalize(); }), "Division by zero");
  // W = 0 counts as negative: the point goes to (X / -1e-6, Y / -1e-6).
  ProjectiveTransformD horizon;
  horizon[2][2] = 0;
  const auto p = horizon.MapPoint({1, 2});
  EXPECT_DOUBLE_EQ(p.x, -1e6);
  EXPECT_DOUBLE_EQ(p.y, -2e6);
}

}  // namespace

namespace {

using namespace qz::geo;

TEST(ProjectiveTransform, QuadrangleOntoQuadrangleMapsCornerToCorner) {
  const MinQuad2d from{{10, 20}, {300, 30}, {280, 220}, {0, 200}};
  const MinQuad2d to{{-5, 7}, {640, -20}, {700, 480}, {15, 500}};
  const ProjectiveTransformD t(from, to);
  const qz::pnt2<double> f[4] = {from.a, from.b, from.c, from.d};
  const qz::pnt2<double> g[4] = {to.a, to.b, to.c, to.d};
  for (int i = 0; i < 4; ++i) {
    const auto p = t.MapPoint(f[i]);
    EXPECT_NEAR(p.x, g[i].x, 1e-9) << i;
    EXPECT_NEAR(p.y, g[i].y, 1e-9) << i;
  }
  const ProjectiveTransformF tf(MinQuad2f{{10, 20}, {300, 30}, {280, 220}, {0, 200}},
                                MinQuad2f{{-5, 7}, {640, -20}, {700, 480}, {15, 500}});
  const auto p = tf.MapPoint({280, 220});
  EXPECT_NEAR(p.x, 700, 1e-2);
  EXPECT_NEAR(p.y, 480, 1e-2);
}

TEST(ProjectiveTransform, DoublePrecisionReportsTheDegenerateCorner) {
  const MinQuad2d line{{1.5, 0}, {2, 0}, {3, 0}, {0, 1}};
  testing::internal::CaptureStdout();
  EXPECT_EQ(ThrownText<std::runtime_error>([&] { ProjectiveTransformD(line, {1, 1}, {0, 0}); }),
            "3 points lie on one line");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "1.5 0\n");
  const MinQuad2d fine{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  testing::internal::CaptureStdout();
  EXPECT_EQ(ThrownText<std::runtime_error>([&] { ProjectiveTransformD(fine, line); }), "3 points lie on one line");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "1.5 0\n");
  EXPECT_FALSE(IsNondegenerateQuadPair(fine, line));
  EXPECT_FALSE(IsNondegenerateQuadPair(line, fine));
  EXPECT_TRUE(IsNondegenerateQuadPair(fine, fine));
}

TEST(ProjectiveTransform, GetInverseNeverThrows) {
  const ProjectiveTransformD identity;
  const ProjectiveTransformD inverse = identity.GetInverse();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(inverse[i][j], i == j ? 1.0 : 0.0);
  ProjectiveTransformF tiny;
  tiny[0][0] = 0.001f;
  tiny[1][1] = 0.001f;
  const ProjectiveTransformF zero = tiny.GetInverse();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(zero[i][j], 0.0f);
  EXPECT_TRUE(identity.IsInvertible());
  ProjectiveTransformD flat;
  flat[2][2] = 0;
  EXPECT_FALSE(flat.IsInvertible());
  ProjectiveTransformD m;
  m[0][0] = 2, m[0][2] = 5, m[1][1] = 0.5, m[2][0] = 1e-3;
  const ProjectiveTransformD product = ComposeProjectiveTransforms(m, m.GetInverse());
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(product[i][j], i == j ? 1.0 : 0.0, 1e-12);
}

TEST(ProjectiveTransform, ShapeHelpers) {
  ProjectiveTransformD shift;
  shift[0][2] = 10;
  shift[1][2] = -1;
  const auto quad = TransformRectangle(shift, qz::rect2<double>{1, 2, 3, 4});
  EXPECT_EQ(quad.a.x, 11);
  EXPECT_EQ(quad.b.x, 14);
  EXPECT_EQ(quad.c.y, 5);
  EXPECT_EQ(quad.d.x, 11);
  EXPECT_EQ(quad.d.y, 5);
  const auto point = TransformRectangle(ProjectiveTransformF(), qz::rect2<float>{3, 4, 0, 0});
  EXPECT_EQ(point.a.x, point.c.x);
  EXPECT_EQ(point.b.y, point.d.y);
  const auto segment = TransformSegment(shift, qz::segm2<double>{{0, 0}, {1, 1}});
  EXPECT_EQ(segment.a.x, 10);
  EXPECT_EQ(segment.b.y, 0);
}

}  // namespace

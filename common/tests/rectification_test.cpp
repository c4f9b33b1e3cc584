// Perspective rectification: a synthetic camera view of a card must come out
// as a rectangle of the card's proportions; clipping at the magnification
// limit is checked against a brute-force sampling of the local area ratio.

#include "common/rectification.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>

namespace {

using namespace qz::geo;

constexpr MinQuad2d kNoQuad{};

Vector3d Cross(const Vector3d& p, const Vector3d& q) {
  return {p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
}
double Dot(const Vector3d& p, const Vector3d& q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; }

// A card of 856 x 540 units turned by `yaw` and `pitch` (radians) at depth
// `depth`, seen by a camera of focal length `focal` centred on the image.
struct SyntheticView {
  MinQuad2d quad;
  Vector3d normal;  // of the card plane, camera coordinates
};

SyntheticView ViewOfCard(double yaw, double pitch, double depth, double focal, double width, double height) {
  const double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
  // Rows of R = Rx(pitch) * Ry(yaw).
  const Vector3d r0{cy, 0, sy}, r1{sp * sy, cp, -sp * cy}, r2{-cp * sy, sp, cp * cy};
  auto project = [&](double x, double y) {
    const Vector3d p{x - 428, y - 270, 0};
    const double X = Dot(r0, p), Y = Dot(r1, p), Z = Dot(r2, p) + depth;
    return qz::pnt2<double>{focal * X / Z + width / 2, focal * Y / Z + height / 2};
  };
  return {{project(0, 0), project(856, 0), project(856, 540), project(0, 540)}, {r0[2], r1[2], r2[2]}};
}

Vector3d Homogeneous(const qz::pnt2<double>& p) { return {p.x, p.y, 1}; }

void VanishingPoints(const MinQuad2d& q, Vector3d& vp1, Vector3d& vp2) {
  const Vector3d a = Homogeneous(q.a), b = Homogeneous(q.b), c = Homogeneous(q.c), d = Homogeneous(q.d);
  vp1 = Cross(Cross(a, b), Cross(c, d));
  vp2 = Cross(Cross(a, d), Cross(b, c));
}

TEST(Rectification, AxisVanishingPointsGiveTheIdentity) {
  RectificationEstimator estimator(0.5f, 2.0f, 1.0f);
  estimator.vp1 = {1, 0, 0};
  estimator.vp2 = {0, 1, 0};
  estimator.source_size = {640, 480};
  EXPECT_EQ(estimator.EstimateFocalLength(), 2.0f * std::sqrt(640.0f * 640.0f + 480.0f * 480.0f) / 3.0f);
  ASSERT_TRUE(estimator.ComputeTransformFromVanishingPoints());
  EXPECT_EQ(estimator.plane_normal, (Vector3d{0, 0, 1}));
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(estimator.transform[i][j], i == j ? 1 : 0, 1e-12) << i << j;
  }
}

TEST(Rectification, ParallelVanishingDirectionsFail) {
  RectificationEstimator estimator(0.5f, 2.0f, 1.0f);
  estimator.vp1 = {1, 0, 0};
  estimator.vp2 = {2, 0, 0};
  estimator.source_size = {640, 480};
  const ProjectiveTransformD before = estimator.transform;
  EXPECT_FALSE(estimator.ComputeTransformFromVanishingPoints());
  EXPECT_EQ(estimator.transform[0][2], before[0][2]);
}

TEST(Rectification, FocalLengthFromPerpendicularVanishingPoints) {
  // Centred vanishing points (400, 0) and (-900, 0): perpendicular for f = 600.
  const float default_focal = 2.0f * std::sqrt(640.0f * 640.0f + 480.0f * 480.0f) / 3.0f;
  const struct {
    float alpha;
    Vector3d vp1, vp2;
    float expected;
  } kCases[] = {
      {0.0f, {720, 240, 1}, {-580, 240, 1}, default_focal},
      {1.0f, {720, 240, 1}, {-580, 240, 1}, 600.0f},
      {0.5f, {720, 240, 1}, {-580, 240, 1}, 0.5f * default_focal + 300.0f},
      {1.0f, {1440, 480, 2}, {-1160, 480, 2}, 600.0f},                    // same points, scaled
      {1.0f, {720, 240, 1}, {920, 240, 1}, default_focal},                // same side: no perpendicular focal
      {1.0f, {1e7, 240, 1}, {-1e7, 240, 1}, default_focal},               // beyond ten default focals
      {1.0f, {720, 240, 1}, {-580, 240, 1e-6}, default_focal},            // a point at infinity
  };
  for (const auto& c : kCases) {
    RectificationEstimator estimator(c.alpha, 2.0f, 1.0f);
    estimator.vp1 = c.vp1;
    estimator.vp2 = c.vp2;
    estimator.source_size = {640, 480};
    EXPECT_FLOAT_EQ(estimator.EstimateFocalLength(), c.expected) << c.alpha << " " << c.vp2[0];
  }
}

TEST(Rectification, ConstructorsReplaceOutOfRangeSettings) {
  const RectificationEstimator bad(1.5f, 0.0f, 1e-6f);
  EXPECT_EQ(bad.focal_regularization_coef, 0.5f);
  EXPECT_EQ(bad.cropping_scale_threshold, 1.0f);
  EXPECT_EQ(bad.max_image_upscale, 1.0f);
  ImageRectificationConfig config;
  config.focal_regularization_coef = 0.25f;
  config.cropping_scale_threshold = 3.0f;
  config.max_image_upscale_dbg = 2.0f;
  const RectificationEstimator good(config);
  EXPECT_EQ(good.focal_regularization_coef, 0.25f);
  EXPECT_EQ(good.cropping_scale_threshold, 3.0f);
  EXPECT_EQ(good.max_image_upscale, 2.0f);
  EXPECT_EQ(good.max_magnification, 1.0f);
}

TEST(Rectification, CameraViewOfACardComesOutRectangular) {
  const double width = 1280, height = 960;
  const double focal = 2.0 * std::sqrt(width * width + height * height) / 3.0;
  const struct {
    double yaw, pitch, depth;
  } kViews[] = {{0.3, 0.2, 1500}, {-0.5, 0.1, 2000}, {0.1, -0.6, 1200}, {0.7, 0.5, 2500}};
  for (const auto& v : kViews) {
    const SyntheticView view = ViewOfCard(v.yaw, v.pitch, v.depth, focal, width, height);
    Vector3d vp1, vp2;
    VanishingPoints(view.quad, vp1, vp2);
    RectificationEstimator estimator(0.0f, 4.0f, 2.0f);  // alpha 0: the camera's own focal length
    ASSERT_TRUE(estimator.Estimate(vp1, vp2, {float(width), float(height)}, view.quad, kNoQuad)) << v.yaw;
    EXPECT_NEAR(std::abs(Dot(estimator.plane_normal, view.normal)), 1.0, 1e-6) << v.yaw;
    EXPECT_GT(estimator.plane_normal[2], 0.0);

    ProjectiveTransformD to_output = estimator.transform;
    to_output.Invert();
    const auto a = to_output.MapPoint(view.quad.a), b = to_output.MapPoint(view.quad.b);
    const auto d = to_output.MapPoint(view.quad.d), c = to_output.MapPoint(view.quad.c);
    const Vector3d ab{b.x - a.x, b.y - a.y, 0}, ad{d.x - a.x, d.y - a.y, 0}, dc{c.x - d.x, c.y - d.y, 0};
    const double lab = std::sqrt(Dot(ab, ab)), lad = std::sqrt(Dot(ad, ad));
    EXPECT_NEAR(Dot(ab, ad) / (lab * lad), 0.0, 1e-5) << v.yaw;  // right angle
    EXPECT_NEAR(lab / lad, 856.0 / 540.0, 1e-5) << v.yaw;        // the card's proportions
    EXPECT_NEAR(std::sqrt(Dot(dc, dc)) / lab, 1.0, 1e-5) << v.yaw;
    // The output rows follow the card's top edge.
    EXPECT_NEAR(ab[1] / lab, 0.0, 1e-5) << v.yaw;

    Vector3d normal;
    ASSERT_TRUE(EstimatePlaneNormal(normal, view.quad, MinSize{int(width), int(height)}, 0.0f));
    EXPECT_NEAR(Dot(normal, estimator.plane_normal), 1.0, 1e-9);

    // The conversion snapshots the estimate.
    const RectificationTransform snapshot = estimator;
    EXPECT_EQ(snapshot.image_size.width, estimator.output_size.width);
    EXPECT_EQ(snapshot.vp_pair_index, 0);
    EXPECT_EQ(snapshot.transform[1][2], estimator.transform[1][2]);
  }
}

TEST(Rectification, EstimatePlaneNormalRefusesBadArguments) {
  const MinQuad2d quad{{100, 100}, {500, 120}, {520, 400}, {90, 380}};
  Vector3d normal{7, 7, 7};
  EXPECT_FALSE(EstimatePlaneNormal(normal, quad, MinSize{0, 0}, 0.5f));
  EXPECT_FALSE(EstimatePlaneNormal(normal, quad, MinSize{-640, 480}, 0.5f));
  EXPECT_FALSE(EstimatePlaneNormal(normal, quad, MinSize{640, 480}, 1.5f));
  EXPECT_FALSE(EstimatePlaneNormal(normal, quad, MinSize{640, 480}, NAN));
  EXPECT_EQ(normal, (Vector3d{7, 7, 7}));
}

// The estimator with a hand-made source-to-output-plane map
// T = [[1, 0, 0], [0, 1, 0], [0, -1/128, 1]]: the local area ratio 1 / w^3
// with w = 1 - y / 128 reaches tau = 8 on the line y = 64.
RectificationEstimator ClippingEstimator(float width, float height) {
  RectificationEstimator estimator(0.5f, 8.0f, 10.0f);
  estimator.source_size = {width, height};
  estimator.transform[2][1] = 1.0 / 128;  // the inverse of T
  return estimator;
}

TEST(Rectification, RegionCrossingTheMagnificationLineIsClipped) {
  RectificationEstimator estimator = ClippingEstimator(200, 100);
  const MinQuad2d region{{0, 0}, {200, 0}, {200, 100}, {0, 100}};
  float x_range[2], y_range[2];
  ASSERT_TRUE(estimator.AreaRatio(x_range, y_range, region, kNoQuad));
  // The part above y = 64: (0, 0), (200, 0), (200, 64) -> (400, 128), (0, 64) -> (0, 128).
  EXPECT_FLOAT_EQ(x_range[0], 0);
  EXPECT_FLOAT_EQ(x_range[1], 400);
  EXPECT_FLOAT_EQ(y_range[0], 0);
  EXPECT_FLOAT_EQ(y_range[1], 128);
  EXPECT_FLOAT_EQ(estimator.max_magnification, std::sqrt(8.0f));
}

TEST(Rectification, LineThroughACornerIsRefused) {
  RectificationEstimator estimator = ClippingEstimator(200, 128);
  // Corner c lies on y = 64 (both its edges report it) and edge d-a crosses too.
  const MinQuad2d region{{0, 0}, {200, 0}, {200, 64}, {0, 128}};
  float x_range[2], y_range[2];
  try {
    estimator.AreaRatio(x_range, y_range, region, kNoQuad);
    ADD_FAILURE() << "three crossings accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "AreaRatio: more than 2 intersections");
  }
  EXPECT_FALSE(estimator.FitOutputToRegion(region, kNoQuad));
}

TEST(Rectification, RegionShortOfTheLineWithAMagnifiedCentreIsRefused) {
  // The image centre (100, 100) lies far beyond the line.
  RectificationEstimator estimator = ClippingEstimator(200, 200);
  const MinQuad2d region{{0, 0}, {200, 0}, {200, 32}, {0, 32}};
  float x_range[2] = {-1, -1}, y_range[2] = {-1, -1};
  EXPECT_FALSE(estimator.AreaRatio(x_range, y_range, region, kNoQuad));
  EXPECT_EQ(x_range[0], -1);
  EXPECT_EQ(estimator.max_magnification, 1.0f);
}

// The bounding box, in output-plane coordinates, of the source points of the
// frame whose local area magnification (the Jacobian determinant of the
// source-to-plane map, by central differences) is at most tau.
void SampledRanges(const ProjectiveTransformD& to_plane, double width, double height, double tau, double x_range[2],
                   double y_range[2]) {
  x_range[0] = y_range[0] = DBL_MAX;
  x_range[1] = y_range[1] = -DBL_MAX;
  const double h = 1e-3;
  for (double y = 0; y <= height; y += 1) {
    for (double x = 0; x <= width; x += 1) {
      const auto px = to_plane.MapPoint({x + h, y}), mx = to_plane.MapPoint({x - h, y});
      const auto py = to_plane.MapPoint({x, y + h}), my = to_plane.MapPoint({x, y - h});
      const double jacobian =
          ((px.x - mx.x) * (py.y - my.y) - (px.y - mx.y) * (py.x - my.x)) / (4 * h * h);
      if (!(jacobian > 0 && jacobian <= tau)) continue;
      const auto p = to_plane.MapPoint({x, y});
      x_range[0] = std::min(x_range[0], p.x);
      x_range[1] = std::max(x_range[1], p.x);
      y_range[0] = std::min(y_range[0], p.y);
      y_range[1] = std::max(y_range[1], p.y);
    }
  }
}

TEST(Rectification, ClippingAgreesWithSampledMagnification) {
  const double width = 640, height = 480;
  const double focal = 2.0 * std::sqrt(width * width + height * height) / 3.0;
  std::mt19937 rng(161);
  std::uniform_real_distribution<double> angle(-0.9, 0.9);
  int clipped = 0;
  for (int round = 0; round < 12; ++round) {
    const SyntheticView view = ViewOfCard(angle(rng), angle(rng), 900, focal, width, height);
    Vector3d vp1, vp2;
    VanishingPoints(view.quad, vp1, vp2);
    RectificationEstimator estimator(0.0f, 2.0f, 1.0f);
    estimator.vp1 = vp1;
    estimator.vp2 = vp2;
    estimator.source_size = {float(width), float(height)};
    ASSERT_TRUE(estimator.ComputeTransformFromVanishingPoints());
    const MinQuad2d frame{{0, 0}, {width, 0}, {width, height}, {0, height}};
    float x_range[2], y_range[2];
    if (!estimator.AreaRatio(x_range, y_range, frame, kNoQuad)) continue;  // magnified centre
    ProjectiveTransformD to_plane = estimator.transform;
    to_plane.Invert();
    double sx[2], sy[2];
    SampledRanges(to_plane, width, height, estimator.cropping_scale_threshold, sx, sy);
    // One-pixel sampling, magnified by at most sqrt(tau) per axis.
    const double tolerance = 3.0;
    EXPECT_NEAR(x_range[0], sx[0], tolerance) << round;
    EXPECT_NEAR(x_range[1], sx[1], tolerance) << round;
    EXPECT_NEAR(y_range[0], sy[0], tolerance) << round;
    EXPECT_NEAR(y_range[1], sy[1], tolerance) << round;
    if (estimator.max_magnification == std::sqrt(2.0f)) ++clipped;
  }
  EXPECT_GT(clipped, 0) << "no sample reached the magnification limit";
}

// An estimator whose output plane is the source scaled by 3.
RectificationEstimator ScalingEstimator(float upscale) {
  RectificationEstimator estimator(0.5f, 100.0f, upscale);
  estimator.source_size = {100, 50};
  estimator.transform[0][0] = estimator.transform[1][1] = 1.0 / 3;
  return estimator;
}

TEST(Rectification, OutputIsCappedUniformly) {
  const MinQuad2d region{{0, 0}, {100, 0}, {100, 50}, {0, 50}};
  RectificationEstimator free = ScalingEstimator(4.0f);
  ASSERT_TRUE(free.FitOutputToRegion(region, kNoQuad));
  EXPECT_FLOAT_EQ(free.output_size.width, 301);
  EXPECT_FLOAT_EQ(free.output_size.height, 151);

  RectificationEstimator capped = ScalingEstimator(1.0f);
  ASSERT_TRUE(capped.FitOutputToRegion(region, kNoQuad));
  EXPECT_LE(capped.output_size.width, 100.0f * 1.000001f);
  EXPECT_LE(capped.output_size.height, 50.0f * 1.000001f);
  EXPECT_NEAR(capped.output_size.width / capped.output_size.height, 301.0 / 151.0, 1e-5);
  // The output still shows the whole region: its corners go to the source's.
  const auto far = capped.transform.MapPoint({capped.output_size.width * 300.0 / 301.0,
                                              capped.output_size.height * 150.0 / 151.0});
  EXPECT_NEAR(far.x, 100, 1e-3);
  EXPECT_NEAR(far.y, 50, 1e-3);
  const auto origin = capped.transform.MapPoint({0, 0});
  EXPECT_NEAR(origin.x, 0, 1e-9);
}

TEST(Rectification, RegionsReachingOutOfTheFrameMeanTheFullFrame) {
  auto output_width = [](double left) {
    RectificationEstimator estimator(0.5f, 2.0f, 1.0f);
    const MinQuad2d region{{left, 10}, {110, 10}, {110, 60}, {10, 60}};
    EXPECT_TRUE(estimator.Estimate(Vector3d{1, 0, 0}, Vector3d{0, 1, 0}, {640, 480}, kNoQuad, region));
    return estimator.output_size.width;
  };
  EXPECT_NEAR(output_width(10), 101, 1e-4);
  EXPECT_NEAR(output_width(-5e-6), 111, 1e-3);  // within 1e-5 of the edge: accepted
  EXPECT_GT(output_width(-1e-3), 600);           // outside: the full frame instead
}

TEST(Rectification, EstimateRefusesBadSourceSizes) {
  RectificationEstimator estimator(0.5f, 2.0f, 1.0f);
  EXPECT_FALSE(estimator.Estimate(Vector3d{1, 0, 0}, Vector3d{0, 1, 0}, {0, 0}, kNoQuad, kNoQuad));
  EXPECT_FALSE(estimator.Estimate(Vector3d{1, 0, 0}, Vector3d{0, 1, 0}, {-640, 480}, kNoQuad, kNoQuad));
  EXPECT_TRUE(estimator.Estimate(qz::pnt2<double>{1e9, 240}, qz::pnt2<double>{320, 1e9}, {640, 480}, kNoQuad,
                                 kNoQuad));
}

TEST(Rectification, RescaleAndCoverScale) {
  RectificationEstimator estimator(0.5f, 2.0f, 1.0f);
  estimator.output_size = {500, 250};
  estimator.RescaleOutput(1000, 1000);
  EXPECT_EQ(estimator.output_size.width, 2000);
  EXPECT_EQ(estimator.output_size.height, 1000);
  EXPECT_EQ(estimator.transform[0][0], 0.25);
  EXPECT_EQ(estimator.transform[1][1], 0.25);
  EXPECT_EQ(estimator.transform[2][2], 1);

  double scale;
  qz::size2<double> size;
  ComputeCoverScale(scale, size, 1000, 1000, 500, 250);
  EXPECT_EQ(scale, 4);
  EXPECT_EQ(size.width, 2000);
  EXPECT_EQ(size.height, 1000);
  float scale_f;
  qz::size2<float> size_f;
  ComputeCoverScale(scale_f, size_f, 1000, 1000, 333, 1000);
  EXPECT_FLOAT_EQ(scale_f, 1000.0f / 333.0f);
  EXPECT_EQ(size_f.width, 1000);
  EXPECT_EQ(size_f.height, 3003);
}

TEST(Rectification, RectifyingTransformOfAScaling) {
  ProjectiveTransformD to_plane;
  to_plane[0][0] = to_plane[1][1] = 2;
  ProjectiveTransformD result;
  MinSize size{-1, -1};
  ASSERT_TRUE(ComputeRectifyingTransform(result, size, to_plane, MinSize{100, 50}, kNoQuad, 3.0f, 8.0f));
  EXPECT_EQ(size.width, 201);
  EXPECT_EQ(size.height, 101);
  const auto p = result.MapPoint({10, 10});
  EXPECT_NEAR(p.x, 20, 1e-9);
  EXPECT_NEAR(p.y, 20, 1e-9);
  // With a threshold below the scaling's area ratio of 4 nothing fits.
  EXPECT_FALSE(ComputeRectifyingTransform(result, size, to_plane, MinSize{100, 50}, kNoQuad, 3.0f, 2.0f));
}

TEST(Rectification, RectifyingTransformRefusalsLeaveOutputsAlone) {
  ProjectiveTransformD result;
  result[0][1] = 42;
  MinSize size{7, 7};
  const ProjectiveTransformD identity;
  ProjectiveTransformD singular;
  singular[2][2] = 0;
  singular[0][0] = 0;
  const struct {
    const char* name;
    MinSize image;
    float upscale, threshold;
    const ProjectiveTransformD* to_plane;
  } kCases[] = {{"zero width", {0, 50}, 3, 8, &identity},
                {"zero upscale", {100, 50}, 0, 8, &identity},
                {"zero threshold", {100, 50}, 3, 0, &identity},
                {"singular homography", {100, 50}, 3, 8, &singular}};
  for (const auto& c : kCases) {
    EXPECT_FALSE(ComputeRectifyingTransform(result, size, *c.to_plane, c.image, kNoQuad, c.upscale, c.threshold))
        << c.name;
    EXPECT_EQ(result[0][1], 42) << c.name;
    EXPECT_EQ(size.width, 7) << c.name;
  }
}

}  // namespace

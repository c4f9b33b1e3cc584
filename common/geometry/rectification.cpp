// Built with -ffp-contract=off. Where a value is stated to be rounded to single
// precision, the float casts below are that rounding; everything else runs in
// the precision of its operands.
#include "common/rectification.h"

#include <cfloat>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <vector>

#include "common/geometry/quad_corner.h"

namespace qz::geo {

namespace {

constexpr float kEps = 1e-5f;
constexpr double kEpsD = static_cast<double>(kEps);

// +inf for +inf, otherwise the sign in single precision; NaN has sign 0.
float Sign(float x) {
  if (x == INFINITY) return INFINITY;
  return static_cast<float>((x > 0) - (x < 0));
}

Vector3d Cross(const Vector3d& p, const Vector3d& q) {
  return {p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
}

double Dot(const Vector3d& p, const Vector3d& q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; }

double Norm(const Vector3d& p) { return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]); }

Vector3d Scaled(const Vector3d& p, double s) { return {p[0] * s, p[1] * s, p[2] * s}; }

Vector3d Divided(const Vector3d& p, double s) { return {p[0] / s, p[1] / s, p[2] / s}; }

ProjectiveTransformD Matrix(double m00, double m01, double m02, double m10, double m11, double m12, double m20,
                            double m21, double m22) {
  ProjectiveTransformD m;
  m[0][0] = m00, m[0][1] = m01, m[0][2] = m02;
  m[1][0] = m10, m[1][1] = m11, m[1][2] = m12;
  m[2][0] = m20, m[2][1] = m21, m[2][2] = m22;
  return m;
}

ProjectiveTransformD Inverted(const ProjectiveTransformD& m) {
  ProjectiveTransformD inverse = m;
  inverse.Invert();
  return inverse;
}

ProjectiveTransformD Compose(const ProjectiveTransformD& a, const ProjectiveTransformD& b) {
  return ComposeProjectiveTransforms(a, b);
}

ProjectiveTransformD CameraMatrix(float focal, const qz::size2<float>& source_size) {
  const float cx = source_size.width / 2;
  const float cy = source_size.height / 2;
  return Matrix(focal, 0, cx, 0, focal, cy, 0, 0, 1);
}

MinQuad2f ToFloat(const MinQuad2d& q) {
  auto f = [](double v) { return static_cast<float>(v); };
  return {{f(q.a.x), f(q.a.y)}, {f(q.b.x), f(q.b.y)}, {f(q.c.x), f(q.c.y)}, {f(q.d.x), f(q.d.y)}};
}

MinQuad2d ToDouble(const MinQuad2f& q) {
  return {{q.a.x, q.a.y}, {q.b.x, q.b.y}, {q.c.x, q.c.y}, {q.d.x, q.d.y}};
}

bool IsAllZero(const MinQuad2f& q) {
  return q.a.x == 0 && q.a.y == 0 && q.b.x == 0 && q.b.y == 0 && q.c.x == 0 && q.c.y == 0 && q.d.x == 0 &&
         q.d.y == 0;
}

MinQuad2d FullFrame(double width, double height) {
  return {{0.0, 0.0}, {width, 0.0}, {width, height}, {0.0, height}};
}

bool WithinFrame(double value, double extent) {
  return (value >= 0 && value <= extent) || std::abs(value) < 1e-5 || std::abs(value - extent) < 1e-5;
}

float ClampAlpha(float alpha) { return alpha >= 0.0f && alpha <= 1.0f ? alpha : 0.5f; }
float ClampThreshold(float threshold) { return threshold > 0.0f ? threshold : 1.0f; }
float ClampUpscale(float upscale) { return upscale > kEps ? upscale : 1.0f; }

// Round half away from zero into an int, refusing what does not fit.
bool RoundToInt(float value, std::int32_t& out) {
  const float rounded = std::round(value);
  if (!(rounded >= -2147483648.0f && rounded < 2147483648.0f)) return false;
  out = static_cast<std::int32_t>(rounded);
  return true;
}

}  // namespace

RectificationEstimator::RectificationEstimator(const ImageRectificationConfig& config)
    : RectificationEstimator(config.focal_regularization_coef, config.cropping_scale_threshold,
                             config.max_image_upscale_dbg) {}

RectificationEstimator::RectificationEstimator(float focal_regularization, float cropping_scale,
                                               float max_upscale)
    : focal_regularization_coef(ClampAlpha(focal_regularization)),
      cropping_scale_threshold(ClampThreshold(cropping_scale)),
      max_image_upscale(ClampUpscale(max_upscale)) {}

float RectificationEstimator::EstimateFocalLength() const {
  const float width = source_size.width;
  const float height = source_size.height;
  const float default_focal = 2.0f * std::sqrt(width * width + height * height) / 3.0f;
  if (std::abs(vp1[2]) < kEpsD || std::abs(vp2[2]) < kEpsD) return default_focal;

  auto project = [](double coordinate, double w) {
    return static_cast<float>(static_cast<double>(static_cast<float>(coordinate)) / w);
  };
  const float x1 = project(vp1[0], vp1[2]), y1 = project(vp1[1], vp1[2]);
  const float x2 = project(vp2[0], vp2[2]), y2 = project(vp2[1], vp2[2]);
  const float cx = width / 2, cy = height / 2;
  const float dot = (x1 - cx) * (x2 - cx) + (y1 - cy) * (y2 - cy);
  if (dot >= 0) return default_focal;
  // The focal length for which the two vanishing directions are perpendicular.
  const float vanishing_focal = std::sqrt(-dot);
  if (vanishing_focal < 1 || vanishing_focal > 10 * default_focal) return default_focal;
  const float alpha = focal_regularization_coef;
  return default_focal * (1 - alpha) + vanishing_focal * alpha;
}

bool ComputePlaneFrame(const RectificationEstimator& estimator, Vector3d& u, Vector3d& v, Vector3d& w, Vector3d& n,
                       const ProjectiveTransformD& inverse_camera) {
  const Vector3d d1 = inverse_camera.MapHomogeneous(estimator.vp1[0], estimator.vp1[1], estimator.vp1[2]);
  const Vector3d d2 = inverse_camera.MapHomogeneous(estimator.vp2[0], estimator.vp2[1], estimator.vp2[2]);
  u = Divided(d1, Norm(d1));
  u = Scaled(u, Sign(static_cast<float>(u[0])));
  v = Divided(d2, Norm(d2));
  n = Cross(u, v);
  if (Norm(n) < kEpsD || std::abs(n[2]) < kEpsD) return false;
  n = Divided(n, Norm(n));
  const float s = Sign(static_cast<float>(n[2]));
  v = Scaled(v, s);
  n = Scaled(n, s);
  w = Cross(n, u);
  return true;
}

void ComputeShearCorrection(ProjectiveTransformD& shear, const Vector3d& u, const Vector3d& v) {
  const double c = Dot(u, v);
  const Vector3d uv = Cross(u, v);
  const double s2 = Dot(uv, uv);
  shear = ProjectiveTransformD();
  if (std::abs(c) >= kEpsD) {
    const double s = std::sqrt(s2);
    shear[0][1] = -c / s;
    shear[1][1] = 1 / s;
  }
}

bool RectificationEstimator::ComputeTransformFromVanishingPoints() {
  try {
    const float focal = EstimateFocalLength();
    const ProjectiveTransformD camera = CameraMatrix(focal, source_size);
    const ProjectiveTransformD inverse_camera = Inverted(camera);
    Vector3d u, v, w;
    if (!ComputePlaneFrame(*this, u, v, w, plane_normal, inverse_camera)) return false;
    const Vector3d& n = plane_normal;
    const ProjectiveTransformD rotation = Matrix(u[0], u[1], u[2], w[0], w[1], w[2], n[0], n[1], n[2]);
    ProjectiveTransformD shear;
    if (Norm(Cross(w, v)) > kEpsD) ComputeShearCorrection(shear, u, v);
    const float foreshortening = 1.0f / static_cast<float>(n[2]);
    const ProjectiveTransformD scale = Matrix(foreshortening, 0, 0, 0, foreshortening, 0, 0, 0, 1);
    // Evaluated from the left, as the product is written.
    ProjectiveTransformD result = Compose(camera, Inverted(rotation));
    result = Compose(result, Inverted(shear));
    result = Compose(result, inverse_camera);
    result = Compose(result, scale);
    transform = result;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool RectificationEstimator::AreaRatio(float x_range[2], float y_range[2], const MinQuad2d& region_quad,
                                       const MinQuad2d& extra_quad) {
  const float tau = cropping_scale_threshold;
  const ProjectiveTransformD t = Inverted(transform);  // source pixels to output plane

  // The line a*x + b*y + c = 0 where the local area ratio det / w^3 of t
  // equals tau; towards the horizon the ratio grows beyond it.
  const float a = static_cast<float>(t[2][0]);
  const float b = static_cast<float>(t[2][1]);
  const float c0 = static_cast<float>(t[0][1] * t[1][2] - t[0][2] * t[1][1]);
  const float c1 = static_cast<float>(t[0][0] * t[1][2] - t[0][2] * t[1][0]);
  const float c2 = static_cast<float>(t[0][0] * t[1][1] - t[0][1] * t[1][0]);
  const float det = static_cast<float>(c0 * t[2][0] - c1 * t[2][1] + c2 * t[2][2]);
  const float k = std::cbrt(det / tau);
  const float c = static_cast<float>(t[2][2] - k);
  auto area_ratio = [&t, det](double x, double y) {
    const double w = t[2][0] * x + t[2][1] * y + t[2][2];
    return static_cast<float>(det / (w * w * w));
  };

  const MinQuad2f region = ToFloat(region_quad);
  const MinQuad2f extra = ToFloat(extra_quad);

  struct Crossing {
    int edge;
    float x;
    float y;
  };
  std::vector<Crossing> crossings;
  for (int edge = 0; edge < 4; ++edge) {
    const MinPoint2f p = QuadCorner(region, edge);
    const MinPoint2f n = QuadCorner(region, edge + 1);
    const float m = a * (n.x - p.x) - b * (p.y - n.y);
    if (std::abs(m) < kEps) continue;
    const float cr = p.x * n.y - p.y * n.x;
    const float x = (cr * b - (n.x - p.x) * c) / m;
    const float y = ((p.y - n.y) * c - a * cr) / m;
    auto strictly_between = [](float value, float e1, float e2) {
      return (e1 < value && value < e2) || (e2 < value && value < e1);
    };
    auto near = [x, y](const MinPoint2f& corner) {
      return std::abs(static_cast<double>(x) - corner.x) < kEpsD &&
             std::abs(static_cast<double>(y) - corner.y) < kEpsD;
    };
    if (strictly_between(x, p.x, n.x) || strictly_between(y, p.y, n.y) || near(p) || near(n)) {
      crossings.push_back({edge, x, y});
    }
  }

  std::vector<qz::pnt2<double>> points;
  if (!IsAllZero(extra)) {
    for (int i = 0; i < 4; ++i) points.push_back({QuadCorner(extra, i).x, QuadCorner(extra, i).y});
  }

  float largest_ratio = 0.0f;
  if (crossings.size() <= 1) {
    const double w = t[2][0] * (source_size.width / 2) + t[2][1] * (source_size.height / 2) + t[2][2];
    const float centre_ratio = static_cast<float>(det / (w * w * w));
    if (!(tau >= centre_ratio)) return false;
    for (int i = 0; i < 4; ++i) {
      const MinPoint2f corner = QuadCorner(region, i);
      points.push_back({corner.x, corner.y});
      const float ratio = area_ratio(corner.x, corner.y);
      if (ratio > largest_ratio) largest_ratio = ratio;
    }
  } else if (crossings.size() > 2) {
    throw std::runtime_error("AreaRatio: more than 2 intersections");
  } else {
    largest_ratio = tau;
    const Crossing& first = crossings[0];
    const Crossing& second = crossings[1];
    points.push_back({first.x, first.y});

    // Walk around the region from the first crossing towards the side of the
    // line away from the horizon.
    const bool have_vanishing_points = Norm(vp1) > kEpsD && Norm(vp2) > kEpsD;
    const Vector3d horizon = have_vanishing_points ? Cross(vp1, vp2) : Vector3d{t[2][0], t[2][1], t[2][2]};
    const float h0 = static_cast<float>(horizon[0]);
    const float h1 = static_cast<float>(horizon[1]);
    const float horizon_norm = std::sqrt(h0 * h0 + h1 * h1);
    const int next = (first.edge + 1) & 3;
    bool forward = true;
    if (!(horizon_norm < kEps)) {
      auto distance = [&horizon, horizon_norm](double x, double y) {
        return static_cast<float>((horizon[0] * x + horizon[1] * y + horizon[2]) / horizon_norm);
      };
      const float d_first = distance(first.x, first.y);
      const MinPoint2f corner = QuadCorner(region, next);
      const float d_next = distance(corner.x, corner.y);
      forward = Sign(d_next) == Sign(d_first) && std::abs(d_next) >= std::abs(d_first);
    }
    if (forward) {
      for (int j = next;; j = (j + 1) & 3) {
        points.push_back({QuadCorner(region, j).x, QuadCorner(region, j).y});
        if (j == second.edge) break;
      }
    } else {
      for (int j = first.edge; j != second.edge; j = (j + 3) & 3) {
        points.push_back({QuadCorner(region, j).x, QuadCorner(region, j).y});
      }
    }
    points.push_back({second.x, second.y});
  }

  double min_x = FLT_MAX, max_x = -FLT_MAX, min_y = FLT_MAX, max_y = -FLT_MAX;
  for (const qz::pnt2<double>& point : points) {
    const qz::pnt2<double> mapped = t.MapPoint(point);
    if (mapped.x < min_x) min_x = mapped.x;
    if (mapped.x > max_x) max_x = mapped.x;
    if (mapped.y < min_y) min_y = mapped.y;
    if (mapped.y > max_y) max_y = mapped.y;
  }
  x_range[0] = static_cast<float>(min_x);
  x_range[1] = static_cast<float>(max_x);
  y_range[0] = static_cast<float>(min_y);
  y_range[1] = static_cast<float>(max_y);
  max_magnification = std::sqrt(largest_ratio);
  return true;
}

bool RectificationEstimator::FitOutputToRegion(const MinQuad2d& region, const MinQuad2d& extra) {
  try {
    float x_range[2], y_range[2];
    if (!AreaRatio(x_range, y_range, region, extra)) return false;
    output_size = {x_range[1] - x_range[0] + 1, y_range[1] - y_range[0] + 1};
    const float width = output_size.width, height = output_size.height;
    if (width < 0 || height < 0 || std::sqrt(width * width + height * height) < kEps) return false;
    const float cap_width = max_image_upscale * source_size.width;
    const float cap_height = max_image_upscale * source_size.height;
    float t = 1.0f;
    if (width > cap_width || height > cap_height) {
      t = std::min(cap_height / height, cap_width / width);
      output_size = {width * t, height * t};
    }
    const ProjectiveTransformD placement = Matrix(t, 0, -t * x_range[0], 0, t, -t * y_range[0], 0, 0, 1);
    transform = Compose(transform, Inverted(placement));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool RectificationEstimator::Estimate(const Vector3d& vanishing_point1, const Vector3d& vanishing_point2,
                                      const qz::size2<float>& size, const MinQuad2d& extra,
                                      const MinQuad2d& region) {
  transform = ProjectiveTransformD();
  vp1 = vanishing_point1;
  vp2 = vanishing_point2;
  const float w = size.width, h = size.height;
  if (std::sqrt(w * w + h * h) < kEps || w < 0 || h < 0) return false;
  source_size = size;
  if (!ComputeTransformFromVanishingPoints()) return false;

  const MinQuad2f rounded = ToFloat(region);
  MinQuad2d chosen = FullFrame(w, h);
  if (!IsAllZero(rounded)) {
    bool inside = true;
    for (const qz::pnt2<double>& corner : {region.a, region.b, region.c, region.d}) {
      inside = inside && WithinFrame(corner.x, w) && WithinFrame(corner.y, h);
    }
    if (inside) chosen = ToDouble(rounded);
  }
  return FitOutputToRegion(chosen, extra);
}

bool RectificationEstimator::Estimate(const qz::pnt2<double>& vanishing_point1,
                                      const qz::pnt2<double>& vanishing_point2, const qz::size2<float>& size,
                                      const MinQuad2d& extra, const MinQuad2d& region) {
  return Estimate(Vector3d{vanishing_point1.x, vanishing_point1.y, 1.0},
                  Vector3d{vanishing_point2.x, vanishing_point2.y, 1.0}, size, extra, region);
}

void RectificationEstimator::RescaleOutput(int width, int height) {
  const float s = std::max(height / output_size.height, width / output_size.width);
  output_size = {std::trunc(output_size.width * s + 0.5f), std::trunc(output_size.height * s + 0.5f)};
  const float inverse = 1 / s;
  transform = Compose(transform, Matrix(inverse, 0, 0, 0, inverse, 0, 0, 0, 1));
}

RectificationEstimator::operator RectificationTransform() const {
  RectificationTransform result;
  result.transform = transform;
  result.image_size = output_size;
  result.plane_normal = plane_normal;
  result.max_magnification = max_magnification;
  return result;
}

bool EstimatePlaneNormal(Vector3d& normal, const MinQuad2d& quad, const MinSize& image_size,
                         float focal_regularization_coef) {
  try {
    const float w = static_cast<float>(image_size.width);
    const float h = static_cast<float>(image_size.height);
    const float alpha = focal_regularization_coef;
    // NaN alpha is refused with the out-of-range ones.
    if (std::sqrt(w * w + h * h) < kEps || w < 0 || h < 0 || !(alpha >= 0 && alpha <= 1)) return false;
    auto homogeneous = [](const qz::pnt2<double>& p) { return Vector3d{p.x, p.y, 1.0}; };
    const Vector3d a = homogeneous(quad.a), b = homogeneous(quad.b);
    const Vector3d c = homogeneous(quad.c), d = homogeneous(quad.d);

    RectificationEstimator estimator(alpha, 2.0f, 1.0f);
    estimator.vp1 = Cross(Cross(a, b), Cross(c, d));
    estimator.vp2 = Cross(Cross(a, d), Cross(b, c));
    estimator.source_size = {w, h};
    const ProjectiveTransformD inverse_camera =
        Inverted(CameraMatrix(estimator.EstimateFocalLength(), estimator.source_size));
    Vector3d u, v, frame_w, n;
    if (!ComputePlaneFrame(estimator, u, v, frame_w, n, inverse_camera)) return false;
    normal = n;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool ComputeRectifyingTransform(ProjectiveTransformD& result, MinSize& output_size,
                                const ProjectiveTransformD& source_to_plane, const MinSize& image_size,
                                const MinQuad2d& extra, float max_image_upscale, float cropping_scale_threshold) {
  try {
    const float w = static_cast<float>(image_size.width);
    const float h = static_cast<float>(image_size.height);
    if (std::abs(w) < kEps || std::abs(h) < kEps || std::abs(max_image_upscale) < kEps ||
        std::abs(cropping_scale_threshold) < kEps) {
      return false;
    }
    RectificationEstimator estimator(0.0f, cropping_scale_threshold, max_image_upscale);
    estimator.source_size = {w, h};
    estimator.transform = Inverted(source_to_plane);  // plane to source
    if (!estimator.FitOutputToRegion(FullFrame(w, h), extra)) return false;
    const ProjectiveTransformD source_to_output = Inverted(estimator.transform);
    MinSize size;
    if (!RoundToInt(estimator.output_size.width, size.width) ||
        !RoundToInt(estimator.output_size.height, size.height)) {
      return false;
    }
    result = source_to_output;
    output_size = size;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void ComputeCoverScale(double& scale, qz::size2<double>& size, int cover_width, int cover_height, double width,
                       double height) {
  scale = std::max(cover_width / width, cover_height / height);
  size = {std::trunc(width * scale + 0.5), std::trunc(height * scale + 0.5)};
}

void ComputeCoverScale(float& scale, qz::size2<float>& size, int cover_width, int cover_height, float width,
                       float height) {
  scale = std::max(cover_width / width, cover_height / height);
  size = {std::trunc(width * scale + 0.5f), std::trunc(height * scale + 0.5f)};
}

}  // namespace qz::geo

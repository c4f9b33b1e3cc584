// Built with -ffp-contract=off, single precision throughout.
#include "common/homography_estimation.h"

#include <cmath>
#include <stdexcept>

#include "common/svd.h"

namespace qz::geo {

namespace {

constexpr float kDivisionThreshold = 1.1920929e-6f;

ProjectiveTransformF Scaled(const ProjectiveTransformF& m, float divisor) {
  ProjectiveTransformF out;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) out[i][j] = m[i][j] / divisor;
  }
  return out;
}

// The inverse of a normalising transform [[s, 0, a], [0, s, b], [0, 0, 1]].
// Its determinant is s^2, which for a point set spread over a few thousand
// units falls below the absolute singularity threshold of Invert although the
// matrix is perfectly regular; only a zero or non-finite determinant counts.
ProjectiveTransformF InverseOfNormalisation(const ProjectiveTransformF& t) {
  float m[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m[i][j] = t[i][j];
  }
  const float det = internal::Determinant3x3(m);
  if (det == 0.0f || !std::isfinite(det)) throw std::runtime_error("Matrix is not invertible");
  float inverse[3][3];
  internal::AdjugateInverse(m, det, inverse);
  ProjectiveTransformF out;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) out[i][j] = inverse[i][j];
  }
  return out;
}

}  // namespace

std::vector<qz::pnt2<float>> NormalizePointSet(const std::vector<qz::pnt2<float>>& points, ProjectiveTransformF& t) {
  std::vector<qz::pnt2<float>> normalized;
  if (points.empty()) return normalized;
  const float n = static_cast<float>(points.size());
  float sum_x = 0.0f, sum_y = 0.0f;
  for (const auto& p : points) {
    sum_x = sum_x + p.x;
    sum_y = sum_y + p.y;
  }
  const float cx = sum_x / n;
  const float cy = sum_y / n;
  float distance = 0.0f;
  for (const auto& p : points) {
    const float dx = p.x - cx;
    const float dy = p.y - cy;
    distance = distance + std::sqrt(dx * dx + dy * dy);
  }
  const float s = (n * 1.4142135f) / distance;
  normalized.reserve(points.size());
  for (const auto& p : points) normalized.push_back({s * (p.x - cx) + 1.0f, s * (p.y - cy) + 1.0f});
  ProjectiveTransformF result;
  result[0][0] = s;
  result[0][1] = 0.0f;
  result[0][2] = 1.0f - cx * s;
  result[1][0] = 0.0f;
  result[1][1] = s;
  result[1][2] = 1.0f - cy * s;
  result[2][0] = 0.0f;
  result[2][1] = 0.0f;
  result[2][2] = 1.0f;
  result.Normalize();
  t = result;
  return normalized;
}

ProjectiveTransformF EstimateHomographyLeastSquares(const std::vector<qz::pnt2<float>>& from,
                                                    const std::vector<qz::pnt2<float>>& to) {
  if (from.size() != to.size() || from.size() < 4) return ProjectiveTransformF();
  ProjectiveTransformF t1, t2;
  const std::vector<qz::pnt2<float>> p = NormalizePointSet(from, t1);
  const std::vector<qz::pnt2<float>> q = NormalizePointSet(to, t2);

  const std::size_t count = from.size();
  std::vector<float> system(count * 2 * 9, 0.0f);
  for (std::size_t i = 0; i < count; ++i) {
    const float x = p[i].x, y = p[i].y, xt = q[i].x, yt = q[i].y;
    float* even = &system[(2 * i) * 9];
    float* odd = &system[(2 * i + 1) * 9];
    even[3] = -x;
    even[4] = -y;
    even[5] = -1.0f;
    even[6] = yt * x;
    even[7] = yt * y;
    even[8] = yt;
    odd[0] = x;
    odd[1] = y;
    odd[2] = 1.0f;
    odd[6] = (-xt) * x;
    odd[7] = (-xt) * y;
    odd[8] = -xt;
  }
  MatrixF a;
  a.rows = static_cast<std::uint32_t>(count * 2);
  a.cols = 9;
  a.stride = 9;
  a.data = system.data();
  SvdResult svd;
  ComputeSvd(svd, a);
  const std::vector<std::uint32_t> ranking = RankSingularValues(svd.W);
  if (ranking.empty() || ranking.back() >= svd.V.cols || svd.V.rows < 9) {
    throw std::invalid_argument("Too big column index");
  }
  const std::uint32_t column = ranking.back();
  float h[9];
  for (int i = 0; i < 9; ++i) h[i] = svd.V.data[static_cast<std::size_t>(i) * svd.V.stride + column];
  if (std::abs(h[8]) < kDivisionThreshold) throw std::runtime_error("Division by zero");
  ProjectiveTransformF solution;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) solution[i][j] = h[i * 3 + j] / h[8];
  }
  const ProjectiveTransformF t2_inverse = InverseOfNormalisation(t2);
  const ProjectiveTransformF result =
      ComposeProjectiveTransforms(ComposeProjectiveTransforms(t2_inverse, solution), t1);
  if (std::abs(result[2][2]) < kDivisionThreshold) throw std::runtime_error("Division by zero");
  return Scaled(result, result[2][2]);
}

ProjectiveTransformF::ProjectiveTransformF(const std::vector<qz::pnt2<float>>& from,
                                           const std::vector<qz::pnt2<float>>& to) {
  if (from.size() != to.size() || from.size() < 4) return;  // the identity
  if (from.size() == 4) {
    SetQuadToQuad({from[0], from[1], from[2], from[3]}, {to[0], to[1], to[2], to[3]});
    return;
  }
  *this = EstimateHomographyLeastSquares(from, to);
}

}  // namespace qz::geo

// Built with -ffp-contract=off: results follow the written order of every
// product and sum, in the precision of the class.
#include "common/projective_transform.h"

#include <cmath>
#include <iostream>
#include <stdexcept>
#include <type_traits>

#include "common/geometry/quad_corner.h"

namespace qz::geo {

namespace {

// Ten times the machine epsilon of the precision.
template <typename T>
constexpr T kSingularity = T(0);
template <>
constexpr double kSingularity<double> = 2.220446049250313e-15;
template <>
constexpr float kSingularity<float> = 1.1920929e-6f;

template <typename T>
T Cross(T px, T py, T qx, T qy) {
  return px * qy - py * qx;
}

template <typename T>
bool IsDegenerate(const qz::quad2<T>& quad) {
  // Corners b, c, d, a in turn; the first failure decides.
  for (int i = 1; i <= 4; ++i) {
    const qz::pnt2<T>& prev = QuadCorner(quad, i - 1);
    const qz::pnt2<T>& here = QuadCorner(quad, i);
    const qz::pnt2<T>& next = QuadCorner(quad, i + 1);
    const T cross = Cross(here.x - prev.x, here.y - prev.y, next.x - here.x, next.y - here.y);
    const T dx = next.x - prev.x;
    const T dy = next.y - prev.y;
    const T threshold = T(1e-6) * (dx * dx + dy * dy);
    if (threshold > std::abs(cross)) return true;
  }
  return false;
}

template <typename Transform>
Transform Compose(const Transform& a, const Transform& b) {
  using T = std::remove_cvref_t<decltype(a[0][0])>;
  Transform c;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // Starting from 0 turns a sum of -0 terms into +0.
      T sum = 0;
      sum = sum + a[i][0] * b[0][j];
      sum = sum + a[i][1] * b[1][j];
      sum = sum + a[i][2] * b[2][j];
      c[i][j] = sum;
    }
  }
  return c;
}

}  // namespace

namespace internal {

template <typename T>
T Determinant3x3(const T (&m)[3][3]) {
  return m[0][0] * m[1][1] * m[2][2] - m[0][0] * m[1][2] * m[2][1] + m[1][2] * m[0][1] * m[2][0] -
         m[2][2] * m[0][1] * m[1][0] + m[1][0] * m[0][2] * m[2][1] - m[1][1] * m[0][2] * m[2][0];
}

template <typename T>
void AdjugateInverse(const T (&m)[3][3], T det, T (&out)[3][3]) {
  // Divisions, not products with a reciprocal.
  const T inverse[3][3] = {
      {(m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det, (m[2][1] * m[0][2] - m[2][2] * m[0][1]) / det,
       (m[1][2] * m[0][1] - m[1][1] * m[0][2]) / det},
      {(m[1][2] * m[2][0] - m[2][2] * m[1][0]) / det, (m[2][2] * m[0][0] - m[0][2] * m[2][0]) / det,
       (m[1][0] * m[0][2] - m[0][0] * m[1][2]) / det},
      {(m[2][1] * m[1][0] - m[1][1] * m[2][0]) / det, (m[2][0] * m[0][1] - m[0][0] * m[2][1]) / det,
       (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) out[i][j] = inverse[i][j];
  }
}

template <typename T>
ProjectiveTransformBase<T>::ProjectiveTransformBase() : m_{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}} {}

template <typename T>
std::array<T, 3> ProjectiveTransformBase<T>::MapHomogeneous(T x, T y, T w) const {
  return {m_[0][0] * x + m_[0][1] * y + m_[0][2] * w, m_[1][0] * x + m_[1][1] * y + m_[1][2] * w,
          m_[2][0] * x + m_[2][1] * y + m_[2][2] * w};
}

template <typename T>
qz::pnt2<T> ProjectiveTransformBase<T>::MapPoint(const qz::pnt2<T>& p) const {
  const std::array<T, 3> mapped = this->MapHomogeneous(p.x, p.y, T(1));
  T w = mapped[2];
  if (std::abs(w) < T(1e-6)) w = w > 0 ? T(1e-6) : T(-1e-6);
  return {mapped[0] / w, mapped[1] / w};
}

template <typename T>
void ProjectiveTransformBase<T>::Normalize() {
  const T scale = m_[2][2];
  if (std::abs(scale) < kSingularity<T>) throw std::runtime_error("Division by zero");
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (i != 2 || j != 2) m_[i][j] = m_[i][j] / scale;
    }
  }
  m_[2][2] = scale / scale;
}

template <typename T>
T ProjectiveTransformBase<T>::Determinant() const {
  return Determinant3x3(m_);
}

template <typename T>
void ProjectiveTransformBase<T>::Invert() {
  const T det = Determinant();
  // A NaN determinant is no inverse either.
  if (!(std::abs(det) >= kSingularity<T>)) throw std::runtime_error("Matrix is not invertible");
  AdjugateInverse(m_, det, m_);
}

template <typename T>
void ProjectiveTransformBase<T>::FillInverse(ProjectiveTransformBase& out) const {
  const T det = Determinant();
  if (std::abs(det) >= kSingularity<T>) {
    AdjugateInverse(m_, det, out.m_);
  } else {
    for (auto& row : out.m_) row[0] = row[1] = row[2] = T(0);
  }
}

template <typename T>
void ProjectiveTransformBase<T>::SetRectangleToQuad(const qz::quad2<T>& quad, const qz::size2<T>& size,
                                                    const qz::pnt2<T>& offset) {
  if (IsDegenerate(quad)) {
    if constexpr (std::is_same_v<T, double>) std::cout << quad.a.x << ' ' << quad.a.y << std::endl;
    throw std::runtime_error("3 points lie on one line");
  }
  const T x0 = quad.a.x, y0 = quad.a.y, x1 = quad.b.x, y1 = quad.b.y;
  const T x2 = quad.c.x, y2 = quad.c.y, x3 = quad.d.x, y3 = quad.d.y;

  // Unit square onto the quadrangle.
  const T r = (y2 - y3) * (x2 - x1) - (x2 - x3) * (y2 - y1);
  const T g = ((x2 - x0) * (y2 - y3) - (y2 - y0) * (x2 - x3)) / r - 1;
  const T h = ((x2 - x1) * (y2 - y0) - (y2 - y1) * (x2 - x0)) / r - 1;
  const T s00 = (g + 1) * x1 - x0, s01 = (h + 1) * x3 - x0;
  const T s10 = (g + 1) * y1 - y0, s11 = (h + 1) * y3 - y0;

  // Then the rectangle onto the unit square, with the reciprocals formed
  // first. A zero extent is not refused: its entries become infinite.
  const T u = 1 / size.width;
  const T v = 1 / size.height;
  const T a = offset.x * u;
  const T b = offset.y * v;
  m_[0][0] = u * s00;
  m_[0][1] = v * s01;
  m_[0][2] = x0 - (a * s00 + b * s01);
  m_[1][0] = u * s10;
  m_[1][1] = v * s11;
  m_[1][2] = y0 - (a * s10 + b * s11);
  m_[2][0] = u * g;
  m_[2][1] = v * h;
  m_[2][2] = 1 - (a * g + b * h);
}

template <typename T>
void ProjectiveTransformBase<T>::SetQuadToQuad(const qz::quad2<T>& from, const qz::quad2<T>& to) {
  ProjectiveTransformBase<T> from_unit;
  from_unit.SetRectangleToQuad(from, {1, 1}, {0, 0});
  ProjectiveTransformBase<T> to_unit;
  to_unit.SetRectangleToQuad(to, {1, 1}, {0, 0});
  from_unit.Invert();
  T product[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      T sum = 0;
      sum = sum + to_unit.m_[i][0] * from_unit.m_[0][j];
      sum = sum + to_unit.m_[i][1] * from_unit.m_[1][j];
      sum = sum + to_unit.m_[i][2] * from_unit.m_[2][j];
      product[i][j] = sum;
    }
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m_[i][j] = product[i][j];
  }
}

template float Determinant3x3(const float (&)[3][3]);
template double Determinant3x3(const double (&)[3][3]);
template void AdjugateInverse(const float (&)[3][3], float, float (&)[3][3]);
template void AdjugateInverse(const double (&)[3][3], double, double (&)[3][3]);
template class ProjectiveTransformBase<double>;
template class ProjectiveTransformBase<float>;

}  // namespace internal

ProjectiveTransformD::ProjectiveTransformD(const qz::quad2<double>& quad, const qz::size2<double>& size,
                                           const qz::pnt2<double>& offset) {
  SetRectangleToQuad(quad, size, offset);
}

ProjectiveTransformD::ProjectiveTransformD(const qz::quad2<double>& from, const qz::quad2<double>& to) {
  SetQuadToQuad(from, to);
}

ProjectiveTransformD ProjectiveTransformD::GetInverse() const {
  ProjectiveTransformD inverse;
  FillInverse(inverse);
  return inverse;
}

bool ProjectiveTransformD::IsInvertible() const { return std::abs(Determinant()) >= kSingularity<double>; }

ProjectiveTransformF::ProjectiveTransformF(const qz::quad2<float>& quad, const qz::size2<float>& size,
                                           const qz::pnt2<float>& offset) {
  SetRectangleToQuad(quad, size, offset);
}

ProjectiveTransformF::ProjectiveTransformF(const qz::quad2<float>& from, const qz::quad2<float>& to) {
  SetQuadToQuad(from, to);
}

ProjectiveTransformF ProjectiveTransformF::GetInverse() const {
  ProjectiveTransformF inverse;
  FillInverse(inverse);
  return inverse;
}

ProjectiveTransformD ComposeProjectiveTransforms(const ProjectiveTransformD& a, const ProjectiveTransformD& b) {
  return Compose(a, b);
}
ProjectiveTransformF ComposeProjectiveTransforms(const ProjectiveTransformF& a, const ProjectiveTransformF& b) {
  return Compose(a, b);
}

bool IsNondegenerateQuad(const qz::quad2<double>& quad) { return !IsDegenerate(quad); }
bool IsNondegenerateQuad(const qz::quad2<float>& quad) { return !IsDegenerate(quad); }
bool IsDegenerateQuad(const qz::quad2<double>& quad) { return IsDegenerate(quad); }
bool IsDegenerateQuad(const qz::quad2<float>& quad) { return IsDegenerate(quad); }
bool IsNondegenerateQuadPair(const qz::quad2<double>& first, const qz::quad2<double>& second) {
  return !IsDegenerate(first) && !IsDegenerate(second);
}
bool IsNondegenerateQuadPair(const qz::quad2<float>& first, const qz::quad2<float>& second) {
  return !IsDegenerate(first) && !IsDegenerate(second);
}

}  // namespace qz::geo

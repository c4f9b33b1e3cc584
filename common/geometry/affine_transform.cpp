// Built with -ffp-contract=off, single precision in the written order.
#include "common/affine_transform.h"

#include <cmath>
#include <stdexcept>

namespace qz::geo {

AffineTransformF::AffineTransformF() : a_{{1, 0, 0}, {0, 1, 0}} {}

AffineTransformF::AffineTransformF(const std::vector<qz::pnt2<float>>& from, const std::vector<qz::pnt2<float>>& to)
    : AffineTransformF() {
  if (from.size() != 3 || to.size() != 3) return;
  const float x0 = from[0].x, y0 = from[0].y, x1 = from[1].x, y1 = from[1].y, x2 = from[2].x, y2 = from[2].y;
  const float tx0 = to[0].x, ty0 = to[0].y, tx1 = to[1].x, ty1 = to[1].y, tx2 = to[2].x, ty2 = to[2].y;
  const float dx1 = x0 - x1, dy1 = y0 - y1, dx2 = x0 - x2, dy2 = y0 - y2;
  const float big_dx1 = tx0 - tx1, big_dy1 = ty0 - ty1, big_dx2 = tx0 - tx2, big_dy2 = ty0 - ty2;
  const float det = dx2 * dy1 - dy2 * dx1;
  if (std::abs(det) < 1e-8f) throw std::runtime_error("Cramer's rule is violated");
  const float a01 = (big_dx1 * dx2 - big_dx2 * dx1) / det;
  const float a11 = (big_dy1 * dx2 - big_dy2 * dx1) / det;
  float a00, a10;
  if (x0 != x1) {  // a NaN counts as different
    a00 = (big_dx1 - a01 * dy1) / dx1;
    a10 = (big_dy1 - a11 * dy1) / dx1;
  } else {
    a00 = (big_dx2 - a01 * dy2) / dx2;
    a10 = (big_dy2 - a11 * dy2) / dx2;
  }
  a_[0][0] = a00;
  a_[0][1] = a01;
  a_[0][2] = (tx0 - a00 * x0) - a01 * y0;
  a_[1][0] = a10;
  a_[1][1] = a11;
  a_[1][2] = (ty0 - a10 * x0) - a11 * y0;
}

qz::pnt2<float> AffineTransformF::MapPoint(const qz::pnt2<float>& p) const {
  return {(a_[0][0] * p.x + a_[0][1] * p.y) + a_[0][2], (a_[1][0] * p.x + a_[1][1] * p.y) + a_[1][2]};
}

std::array<float, 3> AffineTransformF::MapHomogeneous(float x, float y, float w) const {
  const qz::pnt2<float> p = MapPoint({x / w, y / w});
  return {p.x, p.y, 1.0f};
}

void AffineTransformF::Invert() {
  const float det = a_[1][1] * a_[0][0] - a_[1][0] * a_[0][1];
  if (std::abs(det) < 1e-9f) throw std::runtime_error("Determinant equals 0");
  const float r00 = a_[1][1] / det;
  const float r01 = (-a_[0][1]) / det;
  const float r10 = (-a_[1][0]) / det;
  const float r11 = a_[0][0] / det;
  const float r02 = (-r00) * a_[0][2] - r01 * a_[1][2];
  const float r12 = (-r10) * a_[0][2] - r11 * a_[1][2];
  a_[0][0] = r00;
  a_[0][1] = r01;
  a_[0][2] = r02;
  a_[1][0] = r10;
  a_[1][1] = r11;
  a_[1][2] = r12;
}

ShiftTransformF::ShiftTransformF(const qz::pnt2<float>& from, const qz::pnt2<float>& to)
    : dx(to.x - from.x), dy(to.y - from.y) {}

qz::pnt2<float> ShiftTransformF::MapPoint(const qz::pnt2<float>& p) const { return {p.x + dx, p.y + dy}; }

std::array<float, 3> ShiftTransformF::MapHomogeneous(float x, float y, float w) const {
  const qz::pnt2<float> p = MapPoint({x / w, y / w});
  return {p.x, p.y, 1.0f};
}

void ShiftTransformF::Invert() {
  dx = -dx;
  dy = -dy;
}

}  // namespace qz::geo

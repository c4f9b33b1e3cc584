#pragma once
// The cheaper plane transforms behind the PlaneTransformF/D interfaces: a 2x3
// affine map fitted to three point pairs, a pure translation, and a rotation
// by an angle about a centre. Their MapHomogeneous maps (x/w, y/w) through
// MapPoint and returns (X, Y, 1); w = 0 is not guarded.

#include <array>
#include <vector>

#include "common/plane_transform.h"
#include "piximg/pix_img.h"

namespace qz::geo {

// (x, y) -> (a00 x + a01 y + a02, a10 x + a11 y + a12).
class AffineTransformF : public PlaneTransformF {
 public:
  // The identity.
  AffineTransformF();
  // The map taking from[k] to to[k], k = 0, 1, 2. Lists that do not hold
  // exactly three points each give the identity; three nearly collinear
  // source points throw std::runtime_error "Cramer's rule is violated".
  AffineTransformF(const std::vector<qz::pnt2<float>>& from, const std::vector<qz::pnt2<float>>& to);

  qz::pnt2<float> MapPoint(const qz::pnt2<float>& p) const override;
  std::array<float, 3> MapHomogeneous(float x, float y, float w) const override;
  // The inverse map; |det| below 1e-9 throws std::runtime_error "Determinant
  // equals 0" and leaves the transform unchanged.
  virtual void Invert();

  float* operator[](std::size_t row) { return a_[row]; }
  const float* operator[](std::size_t row) const { return a_[row]; }

 private:
  float a_[2][3];
};

// (x, y) -> (x + dx, y + dy).
class ShiftTransformF : public PlaneTransformF {
 public:
  ShiftTransformF(const qz::pnt2<float>& from, const qz::pnt2<float>& to);

  qz::pnt2<float> MapPoint(const qz::pnt2<float>& p) const override;
  std::array<float, 3> MapHomogeneous(float x, float y, float w) const override;
  // Negates the shift.
  virtual void Invert();

  float dx;
  float dy;
};

}  // namespace qz::geo

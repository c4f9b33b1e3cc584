#pragma once
// Abstract plane transforms, one interface per precision, and the helpers
// that carry whole quadrangles, rectangles and segments through any of them.
// The helpers call MapPoint through the interface, so they serve every kind of
// transform (projective, affine, shift, rotation).

#include <array>

#include "piximg/pix_img.h"

namespace qz::geo {

class PlaneTransformD {
 public:
  virtual ~PlaneTransformD() = default;
  virtual qz::pnt2<double> MapPoint(const qz::pnt2<double>& p) const = 0;
  // The homogeneous point (x, y, w) mapped without division.
  virtual std::array<double, 3> MapHomogeneous(double x, double y, double w) const = 0;
};

class PlaneTransformF {
 public:
  virtual ~PlaneTransformF() = default;
  virtual qz::pnt2<float> MapPoint(const qz::pnt2<float>& p) const = 0;
  virtual std::array<float, 3> MapHomogeneous(float x, float y, float w) const = 0;
};

// Each corner through the transform's MapPoint.
qz::quad2<double> TransformQuadrangle(const PlaneTransformD& transform, const qz::quad2<double>& quad);
qz::quad2<float> TransformQuadrangle(const PlaneTransformF& transform, const qz::quad2<float>& quad);

// Corners (x, y), (x + width, y), (x + width, y + height), (x, y + height)
// become a, b, c, d and go through MapPoint.
qz::quad2<double> TransformRectangle(const PlaneTransformD& transform, const qz::rect2<double>& rect);
qz::quad2<float> TransformRectangle(const PlaneTransformF& transform, const qz::rect2<float>& rect);

// Both endpoints through MapPoint.
qz::segm2<double> TransformSegment(const PlaneTransformD& transform, const qz::segm2<double>& segment);

}  // namespace qz::geo

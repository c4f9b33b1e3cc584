#pragma once
// Rotations by an angle (radians) about a centre, and the helpers that turn
// rectangles, quadrangles and segments about their own centre or a given one.
// Sine and cosine come from the engine's deterministic functions. With image
// coordinates (y downwards) a positive angle turns points clockwise on screen.
// MapPoint evaluates the sine and cosine on every call.

#include <array>

#include "common/plane_transform.h"
#include "piximg/pix_img.h"

namespace qz::geo {

class RotationTransformF : public PlaneTransformF {
 public:
  // Centre (0, 0), angle 0.
  RotationTransformF() = default;
  RotationTransformF(const qz::pnt2<float>& centre, float angle) : centre(centre), angle(angle) {}

  // X = (c (x - cx) - s (y - cy)) + cx, Y = (s (x - cx) + c (y - cy)) + cy.
  qz::pnt2<float> MapPoint(const qz::pnt2<float>& p) const override;
  std::array<float, 3> MapHomogeneous(float x, float y, float w) const override;
  // Negates the angle; the centre stays.
  virtual void Invert() { angle = -angle; }

  qz::pnt2<float> centre{0.0f, 0.0f};
  float angle = 0.0f;
};

class RotationTransformD : public PlaneTransformD {
 public:
  RotationTransformD(const qz::pnt2<double>& centre, double angle) : centre(centre), angle(angle) {}

  // X = ((x - cx) c - (y - cy) s) + cx, Y = ((x - cx) s + (y - cy) c) + cy.
  qz::pnt2<double> MapPoint(const qz::pnt2<double>& p) const override;
  // A float point by the double rotation: sine and cosine rounded to float,
  // the offsets from the centre formed in double and rounded, the rotation
  // itself in float, the centre added back in double.
  qz::pnt2<float> MapPoint(const qz::pnt2<float>& p) const;
  std::array<double, 3> MapHomogeneous(double x, double y, double w) const override;
  virtual void Invert() { angle = -angle; }

  qz::pnt2<double> centre;
  double angle;
};

// The corners of rect turned about its centre (x + width/2, y + height/2), in
// the order a, b, c, d of the unturned rectangle.
qz::quad2<double> RotateRectangle(const qz::rect2<double>& rect, double angle);
// quad turned about the mean of its corners.
qz::quad2<double> RotateQuadrangle(const qz::quad2<double>& quad, double angle);
qz::quad2<double> RotateQuadrangleAbout(const qz::quad2<double>& quad, const qz::pnt2<double>& centre, double angle);
// segment turned about its midpoint.
qz::segm2<double> RotateSegment(const qz::segm2<double>& segment, double angle);

}  // namespace qz::geo

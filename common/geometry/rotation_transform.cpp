// Built with -ffp-contract=off: every product and sum rounded in the order
// written, in the precision stated.
#include "common/rotation_transform.h"

#include "piximg/det_math.h"

namespace qz::geo {

qz::pnt2<float> RotationTransformF::MapPoint(const qz::pnt2<float>& p) const {
  const float s = det_sinf(angle);
  const float c = det_cosf(angle);
  const float dx = p.x - centre.x;
  const float dy = p.y - centre.y;
  return {(c * dx - s * dy) + centre.x, (s * dx + c * dy) + centre.y};
}

std::array<float, 3> RotationTransformF::MapHomogeneous(float x, float y, float w) const {
  const qz::pnt2<float> p = MapPoint({x / w, y / w});
  return {p.x, p.y, 1.0f};
}

qz::pnt2<double> RotationTransformD::MapPoint(const qz::pnt2<double>& p) const {
  const double s = det_sin(angle);
  const double c = det_cos(angle);
  const double dx = p.x - centre.x;
  const double dy = p.y - centre.y;
  return {(dx * c - dy * s) + centre.x, (dx * s + dy * c) + centre.y};
}

qz::pnt2<float> RotationTransformD::MapPoint(const qz::pnt2<float>& p) const {
  const float s = static_cast<float>(det_sin(angle));
  const float c = static_cast<float>(det_cos(angle));
  const float dx = static_cast<float>(static_cast<double>(p.x) - centre.x);
  const float dy = static_cast<float>(static_cast<double>(p.y) - centre.y);
  const float x = c * dx - s * dy;
  const float y = s * dx + c * dy;
  return {static_cast<float>(static_cast<double>(x) + centre.x), static_cast<float>(static_cast<double>(y) + centre.y)};
}

std::array<double, 3> RotationTransformD::MapHomogeneous(double x, double y, double w) const {
  const qz::pnt2<double> p = MapPoint(qz::pnt2<double>{x / w, y / w});
  return {p.x, p.y, 1.0};
}

qz::quad2<double> RotateRectangle(const qz::rect2<double>& rect, double angle) {
  const RotationTransformD rotation({rect.width * 0.5 + rect.x, rect.height * 0.5 + rect.y}, angle);
  return TransformRectangle(rotation, rect);
}

qz::quad2<double> RotateQuadrangle(const qz::quad2<double>& quad, double angle) {
  const qz::pnt2<double> centre{(((quad.a.x + quad.b.x) + quad.c.x) + quad.d.x) * 0.25,
                                (((quad.a.y + quad.b.y) + quad.c.y) + quad.d.y) * 0.25};
  return RotateQuadrangleAbout(quad, centre, angle);
}

qz::quad2<double> RotateQuadrangleAbout(const qz::quad2<double>& quad, const qz::pnt2<double>& centre, double angle) {
  return TransformQuadrangle(RotationTransformD(centre, angle), quad);
}

qz::segm2<double> RotateSegment(const qz::segm2<double>& segment, double angle) {
  const qz::pnt2<double> centre{(segment.a.x + segment.b.x) * 0.5, (segment.a.y + segment.b.y) * 0.5};
  return TransformSegment(RotationTransformD(centre, angle), segment);
}

}  // namespace qz::geo

#include "common/plane_transform.h"

namespace qz::geo {

namespace {

template <typename T, typename Transform>
qz::quad2<T> MapQuad(const Transform& transform, const qz::quad2<T>& quad) {
  return {transform.MapPoint(quad.a), transform.MapPoint(quad.b), transform.MapPoint(quad.c),
          transform.MapPoint(quad.d)};
}

template <typename T, typename Transform>
qz::quad2<T> MapRect(const Transform& transform, const qz::rect2<T>& rect) {
  const T right = rect.x + rect.width;
  const T bottom = rect.y + rect.height;
  return MapQuad(transform, qz::quad2<T>{{rect.x, rect.y}, {right, rect.y}, {right, bottom}, {rect.x, bottom}});
}

}  // namespace

qz::quad2<double> TransformQuadrangle(const PlaneTransformD& transform, const qz::quad2<double>& quad) {
  return MapQuad(transform, quad);
}
qz::quad2<float> TransformQuadrangle(const PlaneTransformF& transform, const qz::quad2<float>& quad) {
  return MapQuad(transform, quad);
}

qz::quad2<double> TransformRectangle(const PlaneTransformD& transform, const qz::rect2<double>& rect) {
  return MapRect(transform, rect);
}
qz::quad2<float> TransformRectangle(const PlaneTransformF& transform, const qz::rect2<float>& rect) {
  return MapRect(transform, rect);
}

qz::segm2<double> TransformSegment(const PlaneTransformD& transform, const qz::segm2<double>& segment) {
  return {transform.MapPoint(segment.a), transform.MapPoint(segment.b)};
}

}  // namespace qz::geo

#include "nn/tensor/box_helpers.h"

#include <algorithm>
#include <cmath>

namespace nnalgebra {

using qz::common::Point;
using qz::common::Quadrangle;
using qz::common::Rectangle;
using qz::common::Size;

Quadrangle ExpandQuadrangle(const Quadrangle& q, float f) {
  const double fd = f;
  const double dx = (q[1].x - q[0].x) * fd;
  const double dy = (q[2].y - q[1].y) * fd;
  return Quadrangle(Point(q[0].x - dx, q[0].y - dy), Point(q[1].x + dx, q[1].y - dy),
                    Point(q[2].x + dx, q[2].y + dy), Point(q[3].x - dx, q[3].y + dy));
}

Rectangle ClipRectToSize(const Rectangle& r, const Size& s) {
  // 64-bit sums: x + width may pass the 32-bit range.
  const std::int64_t x0 = std::max<std::int64_t>(r.x, 0);
  const std::int64_t y0 = std::max<std::int64_t>(r.y, 0);
  const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{r.x} + r.width, s.width);
  const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{r.y} + r.height, s.height);
  const auto clamp32 = [](std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
  };
  return Rectangle(clamp32(x0), clamp32(y0), clamp32(x1 - x0), clamp32(y1 - y0));
}

namespace {

struct Box {
  float xmin, xmax, ymin, ymax;
};

Box BoundsOf(const Quadrangle& q) {
  double xmin = q[0].x, xmax = q[0].x, ymin = q[0].y, ymax = q[0].y;
  for (int i = 1; i < 4; ++i) {
    xmin = std::min(xmin, q[i].x);
    xmax = std::max(xmax, q[i].x);
    ymin = std::min(ymin, q[i].y);
    ymax = std::max(ymax, q[i].y);
  }
  return {static_cast<float>(xmin), static_cast<float>(xmax), static_cast<float>(ymin),
          static_cast<float>(ymax)};
}

}  // namespace

float ComputeQuadsBoundingBoxIoU(const Quadrangle& a, const Quadrangle& b) {
  const Box p = BoundsOf(a);
  const Box q = BoundsOf(b);
  const float iw = std::max(0.0f, std::min(p.xmax, q.xmax) - std::max(p.xmin, q.xmin));
  const float ih = std::max(0.0f, std::min(p.ymax, q.ymax) - std::max(p.ymin, q.ymin));
  const float inter = ih * iw;
  const float areaA = (p.xmax - p.xmin) * (p.ymax - p.ymin);
  const float areaB = (q.xmax - q.xmin) * (q.ymax - q.ymin);
  const float uni = (areaA + areaB) - inter;
  if (std::fabs(uni) < 1e-9f) return 0.0f;
  return inter / uni;
}

}  // namespace nnalgebra

#include <algorithm>
#include <cstdint>

#include "recognizer/image_integrator/photo_integrator.h"

namespace qz::image_integrator {

namespace {

// v + 0.5 truncated toward zero.
std::int32_t Round(double v) { return static_cast<std::int32_t>(v + 0.5); }

MinRect Intersect(const MinRect& r, const MinRect& b) {
  const std::int64_t x0 = std::max<std::int64_t>(r.x, b.x);
  const std::int64_t y0 = std::max<std::int64_t>(r.y, b.y);
  const std::int64_t x1 = std::min<std::int64_t>(static_cast<std::int64_t>(r.x) + r.width,
                                                 static_cast<std::int64_t>(b.x) + b.width);
  const std::int64_t y1 = std::min<std::int64_t>(static_cast<std::int64_t>(r.y) + r.height,
                                                 static_cast<std::int64_t>(b.y) + b.height);
  if (x0 >= x1 || y0 >= y1) return MinRect{0, 0, 0, 0};
  return MinRect{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0), static_cast<std::int32_t>(x1 - x0),
                 static_cast<std::int32_t>(y1 - y0)};
}

}  // namespace

PhotoZones ComputePhotoZones(const MinRect& face, const MinRect& bounds) {
  const double fx = face.x, fy = face.y, fw = face.width, fh = face.height;
  PhotoZones z;
  const std::int32_t w = static_cast<std::int32_t>(1.25 * fw);
  const std::int32_t h = static_cast<std::int32_t>(1.4 * fw);
  z.rc_face = MinRect{Round(fx + 0.5 * fw - 0.5 * w), Round(fy - 0.25 * h), w, h};
  z.rc_photo = MinRect{Round(fx - 0.4 * fw), Round(fy - 0.72 * fw), Round(1.8 * fw), Round(fh + 0.8 * fw)};
  const MinRect& f = z.rc_face;
  const MinRect& p = z.rc_photo;
  z.face = Intersect(f, bounds);
  z.ground_left = Intersect(MinRect{p.x, p.y, p.width / 2, p.height}, bounds);
  z.ground_right = Intersect(MinRect{p.x + p.width / 2, p.y, p.width / 2, p.height}, bounds);
  z.face_left = Intersect(MinRect{f.x, f.y, f.width / 2, f.height}, bounds);
  z.face_right = Intersect(MinRect{f.x + f.width / 2, f.y, f.width / 2, f.height}, bounds);
  z.rc_v_cla = Intersect(MinRect{Round(f.x + 0.5 * (f.width - f.width / 2)), f.y, f.width / 2, f.height}, bounds);
  return z;
}

}  // namespace qz::image_integrator

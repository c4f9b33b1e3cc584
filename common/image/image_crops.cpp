// Crops of the image class: a quadrangle rectified to an upright rectangle by
// a projective warp, an axis-aligned rectangle the same way, and a shallow
// view of a rectangle that shares the source pixels.

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "common/exceptions.h"
#include "common/image/image_guarded_call.h"
#include "common/image/image_impl_support.h"
#include "common/image_impl.h"
#include "common/projective_transform.h"
#include "piximg/copy.h"
#include "piximg/record.h"
#include "piximg/warp.h"

namespace qz::common {

namespace {

double SideLength(const Point& a, const Point& b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

int RoundHalfAway(double v) {
  if (!(v == v) || std::isinf(v)) return 0;
  const double r = v > 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5);
  if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<int>(r);
}

qz::quad2<float> ToQuadF(const Quadrangle& quad) {
  return {{static_cast<float>(quad[0].x), static_cast<float>(quad[0].y)},
          {static_cast<float>(quad[1].x), static_cast<float>(quad[1].y)},
          {static_cast<float>(quad[2].x), static_cast<float>(quad[2].y)},
          {static_cast<float>(quad[3].x), static_cast<float>(quad[3].y)}};
}

Quadrangle RectangleQuad(const Rectangle& rect) {
  const double x0 = rect.x, y0 = rect.y;
  const double x1 = x0 + rect.width, y1 = y0 + rect.height;
  return Quadrangle(Point(x0, y0), Point(x1, y0), Point(x1, y1), Point(x0, y1));
}

// The warps take the matrix as a pointer to its first row of three.
const real32_t (*WarpCoefficients(const qz::geo::ProjectiveTransformF& transform))[3] {
  return reinterpret_cast<const real32_t(*)[3]>(transform[0]);
}

}  // namespace

Size ComputeQuadSize(const Quadrangle& quad) {
  const double width = (SideLength(quad[0], quad[1]) + SideLength(quad[2], quad[3])) / 2;
  const double height = (SideLength(quad[1], quad[2]) + SideLength(quad[3], quad[0])) / 2;
  return Size(RoundHalfAway(width), RoundHalfAway(height));
}

void ImageImpl::Crop(const Quadrangle& quad) { Crop(quad, ComputeQuadSize(quad)); }

Image* ImageImpl::CloneCropped(const Quadrangle& quad) {
  return CloneCropped(quad, ComputeQuadSize(quad));
}

void ImageImpl::Crop(const Quadrangle& quad, const Size& size) {
  if (size.width < 1 || size.height < 1) throw InvalidArgumentException("Image::Crop: invalid size");
  const Size cr_size = size;
  piximg::ImageGuard cropped_guard;
  PixImg& cropped_piximg = cropped_guard.get();
  PIXIMG_CALL(piximg::CloneResizedPrototype(
      cropped_piximg, piximg_, cr_size.width, cr_size.height));
  const qz::quad2<float> quad_f = ToQuadF(quad);
  if (!qz::geo::IsNondegenerateQuad(quad_f)) {
    throw InternalException(
        "Image::Crop: cannot compute projective transform given the quad and destination size");
  }
  const qz::geo::ProjectiveTransformF transform(
      quad_f, {static_cast<float>(cr_size.width), static_cast<float>(cr_size.height)}, {0.0f, 0.0f});
  const real32_t (*coeffs)[3] = WarpCoefficients(transform);
  // The warp leaves destination pixels without a source unwritten; they are
  // made white first, as the cloning crop's border, so no stale heap bytes
  // travel on.
  const std::vector<std::uint8_t> white = image_support::SolidPixel(piximg_.channels, 255);
  PIXIMG_CALL(piximg::Fill<uint8_t>(cropped_piximg, white.data()));
  PIXIMG_CALL(piximg::TransformProjective<uint8_t, BO_VOID, QO_SUBPIXEL, PC_PRECISE>(
      cropped_piximg, piximg_, coeffs));
  std::swap(cropped_piximg, piximg_);
  for (auto& [name, layer] : layers_) layer->Crop(quad, size);
}

Image* ImageImpl::CloneCropped(const Quadrangle& quad, const Size& size) const {
  if (size.width < 1 || size.height < 1)
    throw InvalidArgumentException("Image::CloneCropped: invalid size");
  const Size cr_size = size;
  std::unique_ptr<ImageImpl> ret(new ImageImpl());
  PIXIMG_CALL(piximg::CloneResizedPrototype(
      ret->piximg_, piximg_, cr_size.width, cr_size.height));
  const qz::quad2<float> quad_f = ToQuadF(quad);
  if (!qz::geo::IsNondegenerateQuad(quad_f)) {
    throw InternalException(
        "Image::CloneCropped: cannot compute projective transform given the quad and destination "
        "size");
  }
  const qz::geo::ProjectiveTransformF transform(
      quad_f, {static_cast<float>(cr_size.width), static_cast<float>(cr_size.height)}, {0.0f, 0.0f});
  const real32_t (*coeffs)[3] = WarpCoefficients(transform);
  const std::vector<std::uint8_t> white = image_support::SolidPixel(piximg_.channels, 255);
  const std::uint8_t* bg_pixel = white.data();
  PIXIMG_CALL(piximg::TransformProjective<uint8_t, BO_CONSTANT, QO_SUBPIXEL, PC_PRECISE>(
      ret->piximg_, piximg_, coeffs, bg_pixel));
  for (const auto& [name, layer] : layers_)
    image_support::AttachLayer(*ret, name, layer->CloneCropped(quad, size));
  return ret.release();
}

void ImageImpl::Crop(const Rectangle& rect) {
  if (rect.width < 1 || rect.height < 1)
    throw InvalidArgumentException("Image::Crop: input rect must have nonempty area");
  Crop(RectangleQuad(rect));
}

Image* ImageImpl::CloneCropped(const Rectangle& rect) {
  if (rect.width < 1 || rect.height < 1)
    throw InvalidArgumentException("Image::CloneCropped: input rect must have nonempty area");
  return CloneCropped(RectangleQuad(rect));
}

Image* ImageImpl::CloneCroppedShallow(const Rectangle& rect) const {
  if (rect.width <= 0 || rect.height <= 0)
    throw InvalidArgumentException("Image::CloneCroppedShallow: input rect must have nonempty area");
  const std::int64_t right = static_cast<std::int64_t>(rect.x) + rect.width;
  const std::int64_t bottom = static_cast<std::int64_t>(rect.y) + rect.height;
  if (rect.x < 0 || rect.x >= piximg_.width || rect.y < 0 || rect.y >= piximg_.height ||
      right > piximg_.width || bottom > piximg_.height) {
    throw InvalidArgumentException(
        "Image::CloneCroppedShallow: input rect must lay fully within the image");
  }
  std::unique_ptr<ImageImpl> ret(new ImageImpl());
  PIXIMG_CALL(piximg::GetRegion(
      ret->piximg_, piximg_, rect.x, rect.y, rect.width, rect.height));
  for (const auto& [name, layer] : layers_)
    image_support::AttachLayer(*ret, name, layer->CloneCroppedShallow(rect));
  return ret.release();
}

}  // namespace qz::common

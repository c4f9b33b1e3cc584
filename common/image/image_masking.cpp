// Masking (pixelation) and filling of the image class. Both grow the shape by
// a margin, keep to the image, change the image's own pixels through a view of
// its buffer, then repeat the call on every layer. A quadrangle is rectified
// to an upright rectangle, worked on there and warped back together with a
// mask, so that only the pixels inside the quadrangle change.

#include "common/image_masking.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "common/exceptions.h"
#include "common/image/image_guarded_call.h"
#include "common/image/image_impl_support.h"
#include "common/image_impl.h"
#include "common/plane_transform.h"
#include "common/projective_transform.h"
#include "piximg/copy.h"
#include "piximg/guarded_call.h"
#include "piximg/merge_image.h"
#include "piximg/record.h"
#include "piximg/scale.h"
#include "piximg/warp.h"

namespace qz::common {

namespace {

using image_support::SolidPixel;

constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();

std::int32_t ClampToInt32(std::int64_t v) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), kInt32Max));
}

// rect grown by e on every side, in 64 bits.
struct WideRect {
  std::int64_t x, y, width, height;
};

WideRect Expand(const Rectangle& rect, int e) {
  return {static_cast<std::int64_t>(rect.x) - e, static_cast<std::int64_t>(rect.y) - e,
          static_cast<std::int64_t>(rect.width) + 2 * static_cast<std::int64_t>(e),
          static_cast<std::int64_t>(rect.height) + 2 * static_cast<std::int64_t>(e)};
}

Rectangle FitWideRect(const WideRect& r, std::int64_t image_width, std::int64_t image_height) {
  const std::int64_t x0 = std::clamp<std::int64_t>(r.x, 0, image_width);
  const std::int64_t y0 = std::clamp<std::int64_t>(r.y, 0, image_height);
  const std::int64_t x1 = std::clamp<std::int64_t>(r.x + std::max<std::int64_t>(r.width, 0), 0, image_width);
  const std::int64_t y1 = std::clamp<std::int64_t>(r.y + std::max<std::int64_t>(r.height, 0), 0, image_height);
  return Rectangle(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(std::max<std::int64_t>(x1 - x0, 0)),
                   static_cast<int>(std::max<std::int64_t>(y1 - y0, 0)));
}

qz::quad2<double> ToQuadD(const Quadrangle& q) {
  return {{q[0].x, q[0].y}, {q[1].x, q[1].y}, {q[2].x, q[2].y}, {q[3].x, q[3].y}};
}

qz::quad2<float> ToQuadF(const Quadrangle& q) {
  return {{static_cast<float>(q[0].x), static_cast<float>(q[0].y)},
          {static_cast<float>(q[1].x), static_cast<float>(q[1].y)},
          {static_cast<float>(q[2].x), static_cast<float>(q[2].y)},
          {static_cast<float>(q[3].x), static_cast<float>(q[3].y)}};
}

Quadrangle FromQuadD(const qz::quad2<double>& q) {
  return Quadrangle(Point(q.a.x, q.a.y), Point(q.b.x, q.b.y), Point(q.c.x, q.c.y), Point(q.d.x, q.d.y));
}

double SquaredDistance(const Point& a, const Point& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  return dx * dx + dy * dy;
}

const real32_t (*WarpCoefficients(const qz::geo::ProjectiveTransformF& transform))[3] {
  return reinterpret_cast<const real32_t(*)[3]>(transform[0]);
}

bool DensityInRange(double d) { return d >= 0.0 && d <= 1.0; }  // false for NaN

// The colour of Fill: the first `channels` of the four values. Images of more
// than four channels have no colour to take and are refused.
std::vector<std::uint8_t> FillColor(int channels, int c0, int c1, int c2, int c3) {
  if (channels > 4)
    throw NotSupportedException("Image::Fill: images of more than 4 channels are not supported");
  const int values[4] = {c0, c1, c2, c3};
  std::vector<std::uint8_t> color(static_cast<std::size_t>(std::max(channels, 1)));
  for (std::size_t i = 0; i < color.size(); ++i) color[i] = static_cast<std::uint8_t>(values[i]);
  return color;
}

void CheckFillArguments(int c0, int c1, int c2, int c3, int pixel_expand) {
  if (pixel_expand < 0) throw InvalidArgumentException("Image::Fill: pixel_expand must be >= 0");
  for (int c : {c0, c1, c2, c3}) {
    if (c < 0 || c > 255)
      throw InvalidArgumentException("Image::Fill: color channel value must be >= 0 and <= 255");
  }
}

void CheckMaskArguments(int pixel_expand, double pixel_density) {
  if (pixel_expand < 0) throw InvalidArgumentException("Image::Mask: pixel_expand must be >= 0");
  if (!DensityInRange(pixel_density))
    throw InvalidArgumentException("Image::Mask: pixel_density must be >= 0 and <=1");
}

// The fitted rectangle, the view of it and the region quadrangle of the
// expanded quad, shared by Mask and Fill of a quadrangle.
struct QuadRegion {
  Quadrangle expanded;
  Rectangle rect;
  Quadrangle region_quad;
};

bool PrepareQuadRegion(const Quadrangle& quad, int pixel_expand, const Image& image, QuadRegion& out) {
  out.expanded = ExpandQuad(quad, pixel_expand);
  out.rect = FitRectToImage(out.expanded.GetBoundingRectangle(), image);
  if (out.rect.width == 0 || out.rect.height == 0) return false;
  Quadrangle shifted;
  for (int i = 0; i < 4; ++i)
    shifted[i] = Point(out.expanded[i].x - out.rect.x, out.expanded[i].y - out.rect.y);
  out.region_quad = ReorderQuadCorners(shifted, out.rect.height < out.rect.width);
  return true;
}

}  // namespace

Rectangle FitRectToImage(const Rectangle& rect, const Image& image) {
  return FitWideRect({rect.x, rect.y, rect.width, rect.height}, image.GetWidth(), image.GetHeight());
}

void MaskFullImage(PixImg& image, MinSize size, double pixel_density) {
  const double d = pixel_density;
  const double w = std::max(size.width, 1), h = std::max(size.height, 1);
  double aspect = w / h;
  if (aspect < 1) aspect = 1 / aspect;
  const int m = std::max(std::min(size.width, size.height), 0);
  const double base = m > 49 ? 5.0 : static_cast<double>(m / 10);
  const double v = base * (1 - d);
  int downscaled_min_side = 2;
  double o = 2.0;
  if (v > 2.0) {
    downscaled_min_side = static_cast<int>(std::trunc(v));
    o = downscaled_min_side;
  }
  const double max_side = std::trunc(aspect * o * (1 - d));
  // The aspect of a huge extent could leave the int range; no image is that
  // large, so the cap only keeps the conversion defined.
  int downscaled_max_side = max_side > 1e6 ? 1000000 : static_cast<int>(max_side);
  if (downscaled_max_side < 2) downscaled_max_side = 2;
  const bool is_landscape = image.width > image.height;
  piximg::ImageGuard downscaled_guard;
  PixImg& downscaled_image = downscaled_guard.get();
  PIXIMG_CALL(piximg::CloneResizedPrototype(
      downscaled_image, image, is_landscape ? downscaled_max_side : downscaled_min_side,
      is_landscape ? downscaled_min_side : downscaled_max_side));
  PIXIMG_CALL(piximg::Scale<uint8_t, QO_PIXEL>(downscaled_image, image));
  PIXIMG_CALL(piximg::Scale<uint8_t, QO_PIXEL>(image, downscaled_image));
}

Quadrangle ExpandQuad(const Quadrangle& quad, int pixel_expand) {
  const Size size = ComputeQuadSize(quad);
  const qz::quad2<double> quad_d = ToQuadD(quad);
  if (!qz::geo::IsNondegenerateQuad(quad_d))
    throw InternalException("ExpandQuad: cannot compute projective transform for quad and pixel_expand");
  if (pixel_expand == 0) return quad;
  // An empty rectified size has no margin transform: its entries would be
  // infinite.
  if (size.width < 1 || size.height < 1)
    throw InternalException("ExpandQuad: cannot compute projective transform for quad and pixel_expand");
  const qz::geo::ProjectiveTransformD transform(
      quad_d, {static_cast<double>(size.width), static_cast<double>(size.height)}, {0.0, 0.0});
  const double e = pixel_expand;
  return FromQuadD(qz::geo::TransformRectangle(
      transform, qz::rect2<double>{-e, -e, size.width + 2 * e, size.height + 2 * e}));
}

Quadrangle ReorderQuadCorners(const Quadrangle& quad, bool landscape) {
  int first = 0;
  double min_y = 1e100;
  for (int i = 0; i < 4; ++i) {
    const bool outgoing_longer =
        SquaredDistance(quad[i], quad[(i + 1) % 4]) > SquaredDistance(quad[i], quad[(i + 3) % 4]);
    if (outgoing_longer == landscape && quad[i].y < min_y) {
      min_y = quad[i].y;
      first = i;
    }
  }
  return Quadrangle(quad[first], quad[(first + 1) % 4], quad[(first + 2) % 4], quad[(first + 3) % 4]);
}

// ---- rectangles ---------------------------------------------------------------------

void ImageImpl::Mask(const Rectangle& caller_rect, int pixel_expand, double pixel_density) {
  CheckMaskArguments(pixel_expand, pixel_density);
  const WideRect expanded = Expand(caller_rect, pixel_expand);
  const Rectangle rect = FitWideRect(expanded, GetWidth(), GetHeight());
  if (rect.width == 0 || rect.height == 0) return;
  PixImg region{};
  PIXIMG_CALL(piximg::GetRegion(
      region, piximg_, rect.x, rect.y, rect.width, rect.height));
  MaskFullImage(region, MinSize{ClampToInt32(expanded.width), ClampToInt32(expanded.height)},
                pixel_density);
  for (auto& [name, layer] : layers_) layer->Mask(caller_rect, pixel_expand, pixel_density);
}

void ImageImpl::Fill(const Rectangle& caller_rect, int c0, int c1, int c2, int c3, int pixel_expand) {
  CheckFillArguments(c0, c1, c2, c3, pixel_expand);
  const std::vector<std::uint8_t> color = FillColor(piximg_.channels, c0, c1, c2, c3);
  const Rectangle rect = FitWideRect(Expand(caller_rect, pixel_expand), GetWidth(), GetHeight());
  if (rect.width == 0 || rect.height == 0) return;
  PixImg region{};
  PIXIMG_CALL(piximg::GetRegion(
      region, piximg_, rect.x, rect.y, rect.width, rect.height));
  const std::uint8_t* pixel_color = color.data();
  PIXIMG_CALL(piximg::Fill<uint8_t>(region, pixel_color));
  for (auto& [name, layer] : layers_) layer->Fill(caller_rect, c0, c1, c2, c3, pixel_expand);
}

// ---- quadrangles ----------------------------------------------------------------------

namespace {

// Paints inside a quadrangle of `image`: `paint` draws on the quadrangle's
// region warped onto an upright rectangle of the region's size; that drawing
// is warped back and replaces the region's pixels inside the quadrangle only.
template <typename Paint>
void PaintQuadRegion(PixImg& image, const QuadRegion& prepared, const char* degenerate_text, Paint&& paint) {
  const Rectangle& rect = prepared.rect;
  PixImg region{};
  PIXIMG_CALL(piximg::GetRegion(region, image, rect.x, rect.y, rect.width, rect.height));

  piximg::ImageGuard painted_guard, white_guard, white_restored_guard, painted_restored_guard, intermediate_guard;
  PixImg& painted_region = painted_guard.get();
  PixImg& white_region = white_guard.get();
  PixImg& white_region_restored = white_restored_guard.get();
  PixImg& painted_region_restored = painted_restored_guard.get();
  PixImg& resulting_region_intermediate = intermediate_guard.get();

  PIXIMG_CALL(piximg::ClonePrototype(painted_region, region));
  const qz::quad2<float> region_quad = ToQuadF(prepared.region_quad);
  if (!qz::geo::IsNondegenerateQuad(region_quad)) {
    throw InternalException(degenerate_text);
  }
  const qz::geo::ProjectiveTransformF transform(
      region_quad, {static_cast<float>(painted_region.width), static_cast<float>(painted_region.height)},
      {0.0f, 0.0f});
  qz::geo::ProjectiveTransformF inverse_transform = transform;
  inverse_transform.Invert();
  const std::vector<std::uint8_t> white = SolidPixel(image.channels, 255);
  const std::vector<std::uint8_t> black = SolidPixel(image.channels, 0);
  const std::uint8_t* bg_pixel_white = white.data();
  const std::uint8_t* bg_pixel_black = black.data();

  paint(painted_region, region, transform, bg_pixel_white);

  PIXIMG_CALL(piximg::ClonePrototype(white_region, region));
  PIXIMG_CALL(piximg::Fill<uint8_t>(white_region, bg_pixel_white));
  PIXIMG_CALL(piximg::ClonePrototype(white_region_restored, region));
  PIXIMG_CALL(piximg::TransformProjective<uint8_t, BO_CONSTANT, QO_PIXEL, PC_PRECISE>(
      white_region_restored, white_region, WarpCoefficients(inverse_transform), bg_pixel_black));
  PIXIMG_CALL(piximg::ClonePrototype(painted_region_restored, region));
  PIXIMG_CALL(piximg::TransformProjective<uint8_t, BO_CONSTANT, QO_PIXEL, PC_PRECISE>(
      painted_region_restored, painted_region, WarpCoefficients(inverse_transform), bg_pixel_black));
  PIXIMG_CALL(piximg::ClonePrototype(resulting_region_intermediate, region));
  CORE_CALL(MergeImage(&resulting_region_intermediate, &painted_region_restored, &white_region_restored, BIOP_MIN));
  CORE_CALL(MergeImage(&region, &region, &white_region_restored, BIOP_DIF));
  CORE_CALL(MergeImage(&region, &region, &resulting_region_intermediate, BIOP_ADD));
}

}  // namespace

void ImageImpl::Mask(const Quadrangle& quad, int pixel_expand, double pixel_density) {
  CheckMaskArguments(pixel_expand, pixel_density);
  QuadRegion prepared;
  if (!PrepareQuadRegion(quad, pixel_expand, *this, prepared)) return;
  PaintQuadRegion(piximg_, prepared,
                  "Image::Mask: cannot compute projective transform for region quad and given masked region size",
                  [&](PixImg& masked_region, PixImg& region, const qz::geo::ProjectiveTransformF& transform,
                      const std::uint8_t* bg_pixel_white) {
                    PIXIMG_CALL(piximg::TransformProjective<uint8_t, BO_CONSTANT, QO_PIXEL, PC_PRECISE>(
                        masked_region, region, WarpCoefficients(transform), bg_pixel_white));
                    const Size quad_size = ComputeQuadSize(prepared.expanded);
                    MaskFullImage(masked_region, MinSize{quad_size.width, quad_size.height}, pixel_density);
                  });
  for (auto& [name, layer] : layers_) layer->Mask(quad, pixel_expand, pixel_density);
}

void ImageImpl::Fill(const Quadrangle& quad, int c0, int c1, int c2, int c3, int pixel_expand) {
  CheckFillArguments(c0, c1, c2, c3, pixel_expand);
  const std::vector<std::uint8_t> color = FillColor(piximg_.channels, c0, c1, c2, c3);
  QuadRegion prepared;
  if (!PrepareQuadRegion(quad, pixel_expand, *this, prepared)) return;
  PaintQuadRegion(piximg_, prepared,
                  "Image::Fill: cannot compute projective transform for region quad and given filled region size",
                  [&](PixImg& filled_region, PixImg&, const qz::geo::ProjectiveTransformF&, const std::uint8_t*) {
                    PIXIMG_CALL(piximg::Fill<uint8_t>(filled_region, color.data()));
                  });
  for (auto& [name, layer] : layers_) layer->Fill(quad, c0, c1, c2, c3, pixel_expand);
}

// ---- clones -------------------------------------------------------------------------------

Image* ImageImpl::CloneMasked(const Rectangle& rect, int pixel_expand, double pixel_density) {
  std::unique_ptr<Image> copy(CloneDeep());
  copy->Mask(rect, pixel_expand, pixel_density);
  return copy.release();
}

Image* ImageImpl::CloneMasked(const Quadrangle& quad, int pixel_expand, double pixel_density) {
  std::unique_ptr<Image> copy(CloneDeep());
  copy->Mask(quad, pixel_expand, pixel_density);
  return copy.release();
}

Image* ImageImpl::CloneFilled(const Rectangle& rect, int c0, int c1, int c2, int c3, int pixel_expand) {
  std::unique_ptr<Image> copy(CloneDeep());
  copy->Fill(rect, c0, c1, c2, c3, pixel_expand);
  return copy.release();
}

Image* ImageImpl::CloneFilled(const Quadrangle& quad, int c0, int c1, int c2, int c3, int pixel_expand) {
  std::unique_ptr<Image> copy(CloneDeep());
  copy->Fill(quad, c0, c1, c2, c3, pixel_expand);
  return copy.release();
}

}  // namespace qz::common

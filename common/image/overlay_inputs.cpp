// How images enter an overlay container, its built-in generators, and the
// projection that makes a child container show a quadrangle of its parent.

#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/image_overlays_container.h"
#include "common/projective_transform.h"
#include "piximg/binarize.h"
#include "piximg/copy.h"
#include "piximg/guarded_call.h"
#include "piximg/interleave.h"
#include "piximg/lin_transform.h"
#include "piximg/record.h"
#include "piximg/reduce_channels.h"
#include "piximg/warp.h"

namespace qz::utils {

namespace {


int Index(OverlayType type) { return static_cast<int>(type); }

void CheckSource(const PixImg& src) {
  if (piximg::AssureImageIsAllocated<CT_INFO>(src) != 0)
    throw std::invalid_argument("Not allocated src image\n");
}

// Grey replicated into three channels. The grey plane joined three times is
// the interleave's direct row pass, many times faster than a channel copy
// that places one sample at a time.
template <typename T>
void GrayToColor(const PixImg& src, PixImg& dst) {
  CheckSource(src);
  const PixImg* const planes[3] = {&src, &src, &src};
  PIXIMG_CALL(piximg::CloneDimensionedPrototype(dst, src, 3, AO_PREALLOCATED));
  PIXIMG_CALL(piximg::Interleave<T>(dst, planes, 3));
}

// The average of the channels.
void ColorToGray(const PixImg& src, PixImg& dst) {
  CheckSource(src);
  PIXIMG_CALL(piximg::CloneDimensionedPrototype(dst, src, 1, AO_PREALLOCATED));
  CORE_CALL(ReduceImageChannels(&dst, &src, COOP_AVE));
}

// 255 - value in every channel.
void Invert(const PixImg& src, PixImg& dst) {
  CheckSource(src);
  PIXIMG_CALL(piximg::ClonePrototype(dst, src));
  CORE_CALL(LinTransformImage(&dst, &src, -1, 255));
}

// value / 255 as 32-bit floats.
void GrayToFloat(const PixImg& src, PixImg& dst) {
  PIXIMG_CALL(piximg::CloneRetypifiedPrototype(dst, src, TYP_REAL32, AO_PREALLOCATED));
  CORE_CALL(LinTransformImage(&dst, &src, 1.0 / 255.0, 0.0));
}

qz::quad2<float> ToQuadF(const MinQuad2d& q) {
  return {{static_cast<float>(q.a.x), static_cast<float>(q.a.y)},
          {static_cast<float>(q.b.x), static_cast<float>(q.b.y)},
          {static_cast<float>(q.c.x), static_cast<float>(q.c.y)},
          {static_cast<float>(q.d.x), static_cast<float>(q.d.y)}};
}

}  // namespace

template <typename T>
void ImageOverlaysContainer::StoreCopy(int idx, const PixImg& img) {
  PIXIMG_CALL(piximg::ClonePrototype(overlays_[idx].image_, img));
  try {
    PIXIMG_CALL(piximg::Copy<T>(overlays_[idx].image_, img));
  } catch (...) {
    piximg::FreeImage(overlays_[idx].image_);
    overlays_[idx].image_ = PixImg{};
    throw;
  }
}

void ImageOverlaysContainer::CheckFirstOverlaySlot(int idx) const {
  if (lead_index_ != kOverlaySlotCount) throw std::invalid_argument("Incorrect addition of overlay\n");
  if (idx >= 2 || idx < 0)
    throw std::invalid_argument("Incorrect addition of overlay that should be calculated by horizontal\n");
}

template <typename T>
int ImageOverlaysContainer::FinishFirstOverlay(int idx, OverlayType type) {
  if (lead_type_ == OverlayType::COUNT) SetLeadOverlayType(type);
  if (width_ == -1) {
    width_ = overlays_[Index(lead_type_)].image_.width;
    height_ = overlays_[Index(lead_type_)].image_.height;
  }
  AddBasicHorizontals<T>();
  AddMask();
  overlays_[idx].is_available_.store(true);
  return 0;
}

template <typename T>
int ImageOverlaysContainer::AddImageOverlay(const PixImg& img, OverlayType type) {
  const int idx = Index(type);
  if (type == OverlayType::UV || type == OverlayType::IR) {
    const PixImg& lead = *GetPtr(lead_type_);
    if (lead.width != img.width || lead.height != img.height)
      throw std::invalid_argument("Incorrect addition of VUD (UV or IR) overlay: the size is invalid\n");
    const OverlayType gray = type == OverlayType::UV ? OverlayType::UV_GRAYSCALE : OverlayType::IR_GRAYSCALE;
    if (img.channels == 3) {
      StoreCopy<T>(idx, img);
      overlays_[idx].is_available_.store(true);
      AddHorizontal(ColorToGray, type, gray, true);
      return 0;
    }
    if (img.channels == 1) {
      StoreCopy<T>(Index(gray), img);
      overlays_[Index(gray)].is_available_.store(true);
      AddHorizontal(GrayToColor<T>, gray, type, true);
      return 0;
    }
    throw std::invalid_argument("Incorrect addition of VUD (UV or IR) overlay: must be 1 or 3 channels\n");
  }
  if (type == OverlayType::VIS_SIDE_LIGHT) {
    const PixImg& lead = *GetPtr(lead_type_);
    if (lead.width != img.width || lead.height != img.height)
      throw std::invalid_argument("Incorrect addition of VUD (RGB SIDE LIGHT) overlay: the size is invalid\n");
    if (img.channels != 3)
      throw std::invalid_argument("Incorrect addition of VUD (RGB SIDE LIGHT) overlay: must be 3 channels\n");
    StoreCopy<T>(idx, img);
    overlays_[idx].is_available_.store(true);
    return 0;
  }
  CheckFirstOverlaySlot(idx);
  // The frame is copied, not viewed: the container and its children are read
  // by many threads for as long as they live, longer than a caller's buffer
  // is sure to.
  StoreCopy<T>(idx, img);
  return FinishFirstOverlay<T>(idx, type);
}

template <typename T>
int ImageOverlaysContainer::AddImageOverlay(const PixImg& img, OverlayType type,
                                            const std::size_t* dst_channels,
                                            const std::size_t* src_channels, std::size_t count) {
  const int idx = Index(type);
  CheckFirstOverlaySlot(idx);
  if (img.channels == 4) {
    CheckSource(img);
    PIXIMG_CALL(piximg::CloneDimensionedPrototype(overlays_[idx].image_, img, 3, AO_PREALLOCATED));
  } else {
    PIXIMG_CALL(piximg::ClonePrototype(overlays_[idx].image_, img, AO_PREALLOCATED));
  }
  // A failed channel copy is an error like any other step: the frame would
  // otherwise be recognised from whatever the copy left behind.
  try {
    PIXIMG_CALL(piximg::CopyChannels<T>(overlays_[idx].image_, img, dst_channels, src_channels, count));
  } catch (...) {
    piximg::FreeImage(overlays_[idx].image_);
    overlays_[idx].image_ = PixImg{};
    throw;
  }
  return FinishFirstOverlay<T>(idx, type);
}

template <typename T>
int ImageOverlaysContainer::AddWorkingOverlay(const PixImg& img, bool) {
  if (piximg::AssureImageIsAllocated<CT_INFO>(img) != 0)
    throw std::invalid_argument("Not allocated src image\n");
  const int idx = Index(OverlayType::WORKING);
  Overlay& slot = overlays_[idx];
  slot.is_available_.store(false);
  std::lock_guard<std::mutex> lock(slot.mutex_);
  // The copy comes first: img may be the current working image or a view of
  // it.
  piximg::ImageGuard temp_guard;
  PixImg& temp = temp_guard.get();
  PIXIMG_CALL(piximg::ClonePrototype(temp, img, AO_PREALLOCATED));
  PIXIMG_CALL(piximg::Copy<T>(temp, img));
  if (piximg::AssureImageIsAllocated<CT_INFO>(slot.image_) == 0) {
    PIXIMG_CALL(piximg::FreeImage(overlays_[idx].image_));
  }
  overlays_[idx].image_ = PixImg{};
  PIXIMG_CALL(piximg::ClonePrototype(overlays_[idx].image_, temp, AO_PREALLOCATED));
  PIXIMG_CALL(piximg::Copy<T>(overlays_[idx].image_, temp));
  lead_type_ = OverlayType::WORKING;
  lead_index_ = idx;
  width_ = slot.image_.width;
  height_ = slot.image_.height;
  slot.is_available_.store(true);
  return 0;
}

void ImageOverlaysContainer::AddMask() {
  const int idx = Index(OverlayType::MASK);
  const std::uint8_t mask_pixel = mask_pixel_;
  PIXIMG_CALL(piximg::SetupPrototype(overlays_[idx].image_, width_, height_, 1, TYP_UINT8));
  PIXIMG_CALL(piximg::Fill<uint8_t>(overlays_[idx].image_, &mask_pixel));
  overlays_[idx].is_available_.store(true);
}

template <typename T>
void ImageOverlaysContainer::AddBasicHorizontals() {
  if (lead_type_ == OverlayType::GRAYSCALE) {
    AddHorizontal(GrayToColor<T>, OverlayType::GRAYSCALE, OverlayType::VIS, true);
  } else if (lead_type_ == OverlayType::VIS) {
    AddHorizontal(ColorToGray, OverlayType::VIS, OverlayType::GRAYSCALE, true);
  } else {
    throw std::invalid_argument("Not implemented first overlay\n");
  }
  AddHorizontal(Invert, OverlayType::VIS, OverlayType::INVERTED, true);
  AddHorizontal(Invert, OverlayType::GRAYSCALE, OverlayType::INVERTED, true);
  AddHorizontalImpl(GrayToFloat, OverlayType::GRAYSCALE, OverlayType::GRAYSCALE_REAL32, true, false);
}

template <QualityOption QO>
void ImageOverlaysContainer::ExtractZoneProjectiveFromQuad(PixImg& dst, const PixImg& src,
                                                           const MinSize& dst_size,
                                                           const MinQuad2d& quad,
                                                           const std::uint8_t* bg_pixel) {
  const qz::geo::ProjectiveTransformF transform(
      ToQuadF(quad), {static_cast<float>(dst_size.width), static_cast<float>(dst_size.height)},
      {0.0f, 0.0f});
  if (dst_size.width > 0 && dst_size.height > 0) {
    const real32_t (*coeffs)[3] = reinterpret_cast<const real32_t(*)[3]>(transform[0]);
    PIXIMG_CALL(piximg::CloneResizedPrototype(dst, src, dst_size.width, dst_size.height, AO_PREALLOCATED));
    // A failed warp leaves no image of undefined pixels behind.
    try {
      PIXIMG_CALL(piximg::TransformProjective<uint8_t, BO_CONSTANT, QO, PC_PRECISE>(
          dst, src, coeffs, bg_pixel));
    } catch (...) {
      piximg::FreeImage(dst);
      throw;
    }
  }
}

void ImageOverlaysContainer::AddProjToQuadParent(std::shared_ptr<ImageOverlaysContainer>& parent,
                                                 std::int32_t width, std::int32_t height,
                                                 MinQuad2f quad) {
  width_ = width;
  height_ = height;
  // The background cell, not the container, is captured: a generator copied
  // into another container must not outlive what it reads.
  std::shared_ptr<std::uint8_t> bg_cell = bg_pixel_;
  VerticalFunction vertical = [width, height, quad, bg_cell](const PixImg& parent_image, PixImg& dst,
                                                              const OverlayType& type) {
    if (parent_image.scalar_type != TYP_UINT8)
      throw std::runtime_error("non-uint8 image in Overlay::Parent::ExtractZoneProjectiveFromQuad\n");
    const MinQuad2d quad_d{{quad.a.x, quad.a.y}, {quad.b.x, quad.b.y}, {quad.c.x, quad.c.y}, {quad.d.x, quad.d.y}};
    const MinSize size{width, height};
    // Constant pixels have the image's own channel count, so the warp never
    // reads past them.
    const std::size_t channels = parent_image.channels > 0 ? static_cast<std::size_t>(parent_image.channels) : 1u;
    if (IsDetectorOverlayType(type)) {
      const std::vector<std::uint8_t> background(channels, *bg_cell);
      ExtractZoneProjectiveFromQuad<QO_PIXEL>(dst, parent_image, size, quad_d, background.data());
    } else if (type == OverlayType::MASK) {
      const std::vector<std::uint8_t> background(channels, 0);
      piximg::ImageGuard projected_guard;
      PixImg& projected = projected_guard.get();
      ExtractZoneProjectiveFromQuad<QO_SUBPIXEL>(projected, parent_image, size, quad_d, background.data());
      const std::uint8_t one = 255;
      PIXIMG_CALL(piximg::ClonePrototype(dst, projected, AO_PREALLOCATED));
      CORE_CALL(BinarizeSimpleImage(&dst, &projected, &one, false));
    } else {
      const std::vector<std::uint8_t> white(channels, 255);
      ExtractZoneProjectiveFromQuad<QO_SUBPIXEL>(dst, parent_image, size, quad_d, white.data());
    }
  };
  SetParentImpl(parent, std::move(vertical));
  to_parent_ = [width, height, quad](const std::vector<qz::pnt2<float>>& points,
                                     std::vector<qz::pnt2<float>>& mapped) {
    const qz::geo::ProjectiveTransformF transform(
        qz::quad2<float>{quad.a, quad.b, quad.c, quad.d},
        {static_cast<float>(width), static_cast<float>(height)}, {0.0f, 0.0f});
    mapped.resize(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) mapped[i] = transform.MapPoint(points[i]);
  };
}

template int ImageOverlaysContainer::AddImageOverlay<std::uint8_t>(const PixImg&, OverlayType);
template int ImageOverlaysContainer::AddImageOverlay<std::uint8_t>(const PixImg&, OverlayType,
                                                                   const std::size_t*,
                                                                   const std::size_t*, std::size_t);
template int ImageOverlaysContainer::AddWorkingOverlay<std::uint8_t>(const PixImg&, bool);
template void ImageOverlaysContainer::AddBasicHorizontals<std::uint8_t>();
template void ImageOverlaysContainer::ExtractZoneProjectiveFromQuad<QO_PIXEL>(
    PixImg&, const PixImg&, const MinSize&, const MinQuad2d&, const std::uint8_t*);
template void ImageOverlaysContainer::ExtractZoneProjectiveFromQuad<QO_SUBPIXEL>(
    PixImg&, const PixImg&, const MinSize&, const MinQuad2d&, const std::uint8_t*);

}  // namespace qz::utils

#include "zpw/roi_extractor_info.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/overlay_type.h"
#include "common/parallel_transform_projective.h"
#include "piximg/binarize.h"
#include "piximg/guarded_call.h"
#include "piximg/record.h"
#include "piximg/warp.h"
#include "zpw/internal/band_geometry.h"

namespace qz::zpw {

namespace {

using qz::utils::ImageOverlaysContainer;
using qz::utils::OverlayType;

// Coordinates beyond float's range (relative bands far outside the template)
// become infinite, which no band accepts, rather than an undefined
// conversion.
float ToFloat(double v) {
  constexpr double kLargest = std::numeric_limits<float>::max();
  if (v > kLargest) return std::numeric_limits<float>::infinity();
  if (v < -kLargest) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

MinQuad2f ToFloat(const MinQuad2d& q) {
  return {{ToFloat(q.a.x), ToFloat(q.a.y)}, {ToFloat(q.b.x), ToFloat(q.b.y)},
          {ToFloat(q.c.x), ToFloat(q.c.y)}, {ToFloat(q.d.x), ToFloat(q.d.y)}};
}

MinQuad2d ToDouble(const MinQuad2f& q) { return {{q.a.x, q.a.y}, {q.b.x, q.b.y}, {q.c.x, q.c.y}, {q.d.x, q.d.y}}; }

const real32_t (*Coefficients(const qz::geo::ProjectiveTransformF& transform))[3] {
  return reinterpret_cast<const real32_t(*)[3]>(transform[0]);
}

// One warp of src into dst (prepared) in two parts; a failing warp is
// reported, never left as an unwritten image.
template <QualityOption QO>
void Warp(const PixImg& dst, const PixImg& src, const qz::geo::ProjectiveTransformF& transform,
          const std::vector<std::uint8_t>& border, bool multithreading) {
  const real32_t (*matrix)[3] = Coefficients(transform);
  const std::uint8_t* border_pixel = border.data();
  PIXIMG_CALL(qz::utils::ParallelTransformProjective<std::uint8_t, BO_CONSTANT, QO, PC_MEDIUM>(
      2, dst, src, matrix, border_pixel, multithreading));
}

// Fills dst with src warped by transform (target pixels to source pixels):
// detector masks at the nearest pixel with `background` outside, the
// validity mask bilinearly with `mask_background` outside and then kept only
// where it was entirely inside, anything else bilinearly with `other`
// outside.
void WarpOverlay(PixImg& dst, const PixImg& src, const OverlayType& type, const MinSize& size,
                 const qz::geo::ProjectiveTransformF& transform, std::uint8_t background,
                 std::uint8_t mask_background, std::uint8_t other, bool multithreading) {
  PIXIMG_CALL(piximg::CloneResizedPrototype(dst, src, size.width, size.height, AO_PREALLOCATED));
  const std::size_t channels = src.channels > 0 ? static_cast<std::size_t>(src.channels) : 1u;
  if (qz::utils::IsDetectorOverlayType(type)) {
    Warp<QO_PIXEL>(dst, src, transform, std::vector<std::uint8_t>(channels, background), multithreading);
  } else if (type == OverlayType::MASK) {
    piximg::ImageGuard warped_guard;
    PixImg& warped = warped_guard.get();
    PIXIMG_CALL(piximg::ClonePrototype(warped, dst, AO_PREALLOCATED));
    Warp<QO_SUBPIXEL>(warped, src, transform, std::vector<std::uint8_t>(channels, mask_background),
                      multithreading);
    const std::uint8_t full = 255;
    CORE_CALL(BinarizeSimpleImage(&dst, &warped, &full, false));
  } else {
    Warp<QO_SUBPIXEL>(dst, src, transform, std::vector<std::uint8_t>(channels, other), multithreading);
  }
}

std::shared_ptr<ImageOverlaysContainer> Lock(const std::weak_ptr<ImageOverlaysContainer>& weak) {
  std::shared_ptr<ImageOverlaysContainer> container = weak.lock();
  // The container calls its own generator, so it exists while the generator
  // runs; this guards a generator copied elsewhere.
  if (!container) throw std::runtime_error("RoiExtractorInfo: the container of a band generator is gone\n");
  return container;
}

[[noreturn]] void RefuseSize(const DocumentZoneConfiguration& zone, std::size_t index, const std::string& problem) {
  throw std::runtime_error("RoiExtractorInfo::ComputeBandSizes: zone " + zone.GetZoneName() + " band " +
                           std::to_string(index) + ": " + problem);
}

double Distance(const qz::pnt2<double>& a, const qz::pnt2<double>& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

}  // namespace

RoiExtractorInfo::RoiExtractorInfo() = default;

RoiExtractorInfo::~RoiExtractorInfo() = default;

MinSize RoiExtractorInfo::RelativeBase() const {
  if (relative_size_.width != 0 || relative_size_.height != 0) return relative_size_;
  return template_.type.size;
}

MinQuad2d RoiExtractorInfo::BandQuadInTemplate(const DocumentZoneConfiguration& zone, std::size_t index) const {
  const std::size_t integer_bands = zone.GetBands().size();
  if (index < integer_bands) return internal::BandQuad(zone.GetBands()[index]);
  return internal::RelativeBandQuad(zone.GetRelativeBands()[index - integer_bands], RelativeBase());
}

std::vector<MinQuad2d> RoiExtractorInfo::GetBandQuadrangles(
    const std::unique_ptr<DocumentZoneConfiguration>& zone) const {
  const std::size_t count = zone->GetBands().size() + zone->GetRelativeBands().size();
  std::vector<MinQuad2d> quads;
  quads.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    MinQuad2d quad = ToDouble(qz::geo::TransformQuadrangle(transform_, ToFloat(BandQuadInTemplate(*zone, i))));
    if (zone->GetFlipHorizontally()) {
      std::swap(quad.a, quad.b);
      std::swap(quad.c, quad.d);
    }
    quads.push_back(quad);
  }
  return quads;
}

bool RoiExtractorInfo::GetBandTransform(qz::geo::ProjectiveTransformD& result, const PixImg* zone_image,
                                        const std::unique_ptr<DocumentZoneConfiguration>& zone,
                                        std::size_t band_index) const {
  if (band_index >= zone->GetBands().size() + zone->GetRelativeBands().size()) {
    throw std::invalid_argument("Bad zone band index " + std::to_string(band_index) + " for zone " +
                                zone->GetZoneName());
  }
  if (zone_image == nullptr || zone_image->width <= 0 || zone_image->height <= 0) return false;
  const MinQuad2d quad = BandQuadInTemplate(*zone, band_index);
  if (!internal::IsUsableQuad(quad)) return false;
  try {
    result = qz::geo::ProjectiveTransformD(
        quad, {static_cast<double>(zone_image->width), static_cast<double>(zone_image->height)}, {0.0, 0.0});
  } catch (const std::runtime_error&) {
    return false;
  }
  return true;
}

void RoiExtractorInfo::ComputeBandSizes(const std::unique_ptr<DocumentZoneConfiguration>& zone) {
  const std::size_t integer_bands = zone->GetBands().size();
  const std::size_t count = integer_bands + zone->GetRelativeBands().size();
  std::vector<MinSize> sizes(count);
  if (zone->HasSizeOverride()) {
    std::fill(sizes.begin(), sizes.end(), zone->GetSizeOverride());
  } else {
    const MinSize base = RelativeBase();
    for (std::size_t i = 0; i < count; ++i) {
      double length = 0.0;
      double height = 0.0;
      if (i < integer_bands) {
        const ZoneBand& band = zone->GetBands()[i];
        const double dx = static_cast<double>(band.x0) - band.x1;
        const double dy = static_cast<double>(band.y0) - band.y1;
        length = std::sqrt(dx * dx + dy * dy);
        height = band.thickness;
      } else {
        const RelativeZoneBand& band = zone->GetRelativeBands()[i - integer_bands];
        // The end points land on whole template pixels first.
        const auto x0 = internal::TruncateToInt32(band.x0 * base.width);
        const auto y0 = internal::TruncateToInt32(band.y0 * base.height);
        const auto x1 = internal::TruncateToInt32(band.x1 * base.width);
        const auto y1 = internal::TruncateToInt32(band.y1 * base.height);
        if (!x0 || !y0 || !x1 || !y1) RefuseSize(*zone, i, "the band's end points leave the 32-bit range");
        const double dx = static_cast<double>(*x0) - *x1;
        const double dy = static_cast<double>(*y0) - *y1;
        length = std::sqrt(dx * dx + dy * dy);
        const auto truncated = internal::TruncateToInt32(base.height * band.thickness);
        if (!truncated) RefuseSize(*zone, i, "the band's thickness leaves the 32-bit range");
        height = *truncated;
      }
      const auto width = internal::TruncateToInt32(length + 0.5);
      if (!width) RefuseSize(*zone, i, "the band's length leaves the 32-bit range");
      sizes[i] = {*width, static_cast<std::int32_t>(height)};
    }
    if (zone->GetKeepOriginalResolution()) {
      const std::vector<MinQuad2d> quads = GetBandQuadrangles(zone);
      for (std::size_t i = 0; i < count; ++i) {
        const MinQuad2d& q = quads[i];
        const double w = sizes[i].width, h = sizes[i].height;
        if (w <= 0.0 || h <= 0.0) RefuseSize(*zone, i, "the band has an empty size");
        // The band's scale on the frame, from both pairs of opposite sides,
        // applied to the nominal size so that its aspect is kept.
        const double scale = ((Distance(q.a, q.b) + Distance(q.d, q.c)) / (2.0 * w) +
                              (Distance(q.b, q.c) + Distance(q.a, q.d)) / (2.0 * h)) / 2.0;
        const auto band_height = internal::RoundToInt32(scale * h);
        if (!band_height) RefuseSize(*zone, i, "\"keep_original_resolution\" gives a height outside the 32-bit range");
        const auto band_width = internal::RoundToInt32(static_cast<double>(*band_height) * w / h);
        if (!band_width) RefuseSize(*zone, i, "\"keep_original_resolution\" gives a width outside the 32-bit range");
        sizes[i] = {*band_width, *band_height};
      }
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (sizes[i].width <= 0 || sizes[i].height <= 0) {
      RefuseSize(*zone, i, "the band image would be empty (" + std::to_string(sizes[i].width) + "x" +
                               std::to_string(sizes[i].height) + ")");
    }
  }
  band_sizes_ = std::move(sizes);
}

bool RoiExtractorInfo::ZoneImage(FrameContainer& band, const std::unique_ptr<DocumentZoneConfiguration>& zone,
                                 FrameContainer& frame, std::size_t band_index, bool multithreading) const {
  const std::vector<MinQuad2d> quads = GetBandQuadrangles(zone);
  if (band_index >= quads.size()) {
    throw std::invalid_argument("Bad band index " + std::to_string(band_index) + " for zone " +
                                zone->GetZoneName());
  }
  const MinQuad2f quad = ToFloat(quads[band_index]);
  const std::weak_ptr<ImageOverlaysContainer> weak_band = band;
  const std::string band_name = "band " + std::to_string(band_index) + " of zone " + zone->GetZoneName();
  band->SetParentImpl(frame, [quad, multithreading, weak_band, band_name](const PixImg& src, PixImg& dst,
                                                                          const OverlayType& type) {
    if (src.scalar_type != TYP_UINT8)
      throw std::runtime_error("non-uint8 image in Overlay::Parent::RoiExtractorInfo::ZoneImage\n");
    const std::shared_ptr<ImageOverlaysContainer> container = Lock(weak_band);
    const MinSize size = internal::ContainerImageSize(*container);
    if (size.width <= 0 || size.height <= 0) {
      throw std::invalid_argument("RoiExtractorInfo::ZoneImage: " + band_name + " has no pixels (" +
                                  std::to_string(size.width) + "x" + std::to_string(size.height) + ")");
    }
    if (!internal::IsUsableQuad(ToDouble(quad))) throw std::invalid_argument("Cannot compute transform in ZoneImage\n");
    qz::geo::ProjectiveTransformF transform;
    try {
      transform = qz::geo::ProjectiveTransformF(
          quad, {static_cast<float>(size.width), static_cast<float>(size.height)}, {0.0f, 0.0f});
    } catch (const std::runtime_error&) {
      throw std::invalid_argument("Cannot compute transform in ZoneImage\n");
    }
    const std::uint8_t background = *container->GetBGPixel();
    WarpOverlay(dst, src, type, size, transform, background, background, 255, multithreading);
  });
  return true;
}

void RoiExtractorInfo::TemplateImage(FrameContainer& tpl_image, FrameContainer& frame, bool multithreading) const {
  const qz::geo::ProjectiveTransformF transform = transform_;
  const std::weak_ptr<ImageOverlaysContainer> weak_image = tpl_image;
  tpl_image->SetParentImpl(frame, [transform, multithreading, weak_image](const PixImg& src, PixImg& dst,
                                                                          const OverlayType& type) {
    if (src.scalar_type != TYP_UINT8)
      throw std::runtime_error("non-uint8 image in Overlay::Parent::RoiExtractor::ZoneImage\n");
    const std::shared_ptr<ImageOverlaysContainer> container = Lock(weak_image);
    WarpOverlay(dst, src, type, internal::ContainerImageSize(*container), transform, 255, 255, 255, multithreading);
  });
}

void RoiExtractorInfo::FullImage(const PixImg& destination, const PixImg& frame) const {
  PixImg dst = destination;
  const std::vector<std::uint8_t> white(frame.channels > 0 ? static_cast<std::size_t>(frame.channels) : 1u, 255);
  const real32_t (*matrix)[3] = Coefficients(transform_);
  const std::uint8_t* border = white.data();
  PIXIMG_CALL(piximg::TransformProjective<std::uint8_t, BO_CONSTANT, QO_SUBPIXEL, PC_MEDIUM>(dst, frame, matrix,
                                                                                              border));
}

void RoiExtractorInfo::AddField(const std::string& name, const qz::fpw::DocumentField* field) {
  fields_.emplace(name, field);
}

bool RoiExtractorInfo::HasField(const std::string& name) const { return fields_.count(name) != 0; }

float RoiExtractorInfo::GetFieldScale(const std::string& name) const { return fields_.at(name)->GetScale(); }

float RoiExtractorInfo::GetFieldPpmm(const std::string& name) const { return fields_.at(name)->GetPpmm(); }

qz::fpw::FieldQuad RectToQuad(const MinRect& rect) {
  const auto clamp = [](std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
  };
  const std::int32_t right = clamp(std::int64_t{rect.x} + rect.width - 1);
  const std::int32_t bottom = clamp(std::int64_t{rect.y} + rect.height - 1);
  return {{rect.x, rect.y}, {right, rect.y}, {right, bottom}, {rect.x, bottom}};
}

MinRect QuadToRect(const qz::fpw::FieldQuad& quad) {
  const std::int64_t left = std::min({quad.a.x, quad.b.x, quad.c.x, quad.d.x});
  const std::int64_t right = std::max({quad.a.x, quad.b.x, quad.c.x, quad.d.x});
  const std::int64_t top = std::min({quad.a.y, quad.b.y, quad.c.y, quad.d.y});
  const std::int64_t bottom = std::max({quad.a.y, quad.b.y, quad.c.y, quad.d.y});
  const auto clamp = [](std::int64_t v) {
    return static_cast<std::int32_t>(std::min<std::int64_t>(v, std::numeric_limits<std::int32_t>::max()));
  };
  return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), clamp(right - left + 1),
          clamp(bottom - top + 1)};
}

}  // namespace qz::zpw

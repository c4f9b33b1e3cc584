#include "zpw/internal/band_geometry.h"

#include <cmath>
#include <stdexcept>

#include "common/det_math.h"
#include "common/projective_transform.h"

namespace qz::zpw::internal {

namespace {

MinQuad2d QuadAround(double x0, double y0, double x1, double y1, double angle, double thickness) {
  const double dx = det_sin(angle) * thickness / 2.0;
  const double dy = det_cos(angle) * thickness / 2.0;
  return {{x0 - dx, y0 - dy}, {x1 - dx, y1 - dy}, {x1 + dx, y1 + dy}, {x0 + dx, y0 + dy}};
}

}  // namespace

MinQuad2d BandQuad(const ZoneBand& band) {
  const double x0 = band.x0, y0 = band.y0, x1 = band.x1, y1 = band.y1;
  return QuadAround(x0, y0, x1, y1, det_atan2(y0 - y1, x1 - x0), band.thickness);
}

MinQuad2d RelativeBandQuad(const RelativeZoneBand& band, const MinSize& base) {
  const double w = base.width, h = base.height;
  // The direction comes from the fractions themselves, before scaling.
  const double angle = det_atan2(band.y0 - band.y1, band.x1 - band.x0);
  return QuadAround(band.x0 * w, band.y0 * h, band.x1 * w, band.y1 * h, angle, h * band.thickness);
}

bool IsUsableQuad(const MinQuad2d& q) {
  if (!qz::geo::IsNondegenerateQuad(q)) return false;
  // Twice the signed area (shoelace); NaN and infinity fail the test.
  const double area = (q.a.x * q.b.y - q.b.x * q.a.y) + (q.b.x * q.c.y - q.c.x * q.b.y) +
                      (q.c.x * q.d.y - q.d.x * q.c.y) + (q.d.x * q.a.y - q.a.x * q.d.y);
  return std::isfinite(area) && area != 0.0;
}

MinSize ContainerImageSize(qz::utils::ImageOverlaysContainer& container) {
  if (!container.IsLeadOverlayAvailable()) {
    try {
      return {container.GetWidth(), container.GetHeight()};
    } catch (const std::invalid_argument&) {
      // The lead image appeared meanwhile: its size is the size.
    }
  }
  const PixImg& lead = container.GetLeadOverlayRef();
  return {lead.width, lead.height};
}

std::optional<std::int32_t> RoundToInt32(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  const double r = v > 0.0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5);
  if (r < -2147483648.0 || r > 2147483647.0) return std::nullopt;
  return static_cast<std::int32_t>(r);
}

std::optional<std::int32_t> TruncateToInt32(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  const double r = std::trunc(v);
  if (r < -2147483648.0 || r > 2147483647.0) return std::nullopt;
  return static_cast<std::int32_t>(r);
}

}  // namespace qz::zpw::internal

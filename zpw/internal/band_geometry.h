#pragma once
// Bands as quadrangles and sizes, in template coordinates.

#include <cstdint>
#include <optional>

#include "common/image_overlays_container.h"
#include "piximg/pix_img.h"
#include "zpw/document_zone_configuration.h"

namespace qz::zpw::internal {

// The quadrangle around the band's centre line, thickness / 2 on each side:
// start-top, end-top, end-bottom, start-bottom for a band drawn left to right.
MinQuad2d BandQuad(const ZoneBand& band);
// The same for fractions of `base` (x of its width, y and thickness of its
// height).
MinQuad2d RelativeBandQuad(const RelativeZoneBand& band, const MinSize& base);

// A quadrangle a homography can map a rectangle onto: no three consecutive
// corners on one line, finite corners, and an area (a quadrangle collapsed
// into one point passes the collinearity test but has none).
bool IsUsableQuad(const MinQuad2d& quad);

// The size of a container's image: that of its lead image once that exists
// (a workflow may have replaced it), else the declared size, so that asking
// computes nothing. Reads the lead slot only through its lock-free
// availability flag, so it may run inside the container's own generator.
MinSize ContainerImageSize(qz::utils::ImageOverlaysContainer& container);

// v rounded half away from zero, when it is finite and the result fits 32
// bits.
std::optional<std::int32_t> RoundToInt32(double v);
// v truncated toward zero, under the same condition.
std::optional<std::int32_t> TruncateToInt32(double v);

}  // namespace qz::zpw::internal

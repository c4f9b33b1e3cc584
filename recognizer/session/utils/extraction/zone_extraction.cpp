#include "recognizer/session/utils/zone_extraction.h"

#include "common/image_overlays_container.h"
#include "piximg/guarded_call.h"
#include "piximg/record.h"

namespace tolvex_internal::utils {

// The image class's overlays cut their zones with the same warp; one
// implementation serves both. Where the overlays leave an empty size alone,
// an extraction asked for an empty image is an error.
template <QualityOption QO>
void ExtractZoneProjectiveFromQuad(PixImg& dst, const PixImg& src, const MinSize& dst_size, const MinQuad2d& quad,
                                   const std::uint8_t* bg_pixel) {
  qz::utils::ImageOverlaysContainer::ExtractZoneProjectiveFromQuad<QO>(dst, src, dst_size, quad, bg_pixel);
  if (dst_size.width <= 0 || dst_size.height <= 0) {
    PIXIMG_CALL(piximg::CloneResizedPrototype(dst, src, dst_size.width, dst_size.height, AO_PREALLOCATED));
  }
}

template void ExtractZoneProjectiveFromQuad<QO_PIXEL>(PixImg&, const PixImg&, const MinSize&, const MinQuad2d&,
                                                      const std::uint8_t*);
template void ExtractZoneProjectiveFromQuad<QO_SUBPIXEL>(PixImg&, const PixImg&, const MinSize&, const MinQuad2d&,
                                                         const std::uint8_t*);

}  // namespace tolvex_internal::utils

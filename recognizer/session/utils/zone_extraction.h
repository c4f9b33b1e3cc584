#pragma once
// Cuts a quadrangle out of an image and rectifies it, by one projective warp,
// into an upright image of the requested size: the destination's corner
// (0, 0) comes from quadrangle point 0, (w, 0) from point 1, (w, h) from
// point 2 and (0, h) from point 3. QO_PIXEL samples the nearest pixel,
// QO_SUBPIXEL interpolates bilinearly; positions outside the source take the
// background pixel (one 8-bit value per channel of the source).
//
// The source has 8-bit samples and any number of channels; dst is a record
// without pixels and receives a new image of the source's channel count.
// Failures are std::runtime_error: "3 points lie on one line" for a
// degenerate quadrangle (before anything is allocated), and the image core's
// "Call of [...] from [...] failed with error ..." for a size that is not
// positive, a source that is not 8-bit, a null background or a refused
// allocation. A failed warp leaves dst without pixels.

#include <cstdint>

#include "piximg/pix_img.h"

namespace tolvex_internal::utils {

template <QualityOption QO>
void ExtractZoneProjectiveFromQuad(PixImg& dst, const PixImg& src, const MinSize& dst_size, const MinQuad2d& quad,
                                   const std::uint8_t* bg_pixel);

extern template void ExtractZoneProjectiveFromQuad<QO_PIXEL>(PixImg&, const PixImg&, const MinSize&,
                                                             const MinQuad2d&, const std::uint8_t*);
extern template void ExtractZoneProjectiveFromQuad<QO_SUBPIXEL>(PixImg&, const PixImg&, const MinSize&,
                                                                const MinQuad2d&, const std::uint8_t*);

}  // namespace tolvex_internal::utils

#pragma once
// A projective warp cut into horizontal bands of the destination, warped one
// by one or as parallel tasks. Each band gets the matrix shifted by its first
// row, so the bands together give exactly the pixels of one whole warp.

#include <cstdint>

#include "piximg/pix_img.h"

namespace qz::utils {

// dst (allocated) is cut into `parts` bands of ceil(H / parts) rows; bands
// that start below the last row are skipped. matrix maps destination pixel
// coordinates to source coordinates, as piximg::TransformProjective takes it;
// bg_pixel is one pixel of dst's channel count. Returns 0, or -1 for parts
// below 1 or a dst that does not hold pixels (dst unchanged). A band whose
// warp fails throws std::runtime_error with the guarded-call text; bands
// already warped keep their pixels. Instances: uint8_t, BO_CONSTANT with
// (QO_PIXEL, PC_MEDIUM), (QO_SUBPIXEL, PC_PRECISE), (QO_SUBPIXEL, PC_MEDIUM).
template <typename T, BorderOption BO, QualityOption QO, PrecisionControl PC>
MinResult ParallelTransformProjective(std::int32_t parts, const PixImg& dst, const PixImg& src,
                                      const real32_t (*matrix)[3], const T* bg_pixel, bool parallel);

// Fills bands[0 .. parts) with the views of dst's bands and matrices[9 k ..
// 9 k + 9) with band k's matrix (first two columns as given, third column
// m_r1 y0 + m_r2). 0, or the allocation check's code.
int DecomposeDestination(std::int32_t parts, PixImg* bands, float* matrices,
                         const float matrix[3][3], const PixImg& dst);

}  // namespace qz::utils

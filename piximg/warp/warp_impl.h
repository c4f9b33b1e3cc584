#pragma once
// The warp entries behind the public templates: each takes checked images
// (allocated, one sample type and channel count, the source readable while
// the destination is written, a fill pixel exactly under BO_CONSTANT) and
// hands the work to the row driver with the kernels of its options. The
// rotation and skew entries build their 2 x 3 matrix and call the affine
// entry.

#include <cstdint>

#include "piximg/pix_img.h"

namespace piximg_warp {

template <typename T, BorderOption BO, QualityOption QO, PrecisionControl PC>
MinResult TransformAffineImpl(PixImg& dst, const PixImg& src, const real32_t (*coeffs)[3], const T* fill);

template <BorderOption BO, QualityOption QO, PrecisionControl PC>
MinResult TransformProjectiveImpl(PixImg& dst, const PixImg& src, const real32_t (*coeffs)[3],
                                  const std::uint8_t* fill);

// The rotation matrix, with c = det_cosf(angle), s = det_sinf(angle):
// (c, -s, ((Ws - c Wd) - (-s) Hd) 0.5), (s, c, ((Hs - Wd s) - Hd c) 0.5).
void RotationMatrix(real32_t (*m)[3], real32_t angle, int dst_width, int dst_height, int src_width, int src_height);
// The skew matrix, with k = -skew in a01 (rows shifted) or a10 (columns
// shifted): a02 = ((Ws - Wd) - a01 Hd) 0.5, a12 = ((Hs - Wd a10) - Hd) 0.5.
void SkewMatrix(real32_t (*m)[3], real32_t skew, bool vertical, int dst_width, int dst_height, int src_width,
                int src_height);

template <typename T, BorderOption BO, QualityOption QO>
MinResult TransformRotateImpl(PixImg& dst, const PixImg& src, const T* fill, real32_t angle);

template <typename T, BorderOption BO, QualityOption QO, PrecisionControl PC>
MinResult TransformSkewImpl(PixImg& dst, const PixImg& src, bool vertical, const T* fill, real32_t skew);

}  // namespace piximg_warp

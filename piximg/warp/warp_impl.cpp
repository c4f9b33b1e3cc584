// The warp entries: option sets bound to drivers and kernels, and the
// rotation and skew matrices. Built with -ffp-contract=off: the matrices are
// the single-precision operations in the order written.
#include "piximg/warp/warp_impl.h"

#include <type_traits>

#include "piximg/det_math.h"
#include "piximg/warp.h"
#include "piximg/warp/warp_affine.h"
#include "piximg/warp/warp_projective.h"

namespace piximg_warp {

template <typename T, BorderOption BO, QualityOption QO, PrecisionControl PC>
MinResult TransformAffineImpl(PixImg& dst, const PixImg& src, const real32_t (*coeffs)[3], const T* fill) {
  if constexpr (std::is_same_v<T, real32_t>) {
    static_assert(BO == BO_CONSTANT);
    if constexpr (QO == QO_PIXEL) {
      return WarpAffineNearestConstantReal32(dst, src, coeffs, fill);
    } else {
      return WarpAffineSubpixelConstantReal32(dst, src, coeffs, fill);
    }
  } else if constexpr (BO == BO_CONSTANT) {
    if constexpr (QO == QO_PIXEL) {
      return WarpAffineNearestConstant8(dst, src, coeffs, fill);
    } else if constexpr (PC == PC_PRECISE) {
      return WarpAffineSubpixelConstant8(dst, src, coeffs, fill);
    } else {
      return WarpAffineTableConstant8(dst, src, coeffs, fill);
    }
  } else if constexpr (BO == BO_REPEAT) {
    if constexpr (QO == QO_PIXEL) {
      return WarpAffineNearestRepeat8(dst, src, coeffs, fill);
    } else {
      return WarpAffineTableRepeat8(dst, src, coeffs, fill);
    }
  } else {
    static_assert(BO == BO_SYMMETRIC && QO == QO_SUBPIXEL);
    return WarpAffineTableSymmetric8(dst, src, coeffs, fill);
  }
}

template <BorderOption BO, QualityOption QO, PrecisionControl PC>
MinResult TransformProjectiveImpl(PixImg& dst, const PixImg& src, const real32_t (*coeffs)[3],
                                  const std::uint8_t* fill) {
  if constexpr (QO == QO_PIXEL) {
    if constexpr (BO == BO_REPEAT) {
      return TransformProjectiveRows(dst, src, coeffs, fill, BO, 0,
                                     {ProjectiveNearestRepeatTail, ProjectiveNearestRepeatSafe,
                                      ProjectiveNearestRepeatInner, ProjectiveNearestRepeatBlock});
    } else {
      static_assert(BO == BO_CONSTANT);
      return TransformProjectiveRows(dst, src, coeffs, fill, BO, 0,
                                     {ProjectiveNearestConstantTail, ProjectiveNearestConstantSafe,
                                      ProjectiveNearestConstantInner, ProjectiveNearestConstantBlock});
    }
  } else if constexpr (PC == PC_PRECISE) {
    if constexpr (BO == BO_REPEAT) {
      return TransformProjectiveRows(dst, src, coeffs, fill, BO, 1,
                                     {ProjectiveBilinearRepeatTail, ProjectiveBilinearRepeatSafe,
                                      ProjectiveBilinearRepeatInner, ProjectiveBilinearRepeatBlock});
    } else if constexpr (BO == BO_CONSTANT) {
      return TransformProjectiveRows(dst, src, coeffs, fill, BO, 1,
                                     {ProjectiveBilinearConstantTail, ProjectiveBilinearConstantSafe,
                                      ProjectiveBilinearConstantInner, ProjectiveBilinearConstantBlock});
    } else {
      static_assert(BO == BO_VOID);
      return TransformProjectiveRows(dst, src, coeffs, nullptr, BO, 1,
                                     {ProjectiveBilinearVoidTail, ProjectiveBilinearVoidSafe,
                                      ProjectiveBilinearVoidInner, ProjectiveBilinearVoidBlock});
    }
  } else {
    static_assert(PC == PC_MEDIUM);
    if constexpr (BO == BO_REPEAT) {
      return TransformProjectiveRows(dst, src, coeffs, fill, BO, 2,
                                     {ProjectiveMediumRepeatTail, ProjectiveMediumRepeatSafe,
                                      ProjectiveMediumRepeatInner, ProjectiveMediumRepeatBlock});
    } else {
      static_assert(BO == BO_CONSTANT);
      return TransformProjectiveRows(dst, src, coeffs, fill, BO, 2,
                                     {ProjectiveMediumConstantTail, ProjectiveMediumConstantSafe,
                                      ProjectiveMediumConstantInner, ProjectiveMediumConstantBlock});
    }
  }
}

void RotationMatrix(real32_t (*m)[3], real32_t angle, int dst_width, int dst_height, int src_width, int src_height) {
  const float c = det_cosf(angle);
  const float s = det_sinf(angle);
  const float wd = static_cast<float>(dst_width), hd = static_cast<float>(dst_height);
  const float ws = static_cast<float>(src_width), hs = static_cast<float>(src_height);
  m[0][0] = c;
  m[0][1] = -s;
  m[0][2] = ((ws - c * wd) - (-s) * hd) * 0.5f;
  m[1][0] = s;
  m[1][1] = c;
  m[1][2] = ((hs - wd * s) - hd * c) * 0.5f;
}

void SkewMatrix(real32_t (*m)[3], real32_t skew, bool vertical, int dst_width, int dst_height, int src_width,
                int src_height) {
  const float k = -skew;
  const float wd = static_cast<float>(dst_width), hd = static_cast<float>(dst_height);
  const float ws = static_cast<float>(src_width), hs = static_cast<float>(src_height);
  m[0][0] = 1.0f;
  m[0][1] = vertical ? 0.0f : k;
  m[1][0] = vertical ? k : 0.0f;
  m[1][1] = 1.0f;
  m[0][2] = ((ws - wd) - m[0][1] * hd) * 0.5f;
  m[1][2] = ((hs - wd * m[1][0]) - hd) * 0.5f;
}

template <typename T, BorderOption BO, QualityOption QO>
MinResult TransformRotateImpl(PixImg& dst, const PixImg& src, const T* fill, real32_t angle) {
  real32_t m[2][3];
  RotationMatrix(m, angle, dst.width, dst.height, src.width, src.height);
  // Rotations interpolate with the 1/32-pixel arithmetic.
  return TransformAffineImpl<T, BO, QO, PC_MEDIUM>(dst, src, m, fill);
}

template <typename T, BorderOption BO, QualityOption QO, PrecisionControl PC>
MinResult TransformSkewImpl(PixImg& dst, const PixImg& src, bool vertical, const T* fill, real32_t skew) {
  real32_t m[2][3];
  SkewMatrix(m, skew, vertical, dst.width, dst.height, src.width, src.height);
  return TransformAffineImpl<T, BO, QO, PC>(dst, src, m, fill);
}

#define QZ_AFFINE(T, BO, QO, PC) \
  template MinResult TransformAffineImpl<T, BO, QO, PC>(PixImg&, const PixImg&, const real32_t (*)[3], const T*);
QZ_WARP_AFFINE_INSTANCES(QZ_AFFINE)
#undef QZ_AFFINE

#define QZ_PROJECTIVE(BO, QO, PC)                                                                      \
  template MinResult TransformProjectiveImpl<BO, QO, PC>(PixImg&, const PixImg&, const real32_t (*)[3], \
                                                         const std::uint8_t*);
QZ_WARP_PROJECTIVE_INSTANCES(QZ_PROJECTIVE)
#undef QZ_PROJECTIVE

#define QZ_ROTATE(T, BO, QO) \
  template MinResult TransformRotateImpl<T, BO, QO>(PixImg&, const PixImg&, const T*, real32_t);
QZ_WARP_ROTATE_INSTANCES(QZ_ROTATE)
#undef QZ_ROTATE

#define QZ_SKEW(BO, QO, PC)                                                                                \
  template MinResult TransformSkewImpl<std::uint8_t, BO, QO, PC>(PixImg&, const PixImg&, bool, const std::uint8_t*, \
                                                                 real32_t);
QZ_WARP_SKEW_INSTANCES(QZ_SKEW)
#undef QZ_SKEW

}  // namespace piximg_warp

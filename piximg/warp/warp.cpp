// The public warp entries: argument checks in their fixed order, the
// unaliasing of a source that is the destination itself, and the hand-off to
// the entries of warp_impl.h.
#include "piximg/warp.h"

#include <functional>

#include "piximg/copy.h"
#include "piximg/record.h"
#include "piximg/warp/warp_impl.h"

namespace piximg {

namespace {

// Checks in the order the entries promise. A positive result means the call
// is complete without warping (an empty image); 0 means go on.
template <typename T, BorderOption BO>
int CheckWarp(PixImg& dst, const PixImg& src, const void* fill, bool coefficients_given) {
  if (const int rc = AssureImageIsAllocated<CT_CONTRACT>(dst); rc < 0) return rc;
  if (const int rc = AssureImageIsAllocated<CT_CONTRACT>(src); rc < 0) return rc;
  if (dst.channels != src.channels) return piximg::CONTRACT_VIOLATION;
  if (dst.scalar_type != src.scalar_type || dst.scalar_type != kPixTypeOf<T>) return piximg::CONTRACT_VIOLATION;
  if ((BO == BO_CONSTANT) != (fill != nullptr)) return piximg::CONTRACT_VIOLATION;
  if (!coefficients_given) return piximg::CONTRACT_VIOLATION;
  const bool source_empty = src.width <= 0 || src.height <= 0;
  // Nothing to repeat or mirror from a source without pixels.
  if (source_empty && (BO == BO_REPEAT || BO == BO_SYMMETRIC)) return piximg::CONTRACT_VIOLATION;
  if (dst.width <= 0 || dst.height <= 0) return 1;
  if (source_empty) {
    // No destination pixel has a source point.
    if constexpr (BO == BO_CONSTANT) {
      m1n::ByteSize size;
      if (const int rc = FillImageWithPixel(dst, fill, &size); rc < 0) return rc;
    }
    return 1;
  }
  return 0;
}

template <typename T>
int Unalias(PixImg& tmp, const PixImg& src, const PixImg& dst) {
  if constexpr (sizeof(T) == 1) {
    return UnaliasSourceImage8(tmp, src, dst);
  } else {
    return UnaliasSourceImage32(tmp, src, dst);
  }
}

// Checks, unaliases, and runs `warp` on the source it may read.
template <typename T, BorderOption BO, typename Warp>
MinResult RunWarp(PixImg& dst, const PixImg& src, const T* fill, bool coefficients_given, Warp&& warp) {
  const int rc = CheckWarp<T, BO>(dst, src, fill, coefficients_given);
  if (rc != 0) return rc < 0 ? rc : 0;
  ImageGuard source;
  if (const int u = Unalias<T>(source.get(), src, dst); u < 0) return u;
  return std::invoke(std::forward<Warp>(warp), source.get());
}

}  // namespace

#define QZ_AFFINE(T, BO, QO, PC)                                                                          \
  template <>                                                                                             \
  MinResult TransformAffine<T, BO, QO, PC>(PixImg & dst, const PixImg& src, const real32_t(*coeffs)[3],  \
                                           const T* fill) {                                               \
    return RunWarp<T, BO>(dst, src, fill, coeffs != nullptr, [&](const PixImg& source) {                 \
      return piximg_warp::TransformAffineImpl<T, BO, QO, PC>(dst, source, coeffs, fill);                  \
    });                                                                                                   \
  }
QZ_WARP_AFFINE_INSTANCES(QZ_AFFINE)
#undef QZ_AFFINE

#define QZ_PROJECTIVE(BO, QO, PC)                                                                           \
  template <>                                                                                               \
  MinResult TransformProjective<std::uint8_t, BO, QO, PC>(PixImg & dst, const PixImg& src,                  \
                                                          const real32_t(*coeffs)[3], const std::uint8_t* fill) { \
    return RunWarp<std::uint8_t, BO>(dst, src, fill, coeffs != nullptr, [&](const PixImg& source) {        \
      return piximg_warp::TransformProjectiveImpl<BO, QO, PC>(dst, source, coeffs, fill);                   \
    });                                                                                                     \
  }
QZ_WARP_PROJECTIVE_INSTANCES(QZ_PROJECTIVE)
#undef QZ_PROJECTIVE

#define QZ_ROTATE(T, BO, QO)                                                                                \
  template <>                                                                                               \
  MinResult TransformRotate<T, BO, QO>(PixImg & dst, const PixImg& src, real32_t angle, const T* fill) {    \
    return RunWarp<T, BO>(dst, src, fill, true, [&](const PixImg& source) {                                 \
      return piximg_warp::TransformRotateImpl<T, BO, QO>(dst, source, fill, angle);                         \
    });                                                                                                     \
  }
QZ_WARP_ROTATE_INSTANCES(QZ_ROTATE)
#undef QZ_ROTATE

#define QZ_SKEW(BO, QO, PC)                                                                                 \
  template <>                                                                                               \
  MinResult TransformSkew<std::uint8_t, BO, QO, PC>(PixImg & dst, const PixImg& src, real32_t skew,         \
                                                    bool vertical, const std::uint8_t* fill) {              \
    return RunWarp<std::uint8_t, BO>(dst, src, fill, true, [&](const PixImg& source) {                      \
      return piximg_warp::TransformSkewImpl<std::uint8_t, BO, QO, PC>(dst, source, vertical, fill, skew);   \
    });                                                                                                     \
  }
QZ_WARP_SKEW_INSTANCES(QZ_SKEW)
#undef QZ_SKEW

}  // namespace piximg

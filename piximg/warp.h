#pragma once
// Geometric warps: affine, projective, rotation and skew. Every warp maps
// backwards: destination pixel (x, y) takes its value from the source point
// to which its centre (x + 0.5, y + 0.5) maps, in source coordinates where
// pixel (i, j) covers [i, i + 1) x [j, j + 1). The caller passes the transform
// from destination to source and allocates the destination, which keeps its
// size.
//
// Template arguments select everything at compile time: the sample type, the
// border option (BO_REPEAT: edge samples repeated; BO_SYMMETRIC: mirrored, the
// edge sample repeated; BO_CONSTANT: the caller's fill pixel; BO_VOID:
// destination pixels without a source left as they are), the quality
// (QO_PIXEL: the pixel containing the point; QO_SUBPIXEL: bilinear) and the
// precision of the bilinear arithmetic (PC_PRECISE: single-precision weights;
// PC_MEDIUM: 1/32-pixel fractions and 15-bit integer weights).
//
// Results: 0; -1 for an unallocated or inconsistent image, different channel
// counts, a sample type other than the instance's, a missing fill pixel under
// BO_CONSTANT or one given to any other border option, null coefficients, a
// destination that partly overlaps the source, or a source without pixels
// under BO_REPEAT or BO_SYMMETRIC; -2 when memory for a temporary is refused.
// A refusal writes nothing. A source that is the destination itself is read
// from a private copy. Under BO_CONSTANT every destination pixel is written
// (the fill pixel where there is no source point, also on the horizon of a
// projective matrix); only BO_VOID leaves pixels unwritten. Singular,
// non-finite or huge coefficients are not refused: they give deterministic
// pixels and never a read outside the source.

#include <cstdint>

#include "piximg/pix_img.h"

namespace piximg {

// Affine: six coefficients in two rows of three, source point
// (a00 X + a01 Y + a02, a10 X + a11 Y + a12) of the centre (X, Y).
template <typename T, BorderOption BO, QualityOption QO, PrecisionControl PC = PC_MEDIUM>
MinResult TransformAffine(PixImg& dst, const PixImg& src, const real32_t (*coeffs)[3], const T* fill = nullptr);

// Projective: nine coefficients in three rows of three, source point
// (m00 X + m01 Y + m02, m10 X + m11 Y + m12) / (m20 X + m21 Y + m22).
template <typename T, BorderOption BO, QualityOption QO, PrecisionControl PC>
MinResult TransformProjective(PixImg& dst, const PixImg& src, const real32_t (*coeffs)[3], const T* fill = nullptr);

// Rotation by `angle` radians about the two centres: the destination centre
// maps onto the source centre, and a positive angle turns the picture
// counter-clockwise as displayed. QO_SUBPIXEL uses the 1/32-pixel arithmetic.
template <typename T, BorderOption BO, QualityOption QO>
MinResult TransformRotate(PixImg& dst, const PixImg& src, real32_t angle, const T* fill = nullptr);

// Shear about the two centres by `skew` pixels per pixel of distance from the
// centre: with vertical false rows shift sideways (the source abscissa is
// (X - Wd/2) - skew (Y - Hd/2) + Ws/2), with vertical true columns shift up
// or down.
template <typename T, BorderOption BO, QualityOption QO, PrecisionControl PC>
MinResult TransformSkew(PixImg& dst, const PixImg& src, real32_t skew, bool vertical, const T* fill);

// The instances. Each list applies X to the template arguments of every
// instance; warp.cpp defines the instances from the same lists. With
// QO_PIXEL the precision makes no difference. The default precision of
// real32 runs the precise kernels: the table arithmetic exists for bytes only.
#define QZ_WARP_AFFINE_INSTANCES(X)                     \
  X(std::uint8_t, BO_REPEAT, QO_SUBPIXEL, PC_MEDIUM)    \
  X(std::uint8_t, BO_CONSTANT, QO_PIXEL, PC_PRECISE)    \
  X(std::uint8_t, BO_CONSTANT, QO_PIXEL, PC_MEDIUM)     \
  X(std::uint8_t, BO_CONSTANT, QO_PIXEL, PC_LOW)        \
  X(std::uint8_t, BO_CONSTANT, QO_SUBPIXEL, PC_PRECISE) \
  X(std::uint8_t, BO_CONSTANT, QO_SUBPIXEL, PC_MEDIUM)  \
  X(real32_t, BO_CONSTANT, QO_SUBPIXEL, PC_PRECISE)     \
  X(real32_t, BO_CONSTANT, QO_SUBPIXEL, PC_MEDIUM)
#define QZ_WARP_PROJECTIVE_INSTANCES(X)   \
  X(BO_REPEAT, QO_PIXEL, PC_PRECISE)      \
  X(BO_REPEAT, QO_PIXEL, PC_MEDIUM)       \
  X(BO_REPEAT, QO_SUBPIXEL, PC_PRECISE)   \
  X(BO_REPEAT, QO_SUBPIXEL, PC_MEDIUM)    \
  X(BO_CONSTANT, QO_PIXEL, PC_PRECISE)    \
  X(BO_CONSTANT, QO_PIXEL, PC_MEDIUM)     \
  X(BO_CONSTANT, QO_PIXEL, PC_LOW)        \
  X(BO_CONSTANT, QO_SUBPIXEL, PC_PRECISE) \
  X(BO_CONSTANT, QO_SUBPIXEL, PC_MEDIUM)  \
  X(BO_VOID, QO_SUBPIXEL, PC_PRECISE)
#define QZ_WARP_ROTATE_INSTANCES(X)          \
  X(std::uint8_t, BO_REPEAT, QO_PIXEL)       \
  X(std::uint8_t, BO_REPEAT, QO_SUBPIXEL)    \
  X(std::uint8_t, BO_SYMMETRIC, QO_SUBPIXEL) \
  X(std::uint8_t, BO_CONSTANT, QO_PIXEL)     \
  X(std::uint8_t, BO_CONSTANT, QO_SUBPIXEL)  \
  X(real32_t, BO_CONSTANT, QO_PIXEL)
#define QZ_WARP_SKEW_INSTANCES(X)         \
  X(BO_CONSTANT, QO_PIXEL, PC_PRECISE)    \
  X(BO_CONSTANT, QO_SUBPIXEL, PC_PRECISE) \
  X(BO_CONSTANT, QO_SUBPIXEL, PC_MEDIUM)

#define QZ_AFFINE(T, BO, QO, PC) \
  template <>                    \
  MinResult TransformAffine<T, BO, QO, PC>(PixImg&, const PixImg&, const real32_t (*)[3], const T*);
QZ_WARP_AFFINE_INSTANCES(QZ_AFFINE)
#undef QZ_AFFINE

#define QZ_PROJECTIVE(BO, QO, PC)                                                                       \
  template <>                                                                                            \
  MinResult TransformProjective<std::uint8_t, BO, QO, PC>(PixImg&, const PixImg&, const real32_t (*)[3], \
                                                          const std::uint8_t*);
QZ_WARP_PROJECTIVE_INSTANCES(QZ_PROJECTIVE)
#undef QZ_PROJECTIVE

#define QZ_ROTATE(T, BO, QO) \
  template <>                \
  MinResult TransformRotate<T, BO, QO>(PixImg&, const PixImg&, real32_t, const T*);
QZ_WARP_ROTATE_INSTANCES(QZ_ROTATE)
#undef QZ_ROTATE

#define QZ_SKEW(BO, QO, PC) \
  template <>               \
  MinResult TransformSkew<std::uint8_t, BO, QO, PC>(PixImg&, const PixImg&, real32_t, bool, const std::uint8_t*);
QZ_WARP_SKEW_INSTANCES(QZ_SKEW)
#undef QZ_SKEW

}  // namespace piximg

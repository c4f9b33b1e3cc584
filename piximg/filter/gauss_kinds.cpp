// Kinds 1 and 2 of the Gaussian filter: the per-option adapters, which hand
// a call on to the kind's entry of its sample type with the option as a
// value, and the answers of the types that have no such filter.

#include <cstdint>

#include "piximg/filter/gauss_kernels.h"

// The six integer types without smoothing have no tent filter: a non-zero
// sigma is refused rather than answered with a destination left as it was.
template <typename T>
int GaussFilterKind2Stub(PixImg&, const PixImg&, int, const T*, float, float) {
  return piximg::NOT_IMPLEMENTED;
}

template <typename T, BorderOption BO>
int GaussFilterKind1Kernel(PixImg& dst, const PixImg& src, int wing_x, int wing_y, float sigma_x,
                           float sigma_y, const T* border_value) {
  if constexpr (kGaussSmoothedType<T>)
    return GaussKindAdapter<T, BO, GaussFilterKind1Vector<T>>(dst, src, sigma_x, sigma_y,
                                                              border_value);
  else
    return GaussFilterKernel<T, BO>(dst, src, wing_x, wing_y, sigma_x, sigma_y, border_value);
}

template <typename T, BorderOption BO>
int GaussFilterKind2Kernel(PixImg& dst, const PixImg& src, int, int, float sigma_x,
                           float sigma_y, const T* border_value) {
  if constexpr (kGaussSmoothedType<T>)
    return GaussKindAdapter<T, BO, GaussFilterKind2Vector<T>>(dst, src, sigma_x, sigma_y,
                                                              border_value);
  else
    return GaussKindAdapter<T, BO, GaussFilterKind2Stub<T>>(dst, src, sigma_x, sigma_y,
                                                            border_value);
}

#define QZ_GAUSS_KINDS_FOR_BORDER(T, BO)                                                         \
  template int GaussFilterKind1Kernel<T, BO>(PixImg&, const PixImg&, int, int, float, float, \
                                             const T*);                                    \
  template int GaussFilterKind2Kernel<T, BO>(PixImg&, const PixImg&, int, int, float, float, \
                                             const T*);
#define QZ_GAUSS_KINDS_FOR_TYPE(T)               \
  QZ_GAUSS_KINDS_FOR_BORDER(T, BO_IGNORE)        \
  QZ_GAUSS_KINDS_FOR_BORDER(T, BO_REPEAT)        \
  QZ_GAUSS_KINDS_FOR_BORDER(T, BO_CYCLIC)        \
  QZ_GAUSS_KINDS_FOR_BORDER(T, BO_SYMMETRIC)     \
  QZ_GAUSS_KINDS_FOR_BORDER(T, BO_CONSTANT)      \
  QZ_GAUSS_KINDS_FOR_BORDER(T, BO_VOID)

QZ_GAUSS_KINDS_FOR_TYPE(std::uint8_t)
QZ_GAUSS_KINDS_FOR_TYPE(std::uint16_t)
QZ_GAUSS_KINDS_FOR_TYPE(std::uint32_t)
QZ_GAUSS_KINDS_FOR_TYPE(std::uint64_t)
QZ_GAUSS_KINDS_FOR_TYPE(std::int8_t)
QZ_GAUSS_KINDS_FOR_TYPE(std::int16_t)
QZ_GAUSS_KINDS_FOR_TYPE(std::int32_t)
QZ_GAUSS_KINDS_FOR_TYPE(std::int64_t)
QZ_GAUSS_KINDS_FOR_TYPE(real32_t)
QZ_GAUSS_KINDS_FOR_TYPE(real64_t)
#undef QZ_GAUSS_KINDS_FOR_TYPE
#undef QZ_GAUSS_KINDS_FOR_BORDER

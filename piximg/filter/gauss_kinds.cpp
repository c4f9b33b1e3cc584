// Kinds 1 and 2 of the Gaussian filter. The six integer types without
// smoothing (uint32, uint64, int8, int16, int32, int64) answer every kind as
// kind 0 does: a copy when both sigmas are 0, else -8 with dst untouched. The
// recursive, triple-box and tent kernels of uint8, uint16, real32 and real64
// join here; until then those combinations answer -8.

#include <cstdint>
#include <type_traits>

#include "piximg/filter/gauss_kernels.h"

namespace {

template <typename T>
constexpr bool kHasOtherKinds = std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::uint16_t> ||
                                std::is_floating_point_v<T>;

}  // namespace

template <typename T, BorderOption BO>
int GaussFilterKind1Kernel(PixImg& dst, const PixImg& src, int wing_x, int wing_y, float sigma_x,
                           float sigma_y, const T* border_value) {
  if constexpr (kHasOtherKinds<T>)
    return piximg::NOT_IMPLEMENTED;
  else
    return GaussFilterKernel<T, BO>(dst, src, wing_x, wing_y, sigma_x, sigma_y, border_value);
}

template <typename T, BorderOption BO>
int GaussFilterKind2Kernel(PixImg& dst, const PixImg& src, int wing_x, int wing_y, float sigma_x,
                           float sigma_y, const T* border_value) {
  if constexpr (kHasOtherKinds<T>)
    return piximg::NOT_IMPLEMENTED;
  else
    return GaussFilterKernel<T, BO>(dst, src, wing_x, wing_y, sigma_x, sigma_y, border_value);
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

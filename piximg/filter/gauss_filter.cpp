// GaussFilterImage: the entry's checks and wings, and one driver per border
// option, kind and sample type (GaussFilterDriver), which checks the images,
// gives the kernel a source that writing dst cannot disturb, and calls it.
// The kernels answer in the piximg family of codes; the entry, a plain core
// function, names its results in the plain family.

#include "piximg/gauss_filter.h"

#include <climits>
#include <cmath>
#include <cstdint>

#include "piximg/filter/gauss_kernels.h"
#include "piximg/internal/block_bounds.h"
#include "piximg/internal/by_sample_size.h"
#include "piximg/record.h"

namespace {

using Driver = int (*)(PixImg* dst, const PixImg* src, int wing_x, int wing_y,
                       const void* border_value, float sigma_x, float sigma_y);

template <typename T, BorderOption BO, int kKind>
int CallKernel(PixImg& dst, const PixImg& src, int wing_x, int wing_y, float sigma_x,
               float sigma_y, const T* border_value) {
  if constexpr (kKind == 0)
    return GaussFilterKernel<T, BO>(dst, src, wing_x, wing_y, sigma_x, sigma_y, border_value);
  else if constexpr (kKind == 1)
    return GaussFilterKind1Kernel<T, BO>(dst, src, wing_x, wing_y, sigma_x, sigma_y, border_value);
  else
    return GaussFilterKind2Kernel<T, BO>(dst, src, wing_x, wing_y, sigma_x, sigma_y, border_value);
}

template <typename T, BorderOption BO, int kKind>
int GaussFilterDriver(PixImg* dst, const PixImg* src, int wing_x, int wing_y,
                      const void* border_value, float sigma_x, float sigma_y) {
  if (const int rc = piximg::AssureImageIsAllocated<CT_CONTRACT>(*dst); rc < 0) return rc;
  if (const int rc = piximg::AssureImageIsAllocated<CT_CONTRACT>(*src); rc < 0) return rc;
  if (const int rc = piximg::Compare2DSizes<CT_CONTRACT>(*src, *dst); rc < 0) return rc;
  if (dst->scalar_type != kPixTypeOf<T> || src->scalar_type != kPixTypeOf<T>) return MR_BAD_ARGS;
  if (BO == BO_CONSTANT && border_value == nullptr) return MR_BAD_ARGS;
  if (!(sigma_x >= 0.0f) || !(sigma_y >= 0.0f) || !std::isfinite(sigma_x) ||
      !std::isfinite(sigma_y))
    return MR_BAD_ARGS;
  if (dst->channels != src->channels) return MR_BAD_ARGS;
  if (wing_y < 0) wing_y = GaussDerivedWing(sigma_y);
  if (wing_x < 0) wing_x = GaussDerivedWing(sigma_x);
  if (wing_x > kGaussWingLimit || wing_y > kGaussWingLimit) return MR_BAD_ARGS;

  // Under BO_IGNORE the kernel reads the wings' margins around src: they must
  // lie in src's block, and a dst that shares their memory (src itself, in
  // place) makes the kernel read a copy of src with its margins.
  int mx = 0, my = 0;
  if (BO == BO_IGNORE) GaussKindMargins<T>(kKind, wing_x, wing_y, sigma_x, sigma_y, mx, my);
  if (src->width + 2 * std::int64_t{mx} > INT_MAX || src->height + 2 * std::int64_t{my} > INT_MAX)
    return MR_BAD_ARGS;
  if (!piximg_internal::RectangleInsideBlock(*src, -std::int64_t{mx}, -std::int64_t{my},
                                             src->width + 2 * std::int64_t{mx},
                                             src->height + 2 * std::int64_t{my}))
    return MR_BAD_ARGS;
  // An image without samples writes nothing, and its margins (which a
  // widened view of no pixels cannot vouch for) are never read.
  if (src->width == 0 || src->height == 0) return 0;
  const int relation = CheckImageOverlap(*src, *dst);
  if (relation < 0) return MR_BAD_ARGS;
  bool with_margins = false;
  if (mx > 0 || my > 0) {
    PixImg area{};
    MakeRegionView(area, *src, -mx, -my, src->width + 2 * mx, src->height + 2 * my, false);
    with_margins = relation == 0 || CheckImageOverlap(area, *dst) != 1;
  }
  piximg::ImageGuard holder;
  PixImg source{};
  if (with_margins) {
    const auto unalias = piximg::BySampleSize<T>(
        UnaliasSourceWithMargins8, UnaliasSourceWithMargins8, UnaliasSourceWithMargins16,
        UnaliasSourceWithMargins32, UnaliasSourceWithMargins64);
    // Protecting src itself makes the copy.
    if (const int rc = unalias(source, holder.get(), *src, mx, mx, my, my, *src); rc < 0) return rc;
  } else {
    const auto unalias = piximg::BySampleSize<T>(UnaliasSourceImage8, UnaliasSourceImage8,
                                                 UnaliasSourceImage16, UnaliasSourceImage32,
                                                 UnaliasSourceImage64);
    if (const int rc = unalias(holder.get(), *src, *dst); rc < 0) return rc;
    source = holder.get();
  }
  return CallKernel<T, BO, kKind>(*dst, source, wing_x, wing_y, sigma_x, sigma_y,
                                  static_cast<const T*>(border_value));
}

// The drivers of one sample type, by kind and border option.
template <typename T>
constexpr Driver kDriversOf[3][6] = {
    {GaussFilterDriver<T, BO_IGNORE, 0>, GaussFilterDriver<T, BO_REPEAT, 0>,
     GaussFilterDriver<T, BO_CYCLIC, 0>, GaussFilterDriver<T, BO_SYMMETRIC, 0>,
     GaussFilterDriver<T, BO_CONSTANT, 0>, GaussFilterDriver<T, BO_VOID, 0>},
    {GaussFilterDriver<T, BO_IGNORE, 1>, GaussFilterDriver<T, BO_REPEAT, 1>,
     GaussFilterDriver<T, BO_CYCLIC, 1>, GaussFilterDriver<T, BO_SYMMETRIC, 1>,
     GaussFilterDriver<T, BO_CONSTANT, 1>, GaussFilterDriver<T, BO_VOID, 1>},
    {GaussFilterDriver<T, BO_IGNORE, 2>, GaussFilterDriver<T, BO_REPEAT, 2>,
     GaussFilterDriver<T, BO_CYCLIC, 2>, GaussFilterDriver<T, BO_SYMMETRIC, 2>,
     GaussFilterDriver<T, BO_CONSTANT, 2>, GaussFilterDriver<T, BO_VOID, 2>},
};

Driver DriverFor(int type, int kind, int border) {
  switch (type) {
    case TYP_UINT8: return kDriversOf<std::uint8_t>[kind][border];
    case TYP_UINT16: return kDriversOf<std::uint16_t>[kind][border];
    case TYP_UINT32: return kDriversOf<std::uint32_t>[kind][border];
    case TYP_UINT64: return kDriversOf<std::uint64_t>[kind][border];
    case TYP_INT8: return kDriversOf<std::int8_t>[kind][border];
    case TYP_INT16: return kDriversOf<std::int16_t>[kind][border];
    case TYP_INT32: return kDriversOf<std::int32_t>[kind][border];
    case TYP_INT64: return kDriversOf<std::int64_t>[kind][border];
    case TYP_REAL32: return kDriversOf<real32_t>[kind][border];
    case TYP_REAL64: return kDriversOf<real64_t>[kind][border];
    default: return nullptr;
  }
}

}  // namespace

int GaussFilterImage(PixImg* dst, const PixImg* src, float sigma_x, float sigma_y,
                     BorderOption border, int kind, const void* border_value) {
  if (dst == nullptr || src == nullptr) return MR_BAD_ARGS;
  if (dst->scalar_type != src->scalar_type || src->scalar_type < 0) return MR_BAD_ARGS;
  const int wing_x = GaussEntryWing(sigma_x), wing_y = GaussEntryWing(sigma_y);
  if (static_cast<std::uint32_t>(border) > BO_VOID) return MR_NOT_IMPLEMENTED;
  if (kind < 0 || kind > 2) return MR_NOT_IMPLEMENTED;
  const Driver driver = DriverFor(src->scalar_type, kind, border);
  if (driver == nullptr) return MR_NOT_IMPLEMENTED;
  const int rc = driver(dst, src, wing_x, wing_y, border_value, sigma_x, sigma_y);
  // The kernels' codes in the plain family: not implemented, internal error.
  if (rc == piximg::NOT_IMPLEMENTED) return MR_NOT_IMPLEMENTED;
  if (rc == piximg::INTERNAL_ERROR) return MR_INTERNAL_ERROR;
  return rc;
}

// piximg::FilterMedian: the checks of the fixed-border median entries, the
// source that writing dst cannot disturb, and the median engine of the rank
// filters.

#include "piximg/filter_median.h"

#include <cstdint>
#include <new>
#include <stdexcept>

#include "piximg/copy.h"
#include "piximg/internal/block_bounds.h"
#include "piximg/rank/rank_window.h"
#include "piximg/record.h"

namespace {

template <BorderOption BO>
int FilterMedianUint8(PixImg& dst, const PixImg& src, int wing_x, int wing_y,
                      const std::uint8_t* border_value) {
  if (const int rc = piximg::AssureImageIsAllocated<CT_CONTRACT>(dst); rc < 0) return rc;
  if (const int rc = piximg::AssureImageIsAllocated<CT_CONTRACT>(src); rc < 0) return rc;
  if (const int rc = piximg::Compare2DSizes<CT_CONTRACT>(src, dst); rc < 0) return rc;
  if (dst.scalar_type != TYP_UINT8 || src.scalar_type != TYP_UINT8) return piximg::CONTRACT_VIOLATION;
  if (border_value != nullptr || wing_x < 0 || wing_y < 0) return piximg::CONTRACT_VIOLATION;
  // Both images are read with dst's channel count.
  if (dst.channels != src.channels) return piximg::CONTRACT_VIOLATION;
  // The histogram counts of one window stay within 32 bits.
  const std::int64_t wx = wing_x, wy = wing_y;
  if (2 * wx + 1 > INT32_MAX || 2 * wy + 1 > INT32_MAX || (2 * wx + 1) * (2 * wy + 1) > INT32_MAX)
    return piximg::CONTRACT_VIOLATION;
  if (dst.channels < 1 || dst.channels > 16) return MR_NOT_IMPLEMENTED;
  const int relation = CheckImageOverlap(src, dst);
  if (relation < 0) return piximg::CONTRACT_VIOLATION;
  if (src.width == 0 || src.height == 0) return 0;
  if (wx + wy == 0) return relation == 0 ? 0 : CopyImageRows8(dst, src);
  piximg::ImageGuard holder;
  PixImg source{};
  if (BO == BO_IGNORE) {
    if (!piximg_internal::RectangleInsideBlock(src, -wx, -wy, src.width + 2 * wx, src.height + 2 * wy))
      return piximg::CONTRACT_VIOLATION;
    // In place, a copy of src with its margins.
    if (const int rc = UnaliasSourceWithMargins8(source, holder.get(), src, wing_x, wing_x, wing_y,
                                                 wing_y, dst);
        rc < 0)
      return rc == MR_NO_MEMORY ? piximg::MEMORY_ERROR : piximg::CONTRACT_VIOLATION;
  } else {
    if (const int rc = UnaliasSourceImage8(holder.get(), src, dst); rc < 0)
      return rc == MR_NO_MEMORY ? piximg::MEMORY_ERROR : piximg::CONTRACT_VIOLATION;
    source = holder.get();
  }
  try {
    return MedianFilterWindows(dst, source, wing_x, wing_y, BO);
  } catch (const std::bad_alloc&) {
    return piximg::MEMORY_ERROR;
  } catch (const std::length_error&) {
    return piximg::MEMORY_ERROR;
  }
}

}  // namespace

namespace piximg {

template <>
int FilterMedian<std::uint8_t, BO_REPEAT>(PixImg& dst, const PixImg& src, int wing_x, int wing_y,
                                          const std::uint8_t* border_value) {
  return FilterMedianUint8<BO_REPEAT>(dst, src, wing_x, wing_y, border_value);
}

template <>
int FilterMedian<std::uint8_t, BO_VOID>(PixImg& dst, const PixImg& src, int wing_x, int wing_y,
                                        const std::uint8_t* border_value) {
  return FilterMedianUint8<BO_VOID>(dst, src, wing_x, wing_y, border_value);
}

template <>
int FilterMedian<std::uint8_t, BO_IGNORE>(PixImg& dst, const PixImg& src, int wing_x, int wing_y,
                                          const std::uint8_t* border_value) {
  return FilterMedianUint8<BO_IGNORE>(dst, src, wing_x, wing_y, border_value);
}

}  // namespace piximg

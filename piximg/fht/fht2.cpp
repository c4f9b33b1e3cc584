// The validating one-quadrant entry. Beyond the first destination, every
// destination the call will write is checked as strictly, and the levels and
// the shear are refused outside what the kernel can honour, so that no call
// can read or write outside its images.

#include <cmath>
#include <cstdint>

#include "piximg/fht.h"
#include "piximg/fht/internal/fht2_kernel.h"
#include "piximg/record.h"

namespace piximg {

template <>
int FHT2<std::uint16_t, std::uint8_t, COOP_ADD>(PixImg* const* p_dst, const PixImg& src, int level_from,
                                                int level_to, bool areLinesVertical, bool clockwise,
                                                float shear) {
  if (p_dst == nullptr || p_dst[0] == nullptr) return CONTRACT_VIOLATION;
  const PixImg& first = *p_dst[0];
  int rc = AssureImageIsAllocated<CT_CONTRACT>(first);
  if (rc < 0) return rc;
  if ((rc = AssureImageIsAllocated<CT_CONTRACT>(src)) < 0) return rc;
  if (first.scalar_type != TYP_UINT16 || src.scalar_type != TYP_UINT8) return CONTRACT_VIOLATION;
  const bool shape_ok = areLinesVertical ? (src.width == first.width && src.height == first.height)
                                         : (src.width == first.height && src.height == first.width);
  if (!shape_ok || src.channels != first.channels) return CONTRACT_VIOLATION;
  if (std::isnan(shear)) shear = 0.0f;
  if (shear < 0.0f || std::isinf(shear)) return CONTRACT_VIOLATION;
  // The largest rotation, of the last line, must fit the kernel's int.
  const double last = static_cast<double>(static_cast<float>(first.height > 0 ? first.height - 1 : 0) * shear);
  if (last >= 2147483648.0) return CONTRACT_VIOLATION;
  const int levels = FHT2LevelCount(first.height);
  if (level_from < 0 || level_from > level_to || level_to > levels) return CONTRACT_VIOLATION;
  // Destinations the call writes: one per level from level_from to level_to.
  for (int k = 0; k <= level_to - level_from; ++k) {
    const PixImg* d = p_dst[k];
    if (d == nullptr) return CONTRACT_VIOLATION;
    if (k > 0) {
      if ((rc = AssureImageIsAllocated<CT_CONTRACT>(*d)) < 0) return rc;
      if (d->scalar_type != TYP_UINT16 || d->width != first.width || d->height != first.height ||
          d->channels != first.channels)
        return CONTRACT_VIOLATION;
      for (int j = 0; j < k; ++j)
        if (CheckImageOverlap(*d, *p_dst[j]) != 1) return CONTRACT_VIOLATION;
    }
    if (IsImageNonEmpty(*d) && IsImageNonEmpty(src) && CheckImageOverlap(*d, src) != 1) return CONTRACT_VIOLATION;
  }
  return FHT2Kernel<std::uint16_t, std::uint8_t, COOP_ADD>(p_dst, src, level_from, level_to, areLinesVertical,
                                                           clockwise, shear);
}

}  // namespace piximg

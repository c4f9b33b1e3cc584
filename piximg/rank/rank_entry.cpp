// The checks and source preparation shared by the median and range-mean
// entries.

#include <cstdint>

#include "piximg/copy.h"
#include "piximg/internal/block_bounds.h"
#include "piximg/rank/rank_window.h"

int PrepareRankFilter(const RankFilterCall& call, piximg::ImageGuard& holder, PixImg& source) {
  PixImg* dst = call.dst;
  const PixImg* src = call.src;
  if (dst == nullptr || src == nullptr) return MR_BAD_ARGS;
  if (piximg::CompareImageFormats(*dst, *src) != 0) return MR_BAD_ARGS;
  if (dst->scalar_type != TYP_UINT8) return MR_BAD_ARGS;
  if (call.wing_x < 0 || call.wing_y < 0) return MR_BAD_ARGS;
  if (call.border < BO_IGNORE || call.border > BO_VOID) return MR_BAD_ARGS;
  if (call.border == BO_CONSTANT && call.border_value == nullptr) return MR_BAD_ARGS;
  if (dst->channels < 1 || dst->channels > 16) return MR_NOT_IMPLEMENTED;
  if (piximg::AssureImageIsAllocated<CT_CONTRACT>(*dst) < 0 ||
      piximg::AssureImageIsAllocated<CT_CONTRACT>(*src) < 0)
    return MR_BAD_ARGS;
  const int relation = CheckImageOverlap(*src, *dst);
  if (relation < 0) return MR_BAD_ARGS;

  // 64-bit: wings up to INT_MAX leave the image unfiltered without overflow.
  const std::int64_t wx = call.wing_x, wy = call.wing_y;
  if (wx + wy == 0 || src->width < 2 * wx || src->height < 2 * wy) {
    if (relation != 0) CopyImageRows8(*dst, *src);
    return 0;
  }
  if (call.border == BO_IGNORE) {
    if (relation != 0 &&
        !piximg_internal::RectangleInsideBlock(*src, -wx, -wy, src->width + 2 * wx, src->height + 2 * wy))
      return MR_BAD_ARGS;
    PixImg view{};
    if (const int rc = UnaliasSourceWithMargins8(view, holder.get(), *src, call.wing_x, call.wing_x,
                                                 call.wing_y, call.wing_y, *dst);
        rc < 0)
      return rc == MR_NO_MEMORY ? MR_NO_MEMORY : MR_BAD_ARGS;
    source = view;
    return 1;
  }
  if (const int rc = UnaliasSourceImage8(holder.get(), *src, *dst); rc < 0)
    return rc == MR_NO_MEMORY ? MR_NO_MEMORY : MR_BAD_ARGS;
  source = holder.get();
  return 1;
}

// The edge detector's arithmetic entries: MergeImage and GetImageValueBounds
// under the names and operand types the edge code calls them by.

#include "piximg/edge_arith.h"

#include "piximg/copy.h"
#include "piximg/merge_image.h"
#include "piximg/record.h"
#include "piximg/value_bounds.h"

namespace {

int Merge(PixImg* dst, const PixImg* a, const PixImg* b, BiOp op, int type) {
  if (dst == nullptr || a == nullptr || b == nullptr) return MR_BAD_ARGS;
  if (dst->scalar_type != type) return MR_BAD_ARGS;
  // Two single rows make one row of results, which every row of dst takes.
  if (dst->height > 1 && a->height == 1 && b->height == 1 && a->width == dst->width &&
      b->width == dst->width && a->channels == dst->channels && b->channels == dst->channels) {
    PixImg first{}, rest{};
    MakeRegionView(first, *dst, 0, 0, dst->width, 1, false);
    if (const int rc = MergeImage(&first, a, b, op); rc < 0) return rc;
    for (int y = 1; y < dst->height; ++y) {
      MakeRegionView(rest, *dst, 0, y, dst->width, 1, false);
      CopyImageRowsBySampleSize(rest, first);
    }
    return 0;
  }
  return MergeImage(dst, a, b, op);
}

}  // namespace

int MergeImageMinUint8(PixImg* dst, const PixImg* a, const PixImg* b) {
  return Merge(dst, a, b, BIOP_MIN, TYP_UINT8);
}
int MergeImageDifUint8(PixImg* dst, const PixImg* a, const PixImg* b) {
  return Merge(dst, a, b, BIOP_DIF, TYP_UINT8);
}
int MergeImageDifReal32(PixImg* dst, const PixImg* a, const PixImg* b) {
  return Merge(dst, a, b, BIOP_DIF, TYP_REAL32);
}
int MergeImageMulReal32(PixImg* dst, const PixImg* a, const PixImg* b) {
  return Merge(dst, a, b, BIOP_MUL, TYP_REAL32);
}
int MergeImageEucReal32(PixImg* dst, const PixImg* a, const PixImg* b) {
  return Merge(dst, a, b, BIOP_EUC, TYP_REAL32);
}

int GetImageValueBoundsReal32(real32_t* min_value, real32_t* max_value, const PixImg* image) {
  if (image == nullptr || image->scalar_type != TYP_REAL32) return MR_BAD_ARGS;
  return GetImageValueBounds(min_value, max_value, image);
}

// The general resampler: the gate, the one-bit rules, and the choice between
// enlarging, shrinking, and shrinking one axis into a temporary before
// enlarging the other.

#include "piximg/scale_with_quality.h"

#include "piximg/copy.h"
#include "piximg/downscale_area.h"
#include "piximg/enlarge_image.h"
#include "piximg/internal/with_typed_sample.h"
#include "piximg/record.h"
#include "piximg/scale/scaling_pair.h"

namespace {

int Shrink(PixImg* dst, const PixImg* src) {
  if (dst->scalar_type == TYP_REAL16) return ShrinkImageReal16(dst, src);
  return piximg::WithTypedSample(dst->scalar_type, MR_NOT_IMPLEMENTED, [&](auto sample) {
    return DownscaleImageByArea<decltype(sample)>(dst, src);
  });
}

int Enlarge(PixImg* dst, const PixImg* src, int quality) {
  if (dst->scalar_type == TYP_REAL16) return EnlargeImageReal16(dst, src, quality);
  if (quality != QO_PIXEL && quality != QO_SUBPIXEL) return MR_NOT_IMPLEMENTED;
  return piximg::WithTypedSample(dst->scalar_type, MR_NOT_IMPLEMENTED, [&](auto sample) {
    using T = decltype(sample);
    return quality == QO_PIXEL ? EnlargeImageNearest<T>(dst, src) : EnlargeImageBilinear<T>(dst, src);
  });
}

int ShrinkBranch(PixImg* dst, const PixImg* src, int quality) {
  if (quality != QO_PIXEL && quality != QO_SUBPIXEL) return MR_NOT_IMPLEMENTED;
  int result;
  if (!CheckScalingPair(dst, src, ScalingRelation::kShrink, -1, result)) return result;
  return Shrink(dst, src);
}

// One axis grows while the other shrinks: the shrinking axis goes first,
// into a temporary of width x height (dst's extent along the shrinking axis,
// src's along the other).
int TwoPassBranch(PixImg* dst, const PixImg* src, int quality, int width, int height) {
  // Both records are checked before anything is allocated from them.
  if (const int rc = piximg::AssureImageIsAllocated<CT_CONTRACT>(*dst); rc < 0) return rc;
  if (const int rc = piximg::AssureImageIsAllocated<CT_CONTRACT>(*src); rc < 0) return rc;
  if (dst->scalar_type != src->scalar_type || dst->channels != src->channels) return MR_BAD_ARGS;
  piximg::ImageGuard middle;
  middle->scalar_type = src->scalar_type;
  middle->channels = src->channels;
  middle->width = width;
  middle->height = height;
  if (piximg_raw::AllocImageRaw(middle.get(), 16) < 0) return MR_NO_MEMORY;
  if (quality != QO_PIXEL && quality != QO_SUBPIXEL) return MR_NOT_IMPLEMENTED;
  if (width > 0 && height > 0) {
    if (const int rc = Shrink(&middle.get(), src); rc < 0) return rc;
  }
  return Enlarge(dst, &middle.get(), quality);
}

}  // namespace

int ScaleImageWithQuality(PixImg* dst, const PixImg* src, int quality) {
  if (dst == nullptr) return MR_BAD_ARGS;
  if (dst->scalar_type < 0) return dst->scalar_type;
  if (dst->scalar_type > TYP_REAL64) return MR_NOT_IMPLEMENTED;
  if (src == nullptr) return MR_BAD_ARGS;

  if (dst->scalar_type == TYP_UINT1) {
    // The quality is never read: one-bit images are only ever copied.
    if (const int rc = piximg::AssureImageIsAllocated<CT_CONTRACT>(*dst); rc < 0) return rc;
    if (const int rc = piximg::AssureImageIsAllocated<CT_CONTRACT>(*src); rc < 0) return rc;
    if (dst->channels != src->channels || dst->scalar_type != src->scalar_type) return MR_BAD_ARGS;
    if (dst->width == 0 || dst->height == 0) return 0;
    if (src->width == 0 || src->height == 0) return MR_BAD_ARGS;
    if (dst->width != src->width || dst->height != src->height) return MR_NOT_IMPLEMENTED;
    return CopyImageRows1(*dst, *src);
  }

  const int dw = dst->width, dh = dst->height, sw = src->width, sh = src->height;
  if (dw > sw) {
    if (dh >= sh) return Enlarge(dst, src, quality);
    return TwoPassBranch(dst, src, quality, sw, dh);
  }
  if (dh > sh) {
    if (dw == sw) return Enlarge(dst, src, quality);
    return TwoPassBranch(dst, src, quality, dw, sh);
  }
  return ShrinkBranch(dst, src, quality);
}

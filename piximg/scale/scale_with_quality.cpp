// The general resampler's gate: type and quality dispatch, the one-bit and
// half-precision rules, and the hand-over of shrinks to area downscaling.

#include "piximg/scale_with_quality.h"

#include "piximg/copy.h"
#include "piximg/downscale_area.h"
#include "piximg/internal/with_typed_sample.h"
#include "piximg/record.h"

namespace {

// The checks every resize of a pair runs first. Answers 1 when the caller
// should go on; otherwise the call's result (0 for an empty destination).
int CheckPair(const PixImg& dst, const PixImg& src) {
  if (const int rc = piximg::AssureImageIsAllocated<CT_CONTRACT>(dst); rc < 0) return rc;
  if (const int rc = piximg::AssureImageIsAllocated<CT_CONTRACT>(src); rc < 0) return rc;
  if (dst.channels != src.channels || dst.scalar_type != src.scalar_type) return MR_BAD_ARGS;
  if (dst.width == 0 || dst.height == 0) return 0;
  if (src.width == 0 || src.height == 0) return MR_BAD_ARGS;
  return 1;
}

int Downscale(PixImg* dst, const PixImg* src) {
  // Half-precision samples are not averaged.
  return piximg::WithTypedSample(dst->scalar_type, MR_NOT_IMPLEMENTED, [&](auto sample) {
    return DownscaleImageByArea<decltype(sample)>(dst, src);
  });
}

}  // namespace

int ScaleImageWithQuality(PixImg* dst, const PixImg* src, int quality) {
  if (dst == nullptr) return MR_BAD_ARGS;
  if (dst->scalar_type < 0) return dst->scalar_type;
  if (dst->scalar_type > TYP_REAL64) return MR_NOT_IMPLEMENTED;
  if (src == nullptr) return MR_BAD_ARGS;

  if (dst->scalar_type == TYP_UINT1) {
    if (const int rc = CheckPair(*dst, *src); rc <= 0) return rc;
    if (dst->width != src->width || dst->height != src->height) return MR_NOT_IMPLEMENTED;
    return CopyImageRows1(*dst, *src);
  }

  if (quality != QO_PIXEL && quality != QO_SUBPIXEL) return MR_NOT_IMPLEMENTED;
  const bool grows = dst->width > src->width || dst->height > src->height;
  if (const int rc = CheckPair(*dst, *src); rc <= 0) return rc;
  if (dst->width == src->width && dst->height == src->height) return CopyImageRowsBySampleSize(*dst, *src);
  if (grows) return MR_NOT_IMPLEMENTED;
  return Downscale(dst, src);
}

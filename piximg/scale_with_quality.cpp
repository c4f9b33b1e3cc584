// The general resampler's gate: type and quality dispatch, the one-bit and
// half-precision rules, and the hand-over of shrinks to area downscaling.

#include "piximg/scale_with_quality.h"

#include "piximg/copy.h"
#include "piximg/downscale_area.h"
#include "piximg/record.h"

namespace {

// The checks every resize of a pair runs first. Answers 1 when the caller
// should go on; otherwise the call's result (0 for an empty destination).
int CheckPair(const PixImg& dst, const PixImg& src) {
  if (const int rc = piximg::AssureImageIsAllocated<CT_CONTRACT>(dst); rc < 0) return rc;
  if (const int rc = piximg::AssureImageIsAllocated<CT_CONTRACT>(src); rc < 0) return rc;
  if (dst.channels != src.channels || dst.scalar_type != src.scalar_type) return -1;
  if (dst.width == 0 || dst.height == 0) return 0;
  if (src.width == 0 || src.height == 0) return -1;
  return 1;
}

int CopyRows(PixImg& dst, const PixImg& src) {
  switch (ByteSizeOfPixType(dst.scalar_type)) {
    case 1: return CopyImageRows8(dst, src);
    case 2: return CopyImageRows16(dst, src);
    case 4: return CopyImageRows32(dst, src);
    default: return CopyImageRows64(dst, src);
  }
}

int Downscale(PixImg* dst, const PixImg* src) {
  switch (dst->scalar_type) {
    case TYP_UINT8: return DownscaleImageByArea<std::uint8_t>(dst, src);
    case TYP_UINT16: return DownscaleImageByArea<std::uint16_t>(dst, src);
    case TYP_UINT32: return DownscaleImageByArea<std::uint32_t>(dst, src);
    case TYP_UINT64: return DownscaleImageByArea<std::uint64_t>(dst, src);
    case TYP_INT8: return DownscaleImageByArea<std::int8_t>(dst, src);
    case TYP_INT16: return DownscaleImageByArea<std::int16_t>(dst, src);
    case TYP_INT32: return DownscaleImageByArea<std::int32_t>(dst, src);
    case TYP_INT64: return DownscaleImageByArea<std::int64_t>(dst, src);
    case TYP_REAL32: return DownscaleImageByArea<real32_t>(dst, src);
    case TYP_REAL64: return DownscaleImageByArea<real64_t>(dst, src);
    default: return -3;  // half precision: no averaging
  }
}

}  // namespace

int ScaleImageWithQuality(PixImg* dst, const PixImg* src, int quality) {
  if (dst == nullptr) return -1;
  if (dst->scalar_type < 0) return dst->scalar_type;
  if (dst->scalar_type > TYP_REAL64) return -3;
  if (src == nullptr) return -1;

  if (dst->scalar_type == TYP_UINT1) {
    if (const int rc = CheckPair(*dst, *src); rc <= 0) return rc;
    if (dst->width != src->width || dst->height != src->height) return -3;
    return CopyImageRows1(*dst, *src);
  }

  if (quality != QO_PIXEL && quality != QO_SUBPIXEL) return -3;
  const bool grows = dst->width > src->width || dst->height > src->height;
  if (const int rc = CheckPair(*dst, *src); rc <= 0) return rc;
  if (dst->width == src->width && dst->height == src->height) return CopyRows(*dst, *src);
  if (grows) return -3;
  return Downscale(dst, src);
}

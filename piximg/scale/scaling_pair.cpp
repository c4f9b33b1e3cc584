// The resampler's pair check and its half-precision shrink.

#include "piximg/scale/scaling_pair.h"

#include "piximg/copy.h"
#include "piximg/record.h"

bool CheckScalingPair(PixImg* dst, const PixImg* src, ScalingRelation relation, int type,
                      int& result) {
  result = MR_BAD_ARGS;
  if (dst == nullptr || src == nullptr) return false;
  if ((result = piximg::AssureImageIsAllocated<CT_CONTRACT>(*dst)) < 0) return false;
  if ((result = piximg::AssureImageIsAllocated<CT_CONTRACT>(*src)) < 0) return false;
  result = MR_BAD_ARGS;
  if (dst->channels != src->channels || dst->scalar_type != src->scalar_type) return false;
  if (type >= 0 && dst->scalar_type != type) return false;
  result = 0;
  if (dst->width == 0 || dst->height == 0) return false;
  result = MR_BAD_ARGS;
  if (src->width == 0 || src->height == 0) return false;
  const bool narrower = dst->width < src->width, wider = dst->width > src->width;
  const bool lower = dst->height < src->height, taller = dst->height > src->height;
  bool fits = false;
  switch (relation) {
    case ScalingRelation::kEnlarge: fits = !narrower && !lower; break;
    case ScalingRelation::kShrink: fits = !wider && !taller; break;
    case ScalingRelation::kRows: fits = !narrower && !wider && !taller; break;
    case ScalingRelation::kColumns: fits = !lower && !taller && !wider; break;
  }
  if (!fits) return false;
  if (!narrower && !wider && !lower && !taller) {
    result = CopyImageRowsBySampleSize(*dst, *src);
    return false;
  }
  result = 0;
  return true;
}

int ShrinkRowsReal16(PixImg* dst, const PixImg* src) {
  int result;
  if (!CheckScalingPair(dst, src, ScalingRelation::kRows, TYP_REAL16, result)) return result;
  return MR_NOT_IMPLEMENTED;
}

int ShrinkColumnsReal16(PixImg* dst, const PixImg* src) {
  int result;
  if (!CheckScalingPair(dst, src, ScalingRelation::kColumns, TYP_REAL16, result)) return result;
  return MR_NOT_IMPLEMENTED;
}

int ShrinkImageReal16(PixImg* dst, const PixImg* src) {
  if (dst == nullptr || src == nullptr) return MR_BAD_ARGS;
  if (dst->width > src->width || dst->height > src->height) return MR_BAD_ARGS;
  const bool same_width = dst->width == src->width, same_height = dst->height == src->height;
  if (same_width && same_height) {
    int result;
    CheckScalingPair(dst, src, ScalingRelation::kShrink, TYP_REAL16, result);
    return result;
  }
  if (same_width) return ShrinkRowsReal16(dst, src);
  if (same_height) return ShrinkColumnsReal16(dst, src);
  if (const int rc = piximg::AssureImageIsAllocated<CT_CONTRACT>(*src); rc < 0) return rc;
  piximg::ImageGuard middle;
  middle->scalar_type = dst->scalar_type;
  middle->channels = dst->channels;
  middle->width = src->width;
  middle->height = dst->height;
  if (piximg::AssurePrototypeIsValid<CT_CONTRACT>(middle.get()) < 0) return MR_BAD_ARGS;
  if (piximg_raw::AllocImageRaw(middle.get(), 16) < 0) return MR_NO_MEMORY;
  if (const int rc = ShrinkRowsReal16(&middle.get(), src); rc < 0) return rc;
  return ShrinkColumnsReal16(dst, &middle.get());
}

// The run-time morphology family: the sample type and the border option are
// arguments, the codes are the plain core's (MR_*).

#include <cstdint>

#include "piximg/internal/with_typed_sample.h"
#include "piximg/morph/morph_kernels.h"
#include "piximg/morph/morph_passes.h"
#include "piximg/morphology.h"

template <typename T>
int MorphRectImage(PixImg* dst, const PixImg* src, int wing_x, int wing_y, CoOp op, BorderOption bo,
                   const T* border_value) {
  if (dst == nullptr || src == nullptr || wing_x < 0 || wing_y < 0) return MR_BAD_ARGS;
  if (op != COOP_MIN && op != COOP_MAX) return MR_BAD_ARGS;
  if (bo < BO_IGNORE || bo > BO_VOID) return MR_BAD_ARGS;
  if (src->scalar_type != kPixTypeOf<T>) return MR_BAD_ARGS;
  if (piximg_morph::CheckMorphImages(*dst, *src, wing_x, wing_y, bo, border_value) < 0) return MR_BAD_ARGS;
  if (wing_x == 0 && wing_y == 0) return piximg_morph::CopySamples<T>(*dst, *src);
  // No window has a sample to start from.
  if (src->width == 0 || src->height == 0) return MR_BAD_ARGS;
  return piximg_morph::RectPass<T>(*dst, *src, wing_x, wing_y, op == COOP_MAX, bo, border_value);
}

#define QZ_MORPH_RECT_IMAGE(T) \
  template int MorphRectImage<T>(PixImg*, const PixImg*, int, int, CoOp, BorderOption, const T*);
QZ_MORPH_RECT_IMAGE(std::uint8_t)
QZ_MORPH_RECT_IMAGE(std::uint16_t)
QZ_MORPH_RECT_IMAGE(std::uint32_t)
QZ_MORPH_RECT_IMAGE(std::uint64_t)
QZ_MORPH_RECT_IMAGE(std::int8_t)
QZ_MORPH_RECT_IMAGE(std::int16_t)
QZ_MORPH_RECT_IMAGE(std::int32_t)
QZ_MORPH_RECT_IMAGE(std::int64_t)
QZ_MORPH_RECT_IMAGE(real32_t)
QZ_MORPH_RECT_IMAGE(real64_t)
#undef QZ_MORPH_RECT_IMAGE

int MorphImage(PixImg* dst, const PixImg* src, int wing_x, int wing_y, CoOp op, BorderOption bo,
               const void* border_value) {
  if (src == nullptr || dst == nullptr) return MR_BAD_ARGS;
  if (dst->scalar_type != src->scalar_type || src->scalar_type < 0) return MR_BAD_ARGS;
  return piximg::WithTypedSample(src->scalar_type, MR_NOT_IMPLEMENTED, [&](auto sample) {
    using T = decltype(sample);
    return MorphRectImage<T>(dst, src, wing_x, wing_y, op, bo, static_cast<const T*>(border_value));
  });
}

int CloseImage(PixImg* dst, const PixImg* src, int wing_x, int wing_y, BorderOption bo,
               const void* border_value) {
  if (src == nullptr || dst == nullptr) return MR_BAD_ARGS;
  if (dst->scalar_type != src->scalar_type || src->scalar_type < 0) return MR_BAD_ARGS;
  return piximg::WithTypedSample(src->scalar_type, MR_NOT_IMPLEMENTED, [&](auto sample) {
    using T = decltype(sample);
    const T* value = static_cast<const T*>(border_value);
    if (const int rc = MorphRectImage<T>(dst, src, wing_x, wing_y, COOP_MAX, bo, value); rc < 0) return rc;
    const int rc = MorphImage(dst, dst, wing_x, wing_y, COOP_MIN, bo, border_value);
    return rc < 0 ? rc : 0;
  });
}

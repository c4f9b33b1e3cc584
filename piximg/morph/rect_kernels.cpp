// The kernel entries of the typed morphology operations and the operations
// themselves: the checks, then one erosion or dilation (or both, for the
// opening) over the shared passes.

#include <cstdint>

#include "piximg/morph/morph_kernels.h"
#include "piximg/morph/morph_passes.h"
#include "piximg/morphology.h"
#include "piximg/record.h"

namespace {

template <typename T>
int RectKernel(PixImg* dst, const PixImg* src, int wing_x, int wing_y, bool max, BorderOption bo,
               const T* border_value) {
  if (wing_x == 0 && wing_y == 0) return piximg_morph::CopySamples<T>(*dst, *src);
  if (src->width == 0 || src->height == 0) return 0;
  return piximg_morph::RectPass<T>(*dst, *src, wing_x, wing_y, max, bo, border_value);
}

// The checks of every typed operation, before anything is written: both
// images hold pixels, the wings are not negative, both samples are T, the
// formats agree and the call is one the passes can serve (see
// CheckMorphImages). 0 or -1.
template <typename T>
int CheckTyped(const PixImg& dst, const PixImg& src, int wing_x, int wing_y, BorderOption bo,
               const T* border_value) {
  if (piximg::AssureImageIsAllocated<CT_CONTRACT>(dst) < 0) return piximg::CONTRACT_VIOLATION;
  if (piximg::AssureImageIsAllocated<CT_CONTRACT>(src) < 0) return piximg::CONTRACT_VIOLATION;
  if (wing_x < 0 || wing_y < 0) return piximg::CONTRACT_VIOLATION;
  if (src.scalar_type != kPixTypeOf<T> || dst.scalar_type != kPixTypeOf<T>) return piximg::CONTRACT_VIOLATION;
  return piximg_morph::CheckMorphImages(dst, src, wing_x, wing_y, bo, border_value);
}

}  // namespace

template <typename T, BorderOption BO>
int ErodeRectKernel(PixImg* dst, const PixImg* src, int wing_x, int wing_y, const T* border_value) {
  return RectKernel<T>(dst, src, wing_x, wing_y, false, BO, border_value);
}

template <typename T, BorderOption BO>
int DilateRectKernel(PixImg* dst, const PixImg* src, int wing_x, int wing_y, const T* border_value) {
  return RectKernel<T>(dst, src, wing_x, wing_y, true, BO, border_value);
}

template <typename T, BorderOption BO>
int OpenRectKernel(PixImg* dst, const PixImg* src, int wing_x, int wing_y, const T* border_value) {
  if (const int rc = ErodeRectKernel<T, BO>(dst, src, wing_x, wing_y, border_value); rc < 0) return rc;
  const int rc = DilateRectKernel<T, BO>(dst, dst, wing_x, wing_y, border_value);
  return rc < 0 ? rc : 0;
}

namespace piximg {

template <typename T, BorderOption BO>
int MorphErode(PixImg& dst, const PixImg& src, int wing_x, int wing_y, const T* border_value) {
  if (const int rc = CheckTyped<T>(dst, src, wing_x, wing_y, BO, border_value); rc < 0) return rc;
  return ErodeRectKernel<T, BO>(&dst, &src, wing_x, wing_y, border_value);
}

template <typename T, BorderOption BO>
int MorphDilate(PixImg& dst, const PixImg& src, int wing_x, int wing_y, const T* border_value) {
  if (const int rc = CheckTyped<T>(dst, src, wing_x, wing_y, BO, border_value); rc < 0) return rc;
  return DilateRectKernel<T, BO>(&dst, &src, wing_x, wing_y, border_value);
}

template <typename T, BorderOption BO>
int MorphOpen(PixImg& dst, const PixImg& src, int wing_x, int wing_y, const T* border_value) {
  if (const int rc = CheckTyped<T>(dst, src, wing_x, wing_y, BO, border_value); rc < 0) return rc;
  return OpenRectKernel<T, BO>(&dst, &src, wing_x, wing_y, border_value);
}

}  // namespace piximg

#define QZ_ERODE(T, BO)                                                              \
  template int ErodeRectKernel<T, BO>(PixImg*, const PixImg*, int, int, const T*); \
  template int piximg::MorphErode<T, BO>(PixImg&, const PixImg&, int, int, const T*);
#define QZ_DILATE(T, BO)                                                              \
  template int DilateRectKernel<T, BO>(PixImg*, const PixImg*, int, int, const T*); \
  template int piximg::MorphDilate<T, BO>(PixImg&, const PixImg&, int, int, const T*);
#define QZ_OPEN(T, BO)                                                              \
  template int OpenRectKernel<T, BO>(PixImg*, const PixImg*, int, int, const T*); \
  template int piximg::MorphOpen<T, BO>(PixImg&, const PixImg&, int, int, const T*);
// Entries that serve only as halves of an opening.
#define QZ_ERODE_HALF(T, BO) template int ErodeRectKernel<T, BO>(PixImg*, const PixImg*, int, int, const T*);
#define QZ_DILATE_HALF(T, BO) template int DilateRectKernel<T, BO>(PixImg*, const PixImg*, int, int, const T*);

using std::int32_t;
using std::uint16_t;
using std::uint8_t;

QZ_DILATE(uint8_t, BO_IGNORE)
QZ_DILATE(uint8_t, BO_REPEAT)
QZ_DILATE(uint8_t, BO_CYCLIC)
QZ_DILATE(uint8_t, BO_SYMMETRIC)
QZ_DILATE(uint8_t, BO_VOID)
QZ_DILATE(uint16_t, BO_REPEAT)
QZ_DILATE(int32_t, BO_REPEAT)
QZ_DILATE(real32_t, BO_SYMMETRIC)

QZ_ERODE(uint8_t, BO_IGNORE)
QZ_ERODE(uint8_t, BO_REPEAT)
QZ_ERODE(uint8_t, BO_SYMMETRIC)
QZ_ERODE(uint8_t, BO_CONSTANT)
QZ_ERODE(uint8_t, BO_VOID)
QZ_ERODE(uint16_t, BO_REPEAT)
QZ_ERODE(int32_t, BO_REPEAT)
QZ_ERODE(real32_t, BO_REPEAT)
QZ_ERODE(real32_t, BO_SYMMETRIC)

QZ_OPEN(uint8_t, BO_REPEAT)
QZ_OPEN(uint8_t, BO_CYCLIC)
QZ_OPEN(uint8_t, BO_SYMMETRIC)
QZ_OPEN(uint8_t, BO_CONSTANT)
QZ_OPEN(uint8_t, BO_VOID)
QZ_OPEN(int32_t, BO_SYMMETRIC)
QZ_OPEN(real32_t, BO_REPEAT)
QZ_OPEN(real32_t, BO_SYMMETRIC)
QZ_OPEN(real32_t, BO_CONSTANT)
QZ_OPEN(real32_t, BO_VOID)

QZ_ERODE_HALF(uint8_t, BO_CYCLIC)
QZ_DILATE_HALF(uint8_t, BO_CONSTANT)
QZ_ERODE_HALF(int32_t, BO_SYMMETRIC)
QZ_DILATE_HALF(int32_t, BO_SYMMETRIC)
QZ_DILATE_HALF(real32_t, BO_REPEAT)
QZ_ERODE_HALF(real32_t, BO_CONSTANT)
QZ_DILATE_HALF(real32_t, BO_CONSTANT)
QZ_ERODE_HALF(real32_t, BO_VOID)
QZ_DILATE_HALF(real32_t, BO_VOID)

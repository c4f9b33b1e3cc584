// Quarter turns composed from the transpose and flip kernels. The top-bottom
// mirror every turn but the zero one needs is a bottom-up view (first row at
// the image's last row, stride negated), so each turn is one pass.

#include "piximg/rotate.h"

#include <cstdint>

#include "piximg/copy.h"
#include "piximg/flip.h"
#include "piximg/internal/by_sample_size.h"
#include "piximg/record.h"
#include "piximg/transpose.h"
#include "piximg/transpose/bottom_up_view.h"

namespace {

using RowCopy = int (*)(PixImg&, const PixImg&);
using FlipKernel = int (*)(PixImg&, const PixImg&, DirectionOption);
using TransposeKernel = int (*)(PixImg&, const PixImg&);

using piximg::BottomUpView;

template <RowCopy copy_rows, FlipKernel flip, TransposeKernel transpose>
int RotateComposed(PixImg* dst, const PixImg* src, int times) {
  switch (times & 3) {
    case 0: return copy_rows(*dst, *src);
    case 1: return transpose(*dst, BottomUpView(*src));
    case 2: return flip(*dst, BottomUpView(*src), DO_HORIZONTAL);
    default: {
      PixImg upwards = BottomUpView(*dst);
      return transpose(upwards, *src);
    }
  }
}

// The rotation kernels trust their caller: formats checked, no byte shared
// between the images. Always 0.
int RotateImage1(PixImg* dst, const PixImg* src, int times) {
  return RotateComposed<CopyImageRows1, FlipImage1, TransposeImage1>(dst, src, times);
}
int RotateImage8(PixImg* dst, const PixImg* src, int times) {
  return RotateComposed<CopyImageRows8, FlipImage8, TransposeImage8>(dst, src, times);
}
int RotateImage16(PixImg* dst, const PixImg* src, int times) {
  return RotateComposed<CopyImageRows16, FlipImage16, TransposeImage16>(dst, src, times);
}
int RotateImage32(PixImg* dst, const PixImg* src, int times) {
  return RotateComposed<CopyImageRows32, FlipImage32, TransposeImage32>(dst, src, times);
}
int RotateImage64(PixImg* dst, const PixImg* src, int times) {
  return RotateComposed<CopyImageRows64, FlipImage64, TransposeImage64>(dst, src, times);
}

struct Kernels {
  int (*unalias)(PixImg& tmp, const PixImg& src, const PixImg& dst);
  int (*rotate)(PixImg* dst, const PixImg* src, int times);
};

template <typename T>
constexpr Kernels kKernelsOf = piximg::BySampleSize<T, Kernels>(
    {UnaliasSourceImage1, RotateImage1}, {UnaliasSourceImage8, RotateImage8}, {UnaliasSourceImage16, RotateImage16},
    {UnaliasSourceImage32, RotateImage32}, {UnaliasSourceImage64, RotateImage64});

}  // namespace

namespace piximg {

template <typename T>
int RotateBy90(PixImg* dst, const PixImg* src, int times) {
  if (dst == nullptr || src == nullptr) return piximg::CONTRACT_VIOLATION;
  if (const int rc = AssureImageIsAllocated<CT_CONTRACT>(*dst); rc < 0) return rc;
  if (const int rc = AssureImageIsAllocated<CT_CONTRACT>(*src); rc < 0) return rc;
  if (times & 1) {
    if (const int rc = ComparePixels<CT_CONTRACT>(*dst, *src); rc < 0) return rc;
    if (src->height != dst->width || src->width != dst->height) return piximg::CONTRACT_VIOLATION;
  } else {
    if (const int rc = CompareImageFormats(*dst, *src); rc < 0) return rc;
  }
  if (dst->scalar_type != kPixTypeOf<T>) return piximg::CONTRACT_VIOLATION;
  if (!StrideNegatable(*src) || !StrideNegatable(*dst)) return piximg::CONTRACT_VIOLATION;

  const Kernels k = kKernelsOf<T>;
  // The image turned onto itself is read from a copy; a partial overlap is
  // refused before anything is written.
  ImageGuard source;
  if (const int rc = k.unalias(source.get(), *src, *dst); rc < 0) return rc;
  return k.rotate(dst, &source.get(), times);
}
template int RotateBy90<uint1_t>(PixImg*, const PixImg*, int);
template int RotateBy90<std::uint8_t>(PixImg*, const PixImg*, int);
template int RotateBy90<std::uint16_t>(PixImg*, const PixImg*, int);
template int RotateBy90<std::uint32_t>(PixImg*, const PixImg*, int);
template int RotateBy90<std::uint64_t>(PixImg*, const PixImg*, int);
template int RotateBy90<std::int8_t>(PixImg*, const PixImg*, int);
template int RotateBy90<std::int16_t>(PixImg*, const PixImg*, int);
template int RotateBy90<std::int32_t>(PixImg*, const PixImg*, int);
template int RotateBy90<std::int64_t>(PixImg*, const PixImg*, int);
template int RotateBy90<real16_t>(PixImg*, const PixImg*, int);
template int RotateBy90<real32_t>(PixImg*, const PixImg*, int);
template int RotateBy90<real64_t>(PixImg*, const PixImg*, int);

}  // namespace piximg

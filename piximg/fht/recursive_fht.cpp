// The recursive Fast Hough Transform over every sample type from 8 bits up:
// a depth-first recursion over halves of the lines that alternates between
// the destination and one working image. The loaded source is placed by the
// parity of the level count so that the top level writes the destination and
// no final copy is needed. The band merges are those of the planned kernel
// (fht_rows.h), with saturating 8- and 16-bit sums.

#include <cmath>
#include <cstdint>

#include "piximg/copy.h"
#include "piximg/fht.h"
#include "piximg/fht/internal/fht2_kernel.h"
#include "piximg/fht/internal/fht_rows.h"
#include "piximg/record.h"
#include "piximg/transpose.h"

namespace {

using piximg_fht::NarrowSums;

template <typename T, CoOp COOP>
int RecursiveFHTKernel(PixImg& d, PixImg& s, int a, int m, bool mirror, int level, double shear) {
  if (level <= 0) return 0;
  if (m < 1) return piximg::FORMAT_ERROR;
  const int w = d.width;
  const auto rotation = [shear, w](int y) {
    return piximg_fht::Mod(static_cast<std::int64_t>(shear * static_cast<double>(y)), w);
  };
  const bool rotate = shear != 0.0 && level == 1;
  if (m > 1) {
    const int h1 = m / 2;
    int rc = RecursiveFHTKernel<T, COOP>(s, d, a, h1, mirror, level - 1, shear);
    if (rc < 0) return rc;
    if ((rc = RecursiveFHTKernel<T, COOP>(s, d, a + h1, m - h1, mirror, level - 1, shear)) < 0) return rc;
  }
  piximg_fht::MergeBand<T, COOP, NarrowSums::kSaturate>(d, s, a, m, mirror, rotate, rotation);
  return 0;
}

using KernelFn = int (*)(PixImg&, PixImg&, int, int, bool, int, double);

template <typename T>
KernelFn KernelFor(int op) {
  switch (op) {
    case COOP_MIN: return &RecursiveFHTKernel<T, COOP_MIN>;
    case COOP_MAX: return &RecursiveFHTKernel<T, COOP_MAX>;
    case COOP_ADD: return &RecursiveFHTKernel<T, COOP_ADD>;
    case COOP_AVE: return &RecursiveFHTKernel<T, COOP_AVE>;
  }
  return nullptr;
}

KernelFn SelectKernel(int type, int op) {
  switch (type) {
    case TYP_UINT8: return KernelFor<std::uint8_t>(op);
    case TYP_UINT16: return KernelFor<std::uint16_t>(op);
    case TYP_UINT32: return KernelFor<std::uint32_t>(op);
    case TYP_UINT64: return KernelFor<std::uint64_t>(op);
    case TYP_INT8: return KernelFor<std::int8_t>(op);
    case TYP_INT16: return KernelFor<std::int16_t>(op);
    case TYP_INT32: return KernelFor<std::int32_t>(op);
    case TYP_INT64: return KernelFor<std::int64_t>(op);
    case TYP_REAL32: return KernelFor<real32_t>(op);
    case TYP_REAL64: return KernelFor<real64_t>(op);
  }
  return nullptr;
}

int CopyRowsOfWidth(PixImg& dst, const PixImg& src, int bytes) {
  switch (bytes) {
    case 1: return CopyImageRows8(dst, src);
    case 2: return CopyImageRows16(dst, src);
    case 4: return CopyImageRows32(dst, src);
  }
  return CopyImageRows64(dst, src);
}

int TransposeOfWidth(PixImg& dst, const PixImg& src, int bytes) {
  switch (bytes) {
    case 1: return TransposeImage8(dst, src);
    case 2: return TransposeImage16(dst, src);
    case 4: return TransposeImage32(dst, src);
  }
  return TransposeImage64(dst, src);
}

int UnaliasOfWidth(PixImg& tmp, const PixImg& src, const PixImg& dst, int bytes) {
  switch (bytes) {
    case 1: return UnaliasSourceImage8(tmp, src, dst);
    case 2: return UnaliasSourceImage16(tmp, src, dst);
    case 4: return UnaliasSourceImage32(tmp, src, dst);
  }
  return UnaliasSourceImage64(tmp, src, dst);
}

}  // namespace

int RecursiveFastHoughTransform(PixImg* dst, const PixImg* src, int op, bool areLinesVertical, bool clockwise,
                                float shear) {
  if (dst == nullptr || src == nullptr || dst->p_zero_line == nullptr || src->p_zero_line == nullptr)
    return piximg::CONTRACT_VIOLATION;
  if (dst->width < 1 || dst->height < 1) return piximg::CONTRACT_VIOLATION;
  const bool shape_ok = areLinesVertical ? (src->width == dst->width && src->height == dst->height)
                                         : (src->width == dst->height && src->height == dst->width);
  if (!shape_ok || src->channels != dst->channels) return piximg::CONTRACT_VIOLATION;
  if (LogBitSizeOfPixType(dst->scalar_type) < 0 || LogBitSizeOfPixType(src->scalar_type) < 0 ||
      src->channels < 1)
    return piximg::CONTRACT_VIOLATION;
  if (dst->scalar_type == TYP_UINT1) return MR_NOT_IMPLEMENTED;
  if (piximg::AssureImageIsAllocated<CT_CONTRACT>(*dst) < 0 || piximg::AssureImageIsAllocated<CT_CONTRACT>(*src) < 0)
    return piximg::CONTRACT_VIOLATION;
  // Without widening, both sides hold one sample type.
  if (src->scalar_type != dst->scalar_type) return piximg::CONTRACT_VIOLATION;
  // Operation and type are settled before anything is written.
  const KernelFn kernel = SelectKernel(dst->scalar_type, op);
  if (kernel == nullptr) return MR_NOT_IMPLEMENTED;
  // The rotation amounts must be defined for every line.
  const int n = dst->height;
  if (!(shear >= 0.0f) || std::isinf(shear) || static_cast<double>(shear) * (n - 1) >= 2147483648.0)
    return piximg::CONTRACT_VIOLATION;
  const int bytes = ByteSizeOfPixType(dst->scalar_type);

  // The transposition writes the target while reading src: a src that is dst
  // itself is read from a private copy, a partial overlap is refused. The
  // vertical copy reads each row before writing it and needs no copy.
  const int overlap = CheckImageOverlap(*src, *dst);
  if (overlap < 0) return piximg::CONTRACT_VIOLATION;
  piximg::ImageGuard independent;
  const PixImg* source = src;
  if (!areLinesVertical && overlap == 0) {
    const int rc = UnaliasOfWidth(independent.get(), *src, *dst, bytes);
    if (rc < 0) return rc;
    source = &independent.get();
  }

  piximg::ImageGuard work;
  if (piximg::ClonePrototype(work.get(), *dst) < 0) return piximg::MEMORY_ERROR;
  const int levels = piximg::FHT2LevelCount(n);
  PixImg& target = (levels % 2 == 1) ? work.get() : *dst;
  int rc = 0;
  if (areLinesVertical) {
    if (CheckImageOverlap(*source, target) != 0) rc = CopyRowsOfWidth(target, *source, bytes);
  } else {
    rc = TransposeOfWidth(target, *source, bytes);
  }
  if (rc < 0) return rc;
  const bool mirror = areLinesVertical ? clockwise : !clockwise;
  return kernel(*dst, work.get(), 0, n, mirror, levels, static_cast<double>(shear));
}

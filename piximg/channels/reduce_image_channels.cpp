// Reduction of the channels of every pixel by minimum, maximum, spread or
// mean, without a per-pixel loop of its own. The flattened source (one
// channel of width x channels samples a row) is transposed, so that channel c
// of column x becomes row x * n + c; MergeImage combines those interleaved
// rows with its vector row kernels, and one transposition turns the result
// back. The mean is the area shrink of the flattened source by n.

#include <climits>

#include "piximg/channels/reduce_pixels8.h"
#include "piximg/copy.h"
#include "piximg/merge_image.h"
#include "piximg/record.h"
#include "piximg/reduce_channels.h"
#include "piximg/scale_with_quality.h"
#include "piximg/transpose.h"

namespace {

using RowCopy = int (*)(PixImg&, const PixImg&);
using Transposer = int (*)(PixImg&, const PixImg&);

struct Kernels {
  RowCopy copy;
  Transposer transpose;
};

bool KernelsOf(int type, Kernels& k) {
  switch (ByteSizeOfPixType(type)) {
    case 1: k = {CopyImageRows8, TransposeImage8}; return true;
    case 2: k = {CopyImageRows16, TransposeImage16}; return true;
    case 4: k = {CopyImageRows32, TransposeImage32}; return true;
    case 8: k = {CopyImageRows64, TransposeImage64}; return true;
    default: return false;
  }
}

// An owned one-channel temporary of src's type; -2 when memory is refused.
int NewTemporary(piximg::ImageGuard& guard, int type, int width, int height) {
  return piximg::SetupPrototype(guard.get(), width, height, 1, type) < 0 ? MR_NO_MEMORY : 0;
}

int ReduceTyped(PixImg& dst, const PixImg& src, int op, const Kernels& k) {
  const int n = src.channels;
  if (n == 1) return k.copy(dst, src);
  const bool known = op == COOP_MIN || op == COOP_MAX || op == COOP_ADF || op == COOP_AVE;
  if (dst.width == 0 || dst.height == 0) return known ? 0 : MR_NOT_IMPLEMENTED;

  PixImg flat{};
  UnfoldChannelsView(flat, src);
  if (op == COOP_AVE) return ScaleImageWithQuality(&dst, &flat, QO_PIXEL);

  // Colour images of bytes: one direct pass, same results, no temporaries.
  if (src.scalar_type == TYP_UINT8 && n <= 4 && op != COOP_AVE && known &&
      CheckImageOverlap(dst, src) == 1) {
    for (int y = 0; y < dst.height; ++y)
      piximg_sse::ReducePixelsUint8(RowPtr(dst, y), RowPtr(src, y), dst.width, n, op);
    return 0;
  }

  // Channels of one source column as n consecutive rows.
  piximg::ImageGuard columns;
  if (NewTemporary(columns, src.scalar_type, src.height, flat.width) < 0) return MR_NO_MEMORY;
  k.transpose(columns.get(), flat);

  if (op == COOP_MIN || op == COOP_MAX) {
    piximg::ImageGuard reduced;
    if (NewTemporary(reduced, src.scalar_type, src.height, src.width) < 0) return MR_NO_MEMORY;
    if (const int rc = ReduceInterleavedRows(&reduced.get(), &columns.get(), n, op); rc < 0)
      return rc;
    return k.transpose(dst, reduced.get());
  }
  if (op == COOP_ADF) {
    piximg::ImageGuard low, high;
    if (NewTemporary(low, src.scalar_type, src.height, src.width) < 0) return MR_NO_MEMORY;
    if (const int rc = ReduceInterleavedRows(&low.get(), &columns.get(), n, BIOP_MIN); rc < 0)
      return rc;
    if (NewTemporary(high, src.scalar_type, src.height, src.width) < 0) return MR_NO_MEMORY;
    if (const int rc = ReduceInterleavedRows(&high.get(), &columns.get(), n, BIOP_MAX); rc < 0)
      return rc;
    if (const int rc = MergeImage(&high.get(), &high.get(), &low.get(), BIOP_DIF); rc < 0)
      return rc;
    return k.transpose(dst, high.get());
  }
  return MR_NOT_IMPLEMENTED;
}

}  // namespace

int ReduceInterleavedRows(PixImg* dst, const PixImg* src, int n, int op) {
  if (dst == nullptr || src == nullptr || dst->channels != 1 || n <= 1) return MR_BAD_ARGS;
  const std::int64_t stride = static_cast<std::int64_t>(src->stride) * n;
  if (stride > INT_MAX || stride < INT_MIN) return MR_BAD_ARGS;
  const auto view = [&](int k) {
    PixImg v = *src;
    v.p_zero_line = RowPtr(*src, k);
    v.stride = static_cast<std::int32_t>(stride);
    v.channels = 1;
    v.height = src->height > k ? (src->height - k + n - 1) / n : 0;
    v.is_owner = 0;
    v.allocation = nullptr;
    return v;
  };
  const PixImg first = view(0), second = view(1);
  if (const int rc = MergeImage(dst, &first, &second, static_cast<BiOp>(op)); rc < 0) return rc;
  for (int k = 2; k < n; ++k) {
    const PixImg next = view(k);
    if (const int rc = MergeImage(dst, dst, &next, static_cast<BiOp>(op)); rc < 0) return rc;
  }
  return 0;
}

int ReduceImageChannels(PixImg* dst, const PixImg* src, int op) {
  if (dst == nullptr || src == nullptr) return MR_BAD_ARGS;
  if (const int rc = piximg::AssureImageIsAllocated<CT_CONTRACT>(*dst); rc < 0) return rc;
  if (const int rc = piximg::AssureImageIsAllocated<CT_CONTRACT>(*src); rc < 0) return rc;
  if (dst->width != src->width || dst->height != src->height ||
      dst->scalar_type != src->scalar_type || dst->channels != 1)
    return MR_BAD_ARGS;
  Kernels k{};
  if (src->scalar_type == TYP_REAL16 || !KernelsOf(src->scalar_type, k)) return MR_NOT_IMPLEMENTED;
  return ReduceTyped(*dst, *src, op, k);
}

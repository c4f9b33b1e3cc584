// Fixed-threshold binarisation of one-channel images of any sample type.

#include "piximg/binarize.h"

#include <cstdint>
#include <cstring>

#include "piximg/internal/with_typed_sample.h"
#include "piximg/record.h"
#include "piximg/threshold/binarize_rows.h"

namespace {

int CheckTwoLevel(const PixImg* dst, const PixImg* src) {
  if (const int rc = CheckBinarizePair(dst, src); rc < 0) return rc;
  if (dst->scalar_type != TYP_UINT8) return MR_NOT_IMPLEMENTED;
  return 0;
}

// A source that writing dst cannot disturb, chosen by the source's sample width.
int Unalias(PixImg& tmp, const PixImg& src, const PixImg& dst) {
  switch (LogBitSizeOfPixType(src.scalar_type)) {
    case 3: return UnaliasSourceImage8(tmp, src, dst);
    case 4: return UnaliasSourceImage16(tmp, src, dst);
    case 5: return UnaliasSourceImage32(tmp, src, dst);
    case 6: return UnaliasSourceImage64(tmp, src, dst);
    default: return MR_NOT_IMPLEMENTED;
  }
}

void WriteRow(std::uint8_t* out, const std::uint8_t* in, std::int64_t n, std::uint8_t t,
              bool invert) {
  const std::int64_t done = BinarizeRows().bytes(out, in, n, t, invert);
  const std::uint8_t below = invert ? 255 : 0;
  for (std::int64_t i = done; i < n; ++i) out[i] = in[i] < t ? below : 255 - below;
}

template <typename T>
void WriteRow(std::uint8_t* out, const T* in, std::int64_t n, T t, bool invert) {
  const std::uint8_t below = invert ? 255 : 0;
  for (std::int64_t i = 0; i < n; ++i) out[i] = in[i] < t ? below : 255 - below;
}

// The two-level writer for samples of type T (bytes for BinarizeByteImage).
template <typename T>
int WriteTwoLevel(PixImg* dst, const PixImg* src, T t, bool invert) {
  if (const int rc = CheckTwoLevel(dst, src); rc < 0) return rc;
  if (src->scalar_type == TYP_UINT1) return MR_NOT_IMPLEMENTED;
  piximg::ImageGuard source;
  if (const int rc = Unalias(source.get(), *src, *dst); rc < 0) return rc;
  for (int y = 0; y < dst->height; ++y)
    WriteRow(RowPtr(*dst, y), reinterpret_cast<const T*>(RowPtr(source.get(), y)), dst->width, t,
             invert);
  return 0;
}

template <typename T>
int WriteTyped(PixImg* dst, const PixImg* src, const void* threshold, bool invert) {
  T t;
  std::memcpy(&t, threshold, sizeof t);
  return WriteTwoLevel<T>(dst, src, t, invert);
}

}  // namespace

int CheckBinarizePair(const PixImg* dst, const PixImg* src) {
  if (dst == nullptr || src == nullptr) return MR_BAD_ARGS;
  if (piximg::AssureImageIsAllocated<CT_CONTRACT>(*dst) < 0 ||
      piximg::AssureImageIsAllocated<CT_CONTRACT>(*src) < 0)
    return MR_BAD_ARGS;
  if (dst->width != src->width || dst->width <= 0) return MR_BAD_ARGS;
  if (dst->height != src->height || dst->height <= 0) return MR_BAD_ARGS;
  if (dst->channels != src->channels || dst->channels != 1) return MR_BAD_ARGS;
  return 0;
}

int BinarizeByteImage(PixImg* dst, const PixImg* src, std::uint8_t threshold, bool invert) {
  return WriteTwoLevel<std::uint8_t>(dst, src, threshold, invert);
}

int BinarizeSimpleImage(PixImg* dst, const PixImg* src, const void* threshold, bool invert) {
  if (dst == nullptr || src == nullptr || threshold == nullptr) return MR_BAD_ARGS;
  if (src->scalar_type < 0) return MR_BAD_ARGS;
  return piximg::WithTypedSample(src->scalar_type, MR_NOT_IMPLEMENTED, [&](auto sample) {
    return WriteTyped<decltype(sample)>(dst, src, threshold, invert);
  });
}

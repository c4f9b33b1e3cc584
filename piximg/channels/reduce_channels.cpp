// Channel averaging. The channels of a pixel are consecutive samples of the
// unfolded row, so the 8-bit shrink of that row by the channel count is the
// per-pixel mean; no averaging loop of its own.

#include "piximg/reduce_channels.h"

#include "piximg/copy.h"
#include "piximg/record.h"
#include "piximg/scale.h"

namespace {

// The shrink sums in 16-bit lanes, which hold 257 samples of 8 bits at most.
constexpr int kMaxChannels = 257;

}  // namespace

int AverageChannelsKernel8(PixImg& dst, const PixImg& src) {
  PixImg row{};
  UnfoldChannelsView(row, src);
  return ScaleImagePixel8(dst, row);
}

namespace piximg {

template <>
int ReduceChannels<std::uint8_t, std::uint8_t, COOP_AVE>(PixImg* dst, const PixImg* src) {
  if (dst == nullptr || src == nullptr) return piximg::CONTRACT_VIOLATION;
  int rc = AssureImageIsAllocated<CT_CONTRACT>(*dst);
  if (rc < 0) return rc;
  rc = AssureImageIsAllocated<CT_CONTRACT>(*src);
  if (rc < 0) return rc;
  if (dst->scalar_type != TYP_UINT8 || dst->channels != 1 || src->scalar_type != TYP_UINT8)
    return piximg::CONTRACT_VIOLATION;
  rc = Compare2DSizes<CT_CONTRACT>(*dst, *src);
  if (rc < 0) return rc;
  if (src->channels > kMaxChannels) return piximg::CONTRACT_VIOLATION;
  ImageGuard source;
  rc = UnaliasSourceImage8(source.get(), *src, *dst);
  if (rc < 0) return rc;
  if (source->channels == 1) return CopyRowsKernel8(*dst, source.get());
  return AverageChannelsKernel8(*dst, source.get());
}

}  // namespace piximg

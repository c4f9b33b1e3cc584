// Prototype operations: shape a destination after a source (and allocate it
// by the cloning rule). The destination must hold nothing; a refused call
// leaves it as it was.

#include <cstdint>

#include "piximg/record.h"

namespace {

PixImg MakeHeader(int type, int height, int width, int channels) {
  PixImg img{};
  img.scalar_type = type;
  img.height = height;
  img.width = width;
  img.channels = channels;
  return img;
}

// Writes the header, then allocates it when asked. A failed allocation leaves
// the header written without pixels, a valid prototype.
int Shape(PixImg& dst, const PixImg& header, AllocationOption ao) {
  dst = header;
  if (ao != AO_PREALLOCATED) return 0;
  return piximg_raw::AllocByCloningRule(dst);
}

// The accumulator header for src and aro. An empty source gives no
// meaningful accumulator for the ranges whose height subtracts; such a request
// is refused rather than shaped negative, as is any size beyond 32 bits.
int FHTHeader(PixImg& header, const PixImg& src, int type, AngleRangeOption aro) {
  const std::int64_t w = src.width, h = src.height;
  std::int64_t height = 0;
  switch (aro) {
    case ARO_45_90:
    case ARO_90_135:
    case ARO_CTR_HOR: height = w; break;
    case ARO_0_45:
    case ARO_315_0:
    case ARO_CTR_VER: height = h; break;
    case ARO_315_45: height = 2 * h - 1; break;
    case ARO_45_135: height = 2 * w - 1; break;
    case ARO_315_135: height = 2 * h + 2 * w - 3; break;
    default: height = 0; break;
  }
  if (height < 0 || height > INT32_MAX || w + h > INT32_MAX) return -1;
  header = MakeHeader(type, static_cast<int>(height), static_cast<int>(w + h), src.channels);
  return 0;
}

}  // namespace

namespace piximg {

int ClonePrototype(PixImg& dst, const PixImg& src, AllocationOption ao) {
  if (AssureImageIsNotAllocated(dst) < 0) return piximg::CONTRACT_VIOLATION;
  if (ao == AO_PREALLOCATED) {
    if (AssurePrototypeIsValid(src) < 0) return piximg::CONTRACT_VIOLATION;
    if (&dst == &src) return 0;
  } else if (&dst == &src) {
    return 0;
  }
  return Shape(dst, MakeHeader(src.scalar_type, src.height, src.width, src.channels), ao);
}

int CloneFHTPrototype(PixImg& dst, const PixImg& src, PixTyp type, AngleRangeOption aro,
                      AllocationOption ao) {
  if (AssureImageIsNotAllocated(dst) < 0) return piximg::CONTRACT_VIOLATION;
  if (AssurePrototypeIsValid(src) < 0 || LogBitSizeOfPixType(type) < 0) return piximg::CONTRACT_VIOLATION;
  PixImg header{};
  if (FHTHeader(header, src, type, aro) < 0) return piximg::CONTRACT_VIOLATION;
  return Shape(dst, header, ao);
}

int CloneRetypifiedPrototype(PixImg& dst, const PixImg& src, int type, AllocationOption ao) {
  if (AssureImageIsNotAllocated(dst) < 0) return piximg::CONTRACT_VIOLATION;
  const PixImg header = MakeHeader(type, src.height, src.width, src.channels);
  if (ao == AO_PREALLOCATED && AssurePrototypeIsValid(header) < 0) return piximg::CONTRACT_VIOLATION;
  return Shape(dst, header, ao);
}

int CloneDimensionedPrototype(PixImg& dst, const PixImg& src, int channels, AllocationOption ao) {
  if (AssureImageIsNotAllocated(dst) < 0) return piximg::CONTRACT_VIOLATION;
  const PixImg header = MakeHeader(src.scalar_type, src.height, src.width, channels);
  if (ao == AO_PREALLOCATED && AssurePrototypeIsValid(header) < 0) return piximg::CONTRACT_VIOLATION;
  return Shape(dst, header, ao);
}

int CloneTransposedPrototype(PixImg& dst, const PixImg& src, AllocationOption ao) {
  if (AssureImageIsNotAllocated(dst) < 0) return piximg::CONTRACT_VIOLATION;
  if (ao == AO_PREALLOCATED && AssurePrototypeIsValid(src) < 0) return piximg::CONTRACT_VIOLATION;
  return Shape(dst, MakeHeader(src.scalar_type, src.width, src.height, src.channels), ao);
}

int CloneResizedPrototype(PixImg& dst, const PixImg& src, int width, int height,
                          AllocationOption ao) {
  if (AssureImageIsNotAllocated(dst) < 0) return piximg::CONTRACT_VIOLATION;
  const PixImg header = MakeHeader(src.scalar_type, height, width, src.channels);
  if (ao == AO_PREALLOCATED && (width <= 0 || height <= 0 || AssurePrototypeIsValid(header) < 0))
    return piximg::CONTRACT_VIOLATION;
  return Shape(dst, header, ao);
}

int SetupPrototype(PixImg& img, int width, int height, int channels, int type,
                   AllocationOption ao) {
  if (AssureImageIsNotAllocated(img) < 0) return piximg::CONTRACT_VIOLATION;
  if (width <= 0 || height <= 0) return piximg::CONTRACT_VIOLATION;
  const PixImg header = MakeHeader(type, height, width, channels);
  if (ao == AO_PREALLOCATED && AssurePrototypeIsValid(header) < 0) return piximg::CONTRACT_VIOLATION;
  return Shape(img, header, ao);
}

}  // namespace piximg

namespace piximg_raw {

int CloneFHTPrototypeRaw(PixImg& dst, const PixImg& src, PixTyp type, AngleRangeOption aro,
                         AllocationOption ao) {
  PixImg header{};
  if (FHTHeader(header, src, type, aro) < 0) return piximg::CONTRACT_VIOLATION;
  dst = header;
  if (ao != AO_PREALLOCATED) return 0;
  return AllocImageRaw(dst, 16);
}

}  // namespace piximg_raw

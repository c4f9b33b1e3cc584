// Contract checks of the PixImg record and its format comparisons.

#include <climits>
#include <cstdint>

#include "piximg/record.h"

namespace {

// Lowest-addressed row of an image with pixels.
const std::uint8_t* LowestRow(const PixImg& img) {
  if (img.stride < 0 && img.height > 0)
    return img.p_zero_line + static_cast<std::int64_t>(img.stride) * (img.height - 1);
  return img.p_zero_line;
}

// The record invariants of an image with pixels (p_zero_line already known
// to be set).
int CheckConsistency(const PixImg& img) {
  if (piximg::AssurePrototypeIsValid(img) < 0) return piximg::CONTRACT_VIOLATION;
  const std::int64_t row_bytes = RowBytes(img);
  const std::int64_t pitch = img.stride < 0 ? -static_cast<std::int64_t>(img.stride) : img.stride;
  if (pitch < row_bytes) return piximg::CONTRACT_VIOLATION;
  const AllocationBlock* block = img.allocation;
  if (block == nullptr) return 0;  // wrapped memory cannot be verified further
  if (block->stride != pitch || block->data == nullptr) return piximg::CONTRACT_VIOLATION;
  const std::int64_t offset =
      reinterpret_cast<std::intptr_t>(LowestRow(img)) - reinterpret_cast<std::intptr_t>(block->data);
  if (pitch == 0) return offset == 0 && (img.width == 0 || img.height == 0) ? 0 : piximg::CONTRACT_VIOLATION;
  const std::int64_t row = offset / pitch;
  const std::int64_t column = offset % pitch;
  if (row < 0 || column < 0) return piximg::CONTRACT_VIOLATION;
  if ((column * 8) % PixelBits(img) != 0) return piximg::CONTRACT_VIOLATION;
  if (row + img.height > block->rows) return piximg::CONTRACT_VIOLATION;
  if (column + row_bytes > pitch) return piximg::CONTRACT_VIOLATION;
  return 0;
}

}  // namespace

namespace piximg {

template <CheckType CT>
int AssurePrototypeIsValid(const PixImg& img) {
  if (img.width < 0 || img.height < 0 || img.channels <= 0) return piximg::CONTRACT_VIOLATION;
  const int log_bits = LogBitSizeOfPixType(img.scalar_type);
  if (log_bits < 0) return piximg::CONTRACT_VIOLATION;
  // Row sizes are 32-bit quantities throughout the core: refuse records whose
  // row bit count would not fit rather than let the arithmetic wrap.
  const std::int64_t row_bits = (static_cast<std::int64_t>(img.channels) << log_bits) * img.width;
  if ((static_cast<std::int64_t>(img.channels) << log_bits) > INT_MAX || row_bits > INT_MAX - 7)
    return piximg::CONTRACT_VIOLATION;
  return 0;
}
template int AssurePrototypeIsValid<CT_CONTRACT>(const PixImg&);

template <>
int AssureImageIsAllocated<CT_CONTRACT>(const PixImg& img) {
  if (img.p_zero_line == nullptr) return piximg::CONTRACT_VIOLATION;
  return CheckConsistency(img);
}

template <>
int AssureImageIsAllocated<CT_INFO>(const PixImg& img) {
  if (img.p_zero_line == nullptr)
    return img.allocation == nullptr && img.is_owner == 0 ? 1 : piximg::CONTRACT_VIOLATION;
  return CheckConsistency(img);
}

int AssureImageIsNotAllocated(const PixImg& img) {
  return img.p_zero_line == nullptr && img.allocation == nullptr && img.is_owner == 0 ? 0 : piximg::CONTRACT_VIOLATION;
}

int AssureImageIsSolid(const PixImg& img) {
  if (AssureImageIsAllocated<CT_CONTRACT>(img) < 0) return piximg::CONTRACT_VIOLATION;
  if (img.height <= 1) return 0;
  return static_cast<std::int64_t>(img.stride) * 8 ==
                 static_cast<std::int64_t>(img.width) * PixelBits(img)
             ? 0
             : piximg::CONTRACT_VIOLATION;
}

template <CheckType CT>
int Compare2DSizes(const PixImg& a, const PixImg& b) {
  const bool equal = a.width == b.width && a.height == b.height;
  if constexpr (CT == CT_CONTRACT) return equal ? 0 : piximg::CONTRACT_VIOLATION;
  return equal ? 0 : 1;
}
template int Compare2DSizes<CT_CONTRACT>(const PixImg&, const PixImg&);
template int Compare2DSizes<CT_INFO>(const PixImg&, const PixImg&);

template <CheckType CT>
int ComparePixels(const PixImg& a, const PixImg& b) {
  const bool equal = a.scalar_type == b.scalar_type && a.channels == b.channels;
  if constexpr (CT == CT_CONTRACT) return equal ? 0 : piximg::CONTRACT_VIOLATION;
  return equal ? 0 : 1;
}
template int ComparePixels<CT_CONTRACT>(const PixImg&, const PixImg&);
template int ComparePixels<CT_INFO>(const PixImg&, const PixImg&);

int CompareImageFormats(const PixImg& a, const PixImg& b) {
  return a.scalar_type == b.scalar_type && a.height == b.height && a.width == b.width &&
                 a.channels == b.channels
             ? 0
             : piximg::CONTRACT_VIOLATION;
}

std::uint8_t* GetLine(const PixImg& img, int y) {
  if (AssureImageIsAllocated<CT_CONTRACT>(img) < 0 || y < 0 || y >= img.height) return nullptr;
  return RowPtr(img, y);
}

}  // namespace piximg

int GetImagePixelBits(const PixImg& img) {
  if (piximg::AssurePrototypeIsValid(img) < 0) return MR_BAD_ARGS;
  return PixelBits(img);
}

int GetMinImageLineSize(const PixImg& img) {
  if (piximg::AssurePrototypeIsValid(img) < 0) return MR_BAD_ARGS;
  return RowBytes(img);
}

bool IsImageNonEmpty(const PixImg& img) { return img.width != 0 && img.height != 0; }

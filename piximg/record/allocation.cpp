// Allocation and release of pixel blocks. Header and pixels are one block:
// the AllocationBlock record sits at its start and the pixel area begins at
// the first multiple of the alignment after it.

#include <climits>
#include <cstdint>
#include <cstdlib>

#include "piximg/internal/allocation_probe.h"
#include "piximg/record.h"

namespace {

constexpr std::int64_t kHeaderBytes = sizeof(AllocationBlock);

bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

std::int64_t RoundUp(std::int64_t v, std::int64_t a) { return (v + a - 1) / a * a; }

// Allocates the block of a prototype whose stride is already set. use_malloc
// asks for plain malloc (alignment 1); otherwise posix_memalign with `align`
// (8 when it is 2 or 4, the smallest that call accepts).
int AllocateBlock(PixImg& img, int align, bool use_malloc) {
  const std::int64_t pitch = img.stride < 0 ? -static_cast<std::int64_t>(img.stride) : img.stride;
  const std::int64_t size = static_cast<std::int64_t>(img.height) * pitch + align - 1 + kHeaderBytes;
  void* block = nullptr;
  if (!piximg_internal::AllocationPermitted()) return piximg::MEMORY_ERROR;
  if (use_malloc) {
    block = std::malloc(static_cast<std::size_t>(size));
  } else {
    const std::size_t memalign = align < 8 ? 8 : static_cast<std::size_t>(align);
    if (posix_memalign(&block, memalign, static_cast<std::size_t>(size)) != 0) block = nullptr;
  }
  if (block == nullptr) return piximg::MEMORY_ERROR;
  piximg_internal::CountAllocation(1);
  auto* header = static_cast<AllocationBlock*>(block);
  header->data = static_cast<std::uint8_t*>(block) + RoundUp(kHeaderBytes, align);
  header->stride = pitch;
  header->rows = img.height;
  img.is_owner = 1;
  img.allocation = header;
  img.p_zero_line = img.stride < 0 && img.height > 0 ? header->data + pitch * (img.height - 1)
                                                     : header->data;
  return 0;
}

}  // namespace

namespace piximg_raw {

int AllocImageRaw(PixImg& img, int alignment) {
  const int sample_bytes = ByteSizeOfPixType(img.scalar_type);
  const int align = alignment > sample_bytes ? alignment : sample_bytes;
  if (img.stride == 0) img.stride = static_cast<std::int32_t>(RoundUp(RowBytes(img), align));
  return AllocateBlock(img, align, align <= 1);
}

}  // namespace piximg_raw

namespace piximg {

int AllocImage(PixImg& img, int alignment) {
  if (AssurePrototypeIsValid(img) < 0 || AssureImageIsNotAllocated(img) < 0) return piximg::CONTRACT_VIOLATION;
  if (!IsPowerOfTwo(alignment)) return piximg::CONTRACT_VIOLATION;
  const std::int64_t row_bytes = RowBytes(img);
  if (img.stride != 0) {
    const std::int64_t pitch = img.stride < 0 ? -static_cast<std::int64_t>(img.stride) : img.stride;
    if (pitch < row_bytes || pitch % alignment != 0) return piximg::CONTRACT_VIOLATION;
  } else {
    const int sample_bytes = ByteSizeOfPixType(img.scalar_type);
    const int align = alignment > sample_bytes ? alignment : sample_bytes;
    if (RoundUp(row_bytes, align) > INT_MAX) return piximg::CONTRACT_VIOLATION;
  }
  return piximg_raw::AllocImageRaw(img, alignment);
}

int FreeImage(PixImg& img) {
  if (img.is_owner == 0) return 0;
  if (img.p_zero_line == nullptr || img.allocation == nullptr) return piximg::CONTRACT_VIOLATION;
  if (AssureImageIsAllocated<CT_CONTRACT>(img) < 0) return piximg::CONTRACT_VIOLATION;
  std::free(img.allocation);
  piximg_internal::CountAllocation(-1);
  img.is_owner = 0;
  img.p_zero_line = nullptr;
  img.allocation = nullptr;
  return 0;
}

}  // namespace piximg

namespace piximg_raw {

int AllocByCloningRule(PixImg& img) {
  constexpr int kAlign = 16;
  img.stride = 0;
  img.is_owner = 0;
  img.p_zero_line = nullptr;
  img.allocation = nullptr;
  const std::int64_t stride = RoundUp(RowBytes(img), kAlign);
  if (stride > INT_MAX) return piximg::CONTRACT_VIOLATION;
  img.stride = static_cast<std::int32_t>(stride);
  return AllocateBlock(img, kAlign, false);
}

}  // namespace piximg_raw

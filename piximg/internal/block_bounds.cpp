#include "piximg/internal/block_bounds.h"

namespace piximg_internal {

bool RectangleInsideBlock(const PixImg& img, std::int64_t x, std::int64_t y, std::int64_t width,
                          std::int64_t height) {
  const AllocationBlock* block = img.allocation;
  if (block == nullptr) return true;
  const std::int64_t pitch = block->stride;
  const std::int64_t stride = img.stride < 0 ? -static_cast<std::int64_t>(img.stride) : img.stride;
  if (pitch <= 0) return false;
  // Rows other than the view's first are where the view's stride puts them,
  // which is the block's row only when the two agree.
  if (stride != pitch && (y != 0 || height != 1)) return false;
  const std::int64_t bits = PixelBits(img);
  if (bits <= 0) return false;
  // The block row and pixel column of the view's lowest-addressed row.
  const std::uint8_t* low = img.stride < 0 && img.height > 0
                                ? img.p_zero_line + static_cast<std::int64_t>(img.stride) * (img.height - 1)
                                : img.p_zero_line;
  const std::int64_t offset = low - block->data;
  if (offset < 0) return false;
  const std::int64_t row0 = offset / pitch;
  const std::int64_t col0 = (offset % pitch) * 8 / bits;
  const std::int64_t columns = pitch * 8 / bits;
  if (x < -col0 || x + width > columns - col0) return false;
  if (img.stride >= 0) return y >= -row0 && y + height <= block->rows - row0;
  // Rows run upwards: view row y lies in block row row0 + height - 1 - y.
  return y >= img.height + row0 - block->rows && y + height <= img.height + row0;
}

}  // namespace piximg_internal

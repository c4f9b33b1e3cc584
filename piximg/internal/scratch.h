#pragma once
// Working memory of one call: rows of sums, index tables and small temporary
// images. A request that fits the inline buffer costs nothing; a larger one
// goes to the heap through the image core's allocation counters (so tests can
// make it fail) and is given back when the Scratch goes out of scope.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "piximg/internal/allocation_probe.h"
#include "piximg/pix_img.h"

namespace piximg_internal {

// Byte offsets of the chunks of one working area, each aligned to 64 bytes.
class ScratchLayout {
 public:
  // Reserves `bytes` and answers the chunk's offset. Sizes are 64-bit; a
  // layout that passes the addressable range reports it through Fits().
  std::uint64_t Add(std::uint64_t bytes) {
    const std::uint64_t at = size_;
    const std::uint64_t rounded = (bytes + 63) / 64 * 64;
    if (bytes > kLimit || rounded > kLimit - size_) overflow_ = true;
    else size_ += rounded;
    return at;
  }
  std::uint64_t size() const { return size_; }
  bool Fits() const { return !overflow_; }

 private:
  static constexpr std::uint64_t kLimit = std::uint64_t{1} << 46;
  std::uint64_t size_ = 0;
  bool overflow_ = false;
};

template <std::size_t kInline>
class Scratch {
 public:
  Scratch() = default;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() {
    if (heap_ != nullptr) {
      std::free(heap_);
      CountAllocation(-1);
    }
  }

  // Makes the layout's chunks available; false when the memory cannot be had.
  bool Reserve(const ScratchLayout& layout) {
    if (!layout.Fits()) return false;
    if (layout.size() <= kInline) {
      base_ = local_;
      return true;
    }
    if (!AllocationPermitted()) return false;
    void* block = nullptr;
    if (posix_memalign(&block, 64, static_cast<std::size_t>(layout.size())) != 0) return false;
    heap_ = static_cast<std::uint8_t*>(block);
    CountAllocation(1);
    base_ = heap_;
    return true;
  }

  template <typename T>
  T* At(std::uint64_t offset) const {
    return reinterpret_cast<T*>(base_ + offset);
  }

 private:
  alignas(64) std::uint8_t local_[kInline > 0 ? kInline : 1];
  std::uint8_t* heap_ = nullptr;
  std::uint8_t* base_ = nullptr;
};

// Bytes of a temporary image of the given format with rows aligned to 16 bytes.
inline std::uint64_t TemporaryImageBytes(int type, int width, int height, int channels) {
  const std::uint64_t row =
      (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(channels)
           << LogBitSizeOfPixType(type)) / 8;
  return (row + 15) / 16 * 16 * static_cast<std::uint64_t>(height);
}

// A view over working memory laid out by TemporaryImageBytes.
inline PixImg TemporaryImage(std::uint8_t* memory, int type, int width, int height,
                             int channels) {
  PixImg img{};
  img.scalar_type = type;
  img.width = width;
  img.height = height;
  img.channels = channels;
  img.stride = static_cast<std::int32_t>(TemporaryImageBytes(type, width, 1, channels));
  img.p_zero_line = memory;
  return img;
}

}  // namespace piximg_internal

#include "piximgio/binary_memory_stream.h"

#include <algorithm>
#include <cstring>

namespace piximgio {

std::int64_t BinaryMemoryReadonlyStream::Read(void* buffer, std::size_t count) {
  if (position_ >= size_ || buffer == nullptr) return 0;
  const std::uint64_t n = std::min<std::uint64_t>(count, size_ - position_);
  std::memcpy(buffer, data_ + position_, n);
  position_ += n;
  return static_cast<std::int64_t>(n);
}

std::int64_t BinaryMemoryReadonlyStream::Seek(std::int64_t offset, int whence) {
  // Unsigned arithmetic: a position moved below 0 wraps far beyond the end and
  // reads nothing, and its negative result tells the caller the seek failed.
  if (whence == 0) position_ = static_cast<std::uint64_t>(offset);
  if (whence == 1) position_ += static_cast<std::uint64_t>(offset);
  if (whence == 2) position_ = size_ + static_cast<std::uint64_t>(offset);
  return static_cast<std::int64_t>(position_);
}

const std::uint8_t* BinaryMemoryReadonlyStream::ContiguousBytes(std::uint64_t* count) const {
  if (count == nullptr || size_ == 0) return nullptr;
  *count = size_;
  return data_;
}

}  // namespace piximgio

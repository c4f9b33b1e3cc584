#pragma once
// A read-only byte stream over bytes the caller holds in memory.

#include <cstdint>

#include "piximg/pix_img.h"
#include "piximgio/binary_stream.h"

namespace piximgio {

class BinaryMemoryReadonlyStream : public BinaryStreamErrorHandling {
 public:
  // The bytes stay the caller's and must outlive the stream. A null data
  // pointer reads as an empty buffer.
  BinaryMemoryReadonlyStream(const std::uint8_t* data, std::uint64_t size)
      : data_(data), size_(data != nullptr ? size : 0) {}

  // Only mode 0 is accepted (-1 otherwise, nothing logged); the position is
  // kept, so readers rewind for themselves.
  int Open(int mode) override { return mode == 0 ? 0 : piximg::CONTRACT_VIOLATION; }
  std::int64_t Read(void* buffer, std::size_t count) override;
  std::int64_t Write(const void*, std::size_t) override { return 0; }
  // Positions are not clamped: after a seek past the end, Read returns 0.
  std::int64_t Seek(std::int64_t offset, int whence) override;
  // The caller's bytes (null for an empty stream).
  const std::uint8_t* ContiguousBytes(std::uint64_t* count) const override;

 private:
  const std::uint8_t* data_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;
};

}  // namespace piximgio

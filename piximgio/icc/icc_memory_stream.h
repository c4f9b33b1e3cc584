#pragma once
// A big-endian reader over ICC profile bytes held in memory.

#include <cstddef>
#include <cstdint>

namespace piximgio {

// Reads a buffer lent by its owner. The stream never frees the bytes: the
// only way to give it data is SetBuffer, which lends them.
class MinIccMemoryStream {
 public:
  MinIccMemoryStream() = default;
  MinIccMemoryStream(const MinIccMemoryStream&) = delete;
  MinIccMemoryStream& operator=(const MinIccMemoryStream&) = delete;

  // Lends the bytes (position 0); false for null data or more than 2^31 - 1
  // bytes (positions and counts are 32-bit signed).
  bool SetBuffer(const std::uint8_t* data, std::size_t size);

  // origin 0 start, 1 current position, 2 end: the new position, or -1 without
  // data, for a negative target or one beyond the length (position kept). Any
  // other origin sets the position to 0 and returns 0.
  std::int32_t Seek(std::int32_t offset, int origin);

  // Copies min(n, bytes left) bytes and advances by as many; 0 without data.
  std::int32_t ReadBytes(void* dst, std::uint32_t n);

  // Copy min(count * k, bytes left) bytes (k = 2, 4, 8), advance by that many,
  // byte-swap every whole value and return the number of whole values. A
  // trailing part of a value is copied and passed over but not counted.
  std::int32_t ReadBigEndian16(std::uint16_t* dst, std::uint32_t count);
  std::int32_t ReadBigEndian32(std::uint32_t* dst, std::uint32_t count);
  std::int32_t ReadBigEndian64(std::uint64_t* dst, std::uint32_t count);

  bool HasData() const { return data_ != nullptr; }
  std::uint32_t Length() const { return length_; }
  std::uint32_t Position() const { return position_; }
  // Bytes between the position and the end (0 past the end).
  std::uint32_t Remaining() const { return position_ < length_ ? length_ - position_ : 0; }

 private:
  std::uint32_t CopyOut(void* dst, std::uint64_t n);

  const std::uint8_t* data_ = nullptr;
  std::uint32_t length_ = 0;
  std::uint32_t capacity_ = 0;
  std::uint32_t position_ = 0;
};

}  // namespace piximgio

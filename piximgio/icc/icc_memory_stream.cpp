// Big-endian reads over a lent profile buffer.

#include "piximgio/icc/icc_memory_stream.h"

#include <cstring>

#include "piximg/pix_img.h"

namespace piximgio {

bool MinIccMemoryStream::SetBuffer(const std::uint8_t* data, std::size_t size) {
  if (data == nullptr || size > static_cast<std::size_t>(INT32_MAX)) return false;
  data_ = data;
  length_ = capacity_ = static_cast<std::uint32_t>(size);
  position_ = 0;
  return true;
}

std::int32_t MinIccMemoryStream::Seek(std::int32_t offset, int origin) {
  std::int64_t target;
  switch (origin) {
    case 0: target = offset; break;
    case 1: target = static_cast<std::int64_t>(position_) + offset; break;
    case 2: target = static_cast<std::int64_t>(length_) + offset; break;
    default: position_ = 0; return 0;
  }
  if (data_ == nullptr || target < 0 || target > length_ || target > INT32_MAX) return piximg::CONTRACT_VIOLATION;
  position_ = static_cast<std::uint32_t>(target);
  return static_cast<std::int32_t>(position_);
}

std::uint32_t MinIccMemoryStream::CopyOut(void* dst, std::uint64_t n) {
  const std::uint64_t left = Remaining();
  const std::uint32_t take = static_cast<std::uint32_t>(n < left ? n : left);
  if (take != 0) std::memcpy(dst, data_ + position_, take);
  position_ += take;
  return take;
}

std::int32_t MinIccMemoryStream::ReadBytes(void* dst, std::uint32_t n) {
  if (data_ == nullptr) return 0;
  return static_cast<std::int32_t>(CopyOut(dst, n));
}

namespace {

template <typename T>
T SwapFromBigEndian(const unsigned char* p) {
  T v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) v = static_cast<T>((v << 8) | p[i]);
  return v;
}

template <typename T>
std::int32_t ReadValues(MinIccMemoryStream& s, T* dst, std::uint32_t count,
                        std::uint32_t (MinIccMemoryStream::*copy)(void*, std::uint64_t)) {
  if (!s.HasData()) return 0;
  const std::uint32_t got = (s.*copy)(dst, static_cast<std::uint64_t>(count) * sizeof(T));
  const std::uint32_t whole = got / sizeof(T);
  auto* bytes = reinterpret_cast<unsigned char*>(dst);
  for (std::uint32_t i = 0; i < whole; ++i)
    dst[i] = SwapFromBigEndian<T>(bytes + static_cast<std::size_t>(i) * sizeof(T));
  return static_cast<std::int32_t>(whole);
}

}  // namespace

std::int32_t MinIccMemoryStream::ReadBigEndian16(std::uint16_t* dst, std::uint32_t count) {
  return ReadValues(*this, dst, count, &MinIccMemoryStream::CopyOut);
}
std::int32_t MinIccMemoryStream::ReadBigEndian32(std::uint32_t* dst, std::uint32_t count) {
  return ReadValues(*this, dst, count, &MinIccMemoryStream::CopyOut);
}
std::int32_t MinIccMemoryStream::ReadBigEndian64(std::uint64_t* dst, std::uint32_t count) {
  return ReadValues(*this, dst, count, &MinIccMemoryStream::CopyOut);
}

}  // namespace piximgio

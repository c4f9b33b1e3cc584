// Row copies and the checked whole-image copy.

#include <cstdint>
#include <cstring>

#include "piximg/copy.h"
#include "piximg/internal/by_sample_size.h"
#include "piximg/record.h"

namespace {

int CopyRowsBytes(PixImg& dst, const PixImg& src, int sample_bytes) {
  const std::size_t bytes = static_cast<std::size_t>(dst.width) * dst.channels * sample_bytes;
  if (bytes == 0) return 0;
  for (int y = 0; y < dst.height; ++y) std::memcpy(RowPtr(dst, y), RowPtr(src, y), bytes);
  return 0;
}

}  // namespace

int CopyImageRows1(PixImg& dst, const PixImg& src) {
  const std::int64_t bits = static_cast<std::int64_t>(dst.width) * dst.channels;
  const std::size_t whole = static_cast<std::size_t>(bits / 8);
  const int rest = static_cast<int>(bits % 8);
  const std::uint8_t mask = static_cast<std::uint8_t>(0xFF00u >> rest);  // top `rest` bits
  for (int y = 0; y < dst.height; ++y) {
    std::uint8_t* d = RowPtr(dst, y);
    const std::uint8_t* s = RowPtr(src, y);
    if (whole) std::memcpy(d, s, whole);
    if (rest) d[whole] = static_cast<std::uint8_t>((s[whole] & mask) | (d[whole] & ~mask));
  }
  return 0;
}
int CopyImageRows8(PixImg& dst, const PixImg& src) { return CopyRowsBytes(dst, src, 1); }
int CopyImageRows16(PixImg& dst, const PixImg& src) { return CopyRowsBytes(dst, src, 2); }
int CopyImageRows32(PixImg& dst, const PixImg& src) { return CopyRowsBytes(dst, src, 4); }
int CopyImageRows64(PixImg& dst, const PixImg& src) { return CopyRowsBytes(dst, src, 8); }
int CopyRowsKernel8(PixImg& dst, const PixImg& src) { return CopyImageRows8(dst, src); }

int CopyImageRowsBySampleSize(PixImg& dst, const PixImg& src) {
  switch (LogBitSizeOfPixType(dst.scalar_type)) {
    case 3: return CopyImageRows8(dst, src);
    case 4: return CopyImageRows16(dst, src);
    case 5: return CopyImageRows32(dst, src);
    case 6: return CopyImageRows64(dst, src);
    default: return MR_NOT_IMPLEMENTED;
  }
}

namespace piximg {

template <typename T>
int Copy(PixImg& dst, const PixImg& src) {
  if (AssureImageIsAllocated<CT_CONTRACT>(dst) < 0) return piximg::CONTRACT_VIOLATION;
  if (AssureImageIsAllocated<CT_CONTRACT>(src) < 0) return piximg::CONTRACT_VIOLATION;
  if (CompareImageFormats(dst, src) < 0) return piximg::CONTRACT_VIOLATION;
  if (dst.scalar_type != kPixTypeOf<T>) return piximg::CONTRACT_VIOLATION;
  switch (CheckImageOverlap(dst, src)) {
    case 0: return 0;
    case 1: break;
    default: return piximg::CONTRACT_VIOLATION;
  }
  using Kernel = int (*)(PixImg&, const PixImg&);
  return BySampleSize<T, Kernel>(CopyImageRows1, CopyImageRows8, CopyImageRows16, CopyImageRows32,
                                 CopyImageRows64)(dst, src);
}
template int Copy<uint1_t>(PixImg&, const PixImg&);
template int Copy<std::uint8_t>(PixImg&, const PixImg&);
template int Copy<std::uint16_t>(PixImg&, const PixImg&);
template int Copy<std::uint32_t>(PixImg&, const PixImg&);
template int Copy<std::uint64_t>(PixImg&, const PixImg&);
template int Copy<std::int8_t>(PixImg&, const PixImg&);
template int Copy<std::int16_t>(PixImg&, const PixImg&);
template int Copy<std::int32_t>(PixImg&, const PixImg&);
template int Copy<std::int64_t>(PixImg&, const PixImg&);
template int Copy<real16_t>(PixImg&, const PixImg&);
template int Copy<real32_t>(PixImg&, const PixImg&);
template int Copy<real64_t>(PixImg&, const PixImg&);

}  // namespace piximg

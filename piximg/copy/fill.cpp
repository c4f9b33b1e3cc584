// Fill of an image with a repeated byte or bit pattern, and the zero fill.
//
// Row 0 is laid out once and the other rows are block copies of it. Bytes
// between a row's end and the next row, and the padding bits of a one-bit
// row's last byte, are never touched.

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "piximg/copy.h"
#include "piximg/record.h"

namespace {

// Bit i of the row (most significant first) becomes bit i mod pattern_bits
// of the pattern, for i < bits.
void FillRowBits(std::uint8_t* row, std::int64_t bits, const std::uint8_t* pattern,
                 std::int64_t pattern_bits) {
  std::int64_t j = 0;
  for (std::int64_t i = 0; i < bits; ++i) {
    const bool set = (pattern[j >> 3] >> (7 - (j & 7))) & 1;
    const std::uint8_t mask = static_cast<std::uint8_t>(0x80u >> (i & 7));
    row[i >> 3] = static_cast<std::uint8_t>(set ? row[i >> 3] | mask : row[i >> 3] & ~mask);
    if (++j == pattern_bits) j = 0;
  }
}

// Byte m of the row becomes pattern byte m mod size, for m < bytes.
void FillRowBytes(std::uint8_t* row, std::int64_t bytes, const std::uint8_t* pattern,
                  std::uint64_t size) {
  if (bytes <= 0) return;
  if (size == 1) {
    std::memset(row, pattern[0], static_cast<std::size_t>(bytes));
    return;
  }
  if (size == 2 || size == 4 || size == 8 || size == 16) {
    // Leading bytes up to a 16-byte boundary, then one vector that continues
    // the byte sequence from there, stored over and over.
    const std::uint64_t wrap = size - 1;
    std::int64_t m = 0;
    for (; m < bytes && (reinterpret_cast<std::uintptr_t>(row + m) & 15) != 0; ++m)
      row[m] = pattern[m & wrap];
    if (bytes - m >= 16) {
      alignas(16) std::uint8_t word[16];
      for (int j = 0; j < 16; ++j) word[j] = pattern[(m + j) & wrap];
      const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(word));
      for (; m + 16 <= bytes; m += 16) _mm_store_si128(reinterpret_cast<__m128i*>(row + m), v);
    }
    for (; m < bytes; ++m) row[m] = pattern[m & wrap];
    return;
  }
  // Any other size: one copy of the pattern (or its head, for a short row),
  // then the filled part doubled until the row is full. Each copy starts at
  // a multiple of the size, so the sequence continues exactly.
  std::int64_t filled = static_cast<std::int64_t>(std::min<std::uint64_t>(size, bytes));
  std::memcpy(row, pattern, static_cast<std::size_t>(filled));
  while (filled < bytes) {
    const std::int64_t n = std::min(filled, bytes - filled);
    std::memcpy(row + filled, row, static_cast<std::size_t>(n));
    filled += n;
  }
}

void MergeHighBits(std::uint8_t* to, std::uint8_t from, std::uint8_t mask) {
  *to = static_cast<std::uint8_t>((from & mask) | (*to & ~mask));
}

// Rows 1 .. height-1 as copies of row 0's samples.
void CopyFirstRow(PixImg& img, std::int64_t whole_bytes, int rest_bits) {
  const std::uint8_t* first = RowPtr(img, 0);
  const std::uint8_t mask = static_cast<std::uint8_t>(0xFF00u >> rest_bits);
  for (int y = 1; y < img.height; ++y) {
    std::uint8_t* row = RowPtr(img, y);
    if (whole_bytes > 0) std::memcpy(row, first, static_cast<std::size_t>(whole_bytes));
    if (rest_bits) MergeHighBits(row + whole_bytes, first[whole_bytes], mask);
  }
}

int ZeroFillRows(PixImg& img, int sample_bytes) {
  const std::size_t bytes = static_cast<std::size_t>(img.width) * img.channels * sample_bytes;
  if (bytes == 0) return 0;
  for (int y = 0; y < img.height; ++y) std::memset(RowPtr(img, y), 0, bytes);
  return 0;
}

}  // namespace

int FillImageWithPixel(PixImg& img, const void* pattern, m1n::ByteSize* size) {
  if (img.width == 0 || img.height == 0) return 0;
  const auto* bytes = static_cast<const std::uint8_t*>(pattern);
  const std::int64_t pixel_bits = PixelBits(img);
  const std::int64_t row_bits = pixel_bits * img.width;
  const std::int64_t whole = row_bits / 8;
  const int rest = static_cast<int>(row_bits % 8);
  std::uint8_t* first = RowPtr(img, 0);
  if (size->value == 0 && pixel_bits % 8 != 0) {
    FillRowBits(first, row_bits, bytes, pixel_bits);
  } else {
    if (size->value == 0) size->value = static_cast<std::uint64_t>(pixel_bits / 8);
    FillRowBytes(first, whole, bytes, size->value);
    // A one-bit row that ends inside a byte continues the byte sequence into
    // that byte's sample bits, so that its last pixels are filled like the rest.
    if (rest)
      MergeHighBits(first + whole, bytes[static_cast<std::uint64_t>(whole) % size->value],
                    static_cast<std::uint8_t>(0xFF00u >> rest));
  }
  CopyFirstRow(img, whole, rest);
  return 0;
}

int ZeroFillImage8(PixImg& img) { return ZeroFillRows(img, 1); }
int ZeroFillImage16(PixImg& img) { return ZeroFillRows(img, 2); }
int ZeroFillImage32(PixImg& img) { return ZeroFillRows(img, 4); }
int ZeroFillImage64(PixImg& img) { return ZeroFillRows(img, 8); }

namespace piximg {

template <typename T>
int Fill(PixImg& img, const T* pixel, const m1n::ByteSize& size) {
  if (pixel == nullptr) return piximg::CONTRACT_VIOLATION;
  if (const int rc = AssureImageIsAllocated<CT_CONTRACT>(img); rc < 0) return rc;
  if (img.scalar_type != kPixTypeOf<T>) return piximg::CONTRACT_VIOLATION;
  m1n::ByteSize local = size;
  return FillImageWithPixel(img, pixel, &local);
}
template int Fill<std::uint8_t>(PixImg&, const std::uint8_t*, const m1n::ByteSize&);
template int Fill<std::int32_t>(PixImg&, const std::int32_t*, const m1n::ByteSize&);
template int Fill<real32_t>(PixImg&, const real32_t*, const m1n::ByteSize&);
template int Fill<real64_t>(PixImg&, const real64_t*, const m1n::ByteSize&);

template <typename T>
int ZeroFill(PixImg& img) {
  if (const int rc = AssureImageIsAllocated<CT_CONTRACT>(img); rc < 0) return rc;
  if (img.scalar_type != kPixTypeOf<T>) return piximg::CONTRACT_VIOLATION;
  switch (sizeof(T)) {
    case 1: return ZeroFillImage8(img);
    case 2: return ZeroFillImage16(img);
    case 4: return ZeroFillImage32(img);
    default: return ZeroFillImage64(img);
  }
}
template int ZeroFill<std::uint8_t>(PixImg&);
template int ZeroFill<std::uint16_t>(PixImg&);
template int ZeroFill<std::int16_t>(PixImg&);
template int ZeroFill<std::uint32_t>(PixImg&);
template int ZeroFill<std::int32_t>(PixImg&);
template int ZeroFill<real32_t>(PixImg&);
template int ZeroFill<std::uint64_t>(PixImg&);
template int ZeroFill<real64_t>(PixImg&);

}  // namespace piximg

// 256-bit row routines of the flips for pixels of 1, 2, 4 and 8 bytes: a
// vector is reversed inside each 128-bit lane and its lanes then exchanged.
// What is left of a row after the whole 32-byte steps goes to the 128-bit
// routines, so that both paths give the same bytes.

#include <immintrin.h>

#include <cstdint>

#include "piximg/transpose/flip_rows.h"

namespace {

template <int B>
inline __m256i LaneMask() {
  alignas(32) std::int8_t m[32];
  for (int t = 0; t < 32; ++t) {
    const int lane_byte = t % 16;
    m[t] = static_cast<std::int8_t>((16 / B - 1 - lane_byte / B) * B + lane_byte % B);
  }
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(m));
}

template <int B>
inline __m256i Reversed(__m256i v, __m256i mask) {
  if constexpr (B == 8) {
    return _mm256_permute4x64_epi64(v, 0x1B);
  } else if constexpr (B == 4) {
    return _mm256_permutevar8x32_epi32(v, mask);
  } else {
    return _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, mask), 0x4E);
  }
}

template <int B>
inline __m256i MaskFor() {
  if constexpr (B == 4) return _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  return LaneMask<B>();
}

inline __m256i Load(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline void Store(std::uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

template <int B>
void Reverse(std::uint8_t* dst, const std::uint8_t* src, std::int64_t n) {
  const std::int64_t bytes = n * B;
  if (bytes < 32 || (dst < src + bytes && src < dst + bytes)) {
    FlipRowOps128(B)->reverse(dst, src, n);
    return;
  }
  const __m256i mask = MaskFor<B>();
  std::int64_t i = 0;
  for (; i + 64 <= bytes; i += 64) {
    const __m256i x = Load(src + bytes - i - 32);
    const __m256i y = Load(src + bytes - i - 64);
    Store(dst + i, Reversed<B>(x, mask));
    Store(dst + i + 32, Reversed<B>(y, mask));
  }
  if (i + 32 <= bytes) {
    Store(dst + i, Reversed<B>(Load(src + bytes - i - 32), mask));
    i += 32;
  }
  // The last 32 bytes of dst again, overlapping bytes already written with
  // the same values.
  if (i < bytes) Store(dst + bytes - 32, Reversed<B>(Load(src), mask));
}

template <int B>
void ExchangeReversed(std::uint8_t* a, std::uint8_t* b, std::int64_t n) {
  const std::int64_t bytes = n * B;
  std::int64_t i = 0;
  if (bytes >= 32) {
    const __m256i mask = MaskFor<B>();
    for (; i + 32 <= bytes; i += 32) {
      const __m256i x = Load(a + i);
      const __m256i y = Load(b + bytes - i - 32);
      Store(a + i, Reversed<B>(y, mask));
      Store(b + bytes - i - 32, Reversed<B>(x, mask));
    }
  }
  // Pixels i / B .. n - 1 of a pair with pixels (n - 1 - i / B) .. 0 of b.
  if (i < bytes) FlipRowOps128(B)->exchange_reversed(a + i, b, n - i / B);
}

template <int B>
void ReverseInPlace(std::uint8_t* row, std::int64_t n) {
  std::int64_t left = 0, right = n * B;
  if (right - left >= 64) {
    const __m256i mask = MaskFor<B>();
    while (right - left >= 64) {
      const __m256i x = Load(row + left);
      const __m256i y = Load(row + right - 32);
      Store(row + left, Reversed<B>(y, mask));
      Store(row + right - 32, Reversed<B>(x, mask));
      left += 32;
      right -= 32;
    }
  }
  if (right > left) FlipRowOps128(B)->reverse_in_place(row + left, (right - left) / B);
}

template <int B>
constexpr FlipRowOps kOps{Reverse<B>, ExchangeReversed<B>, ReverseInPlace<B>};

}  // namespace

const FlipRowOps* FlipRowOps256(std::int64_t pixel_bytes) {
  switch (pixel_bytes) {
    case 1: return &kOps<1>;
    case 2: return &kOps<2>;
    case 4: return &kOps<4>;
    case 8: return &kOps<8>;
    default: return nullptr;
  }
}

void ExchangeRowBytes256(std::uint8_t* a, std::uint8_t* b, std::int64_t bytes) {
  std::int64_t i = 0;
  for (; i + 32 <= bytes; i += 32) {
    const __m256i x = Load(a + i);
    const __m256i y = Load(b + i);
    Store(a + i, y);
    Store(b + i, x);
  }
  if (i < bytes) ExchangeRowBytes128(a + i, b + i, bytes - i);
}

void CopyRowsCrossed256(std::uint8_t* d0, std::uint8_t* d1, const std::uint8_t* s0,
                        const std::uint8_t* s1, std::int64_t bytes) {
  std::int64_t i = 0;
  for (; i + 64 <= bytes; i += 64) {
    const __m256i a0 = Load(s0 + i), a1 = Load(s0 + i + 32);
    const __m256i b0 = Load(s1 + i), b1 = Load(s1 + i + 32);
    Store(d0 + i, b0);
    Store(d0 + i + 32, b1);
    Store(d1 + i, a0);
    Store(d1 + i + 32, a1);
  }
  if (i < bytes) CopyRowsCrossed128(d0 + i, d1 + i, s0 + i, s1 + i, bytes - i);
}

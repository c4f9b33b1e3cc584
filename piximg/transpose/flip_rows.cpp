// 128-bit row routines of the flips. Pixels of 1, 2, 4, 8 and 16 bytes are
// reversed a 16-byte vector at a time; pixels of 3, 6 and 12 bytes (three
// channels of 8, 16 and 32 bits) a 48-byte block of three vectors at a time,
// whose reversal needs a byte shuffle per pair of source and result vector.
// The ends that fill no whole block are done pixel by pixel, or by one more
// block that overlaps bytes already written with the same values.

#include <immintrin.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "piximg/transpose/flip_rows.h"

#include "piximg/internal/kernel_table.h"

namespace {

template <int B>
inline void ExchangePixel(std::uint8_t* a, std::uint8_t* b) {
  std::uint8_t t[B];
  std::memcpy(t, a, B);
  std::memcpy(a, b, B);
  std::memcpy(b, t, B);
}

template <int B>
void ReverseScalar(std::uint8_t* dst, const std::uint8_t* src, std::int64_t n) {
  for (std::int64_t k = 0; k < n; ++k) std::memcpy(dst + k * B, src + (n - 1 - k) * B, B);
}

// The reversal of one block, as byte shuffles of its vectors.
template <int B>
struct Block {
  static constexpr int kVectors = 16 % B == 0 ? 1 : 3;
  static constexpr int kBytes = 16 * kVectors;
  static constexpr int kPixels = kBytes / B;

  // Block byte that result byte t takes.
  static constexpr int SourceByte(int t) { return (kPixels - 1 - t / B) * B + t % B; }

  static constexpr bool Uses(int out, int in) {
    for (int t = 0; t < 16; ++t)
      if (SourceByte(16 * out + t) / 16 == in) return true;
    return false;
  }

  using Table = std::array<std::array<std::array<std::int8_t, 16>, kVectors>, kVectors>;
  static constexpr Table MakeTable() {
    Table table{};
    for (int out = 0; out < kVectors; ++out)
      for (int in = 0; in < kVectors; ++in)
        for (int t = 0; t < 16; ++t) {
          const int s = SourceByte(16 * out + t);
          table[out][in][t] = static_cast<std::int8_t>(s / 16 == in ? s % 16 : -128);
        }
    return table;
  }
  static constexpr Table kTable = MakeTable();
};

template <int B>
struct Vectors {
  __m128i v[Block<B>::kVectors];
};

// The shuffle masks, loaded once per row so that they stay in registers.
template <int B>
struct Masks {
  __m128i m[Block<B>::kVectors][Block<B>::kVectors];
  Masks() {
    for (int out = 0; out < Block<B>::kVectors; ++out)
      for (int in = 0; in < Block<B>::kVectors; ++in)
        m[out][in] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Block<B>::kTable[out][in].data()));
  }
};

template <int B>
inline Vectors<B> Load(const std::uint8_t* p) {
  Vectors<B> x;
  for (int i = 0; i < Block<B>::kVectors; ++i)
    x.v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
  return x;
}

template <int B>
inline void Store(std::uint8_t* p, const Vectors<B>& x) {
  for (int i = 0; i < Block<B>::kVectors; ++i)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16 * i), x.v[i]);
}

// The part of result vector Out that source vector In supplies; pairs that
// supply nothing cost nothing.
template <int B, int Out, int In>
inline __m128i Part(const Vectors<B>& x, const Masks<B>& masks) {
  if constexpr (Block<B>::Uses(Out, In))
    return _mm_shuffle_epi8(x.v[In], masks.m[Out][In]);
  else
    return _mm_setzero_si128();
}

template <int B, int Out>
inline __m128i ResultVector(const Vectors<B>& x, const Masks<B>& masks) {
  if constexpr (Block<B>::kVectors == 1)
    return Part<B, Out, 0>(x, masks);
  else
    return _mm_or_si128(_mm_or_si128(Part<B, Out, 0>(x, masks), Part<B, Out, 1>(x, masks)),
                        Part<B, Out, 2>(x, masks));
}

template <int B>
inline Vectors<B> Reversed(const Vectors<B>& x, const Masks<B>& masks) {
  if constexpr (B == 16) {
    return x;
  } else if constexpr (Block<B>::kVectors == 1) {
    return {{ResultVector<B, 0>(x, masks)}};
  } else {
    return {{ResultVector<B, 0>(x, masks), ResultVector<B, 1>(x, masks), ResultVector<B, 2>(x, masks)}};
  }
}

bool RangesMeet(const std::uint8_t* a, const std::uint8_t* b, std::int64_t bytes) {
  return a < b + bytes && b < a + bytes;
}

template <int B>
void Reverse(std::uint8_t* dst, const std::uint8_t* src, std::int64_t n) {
  constexpr int L = Block<B>::kBytes;
  const std::int64_t bytes = n * B;
  if (bytes < L || RangesMeet(dst, src, bytes)) {
    ReverseScalar<B>(dst, src, n);
    return;
  }
  const Masks<B> masks;
  std::int64_t i = 0;
  for (; i + L <= bytes; i += L) Store<B>(dst + i, Reversed<B>(Load<B>(src + bytes - i - L), masks));
  if (i < bytes) Store<B>(dst + bytes - L, Reversed<B>(Load<B>(src), masks));
}

template <int B>
void ExchangeReversed(std::uint8_t* a, std::uint8_t* b, std::int64_t n) {
  constexpr int L = Block<B>::kBytes;
  const std::int64_t bytes = n * B;
  std::int64_t i = 0;
  if (bytes >= L) {
    const Masks<B> masks;
    for (; i + L <= bytes; i += L) {
      const Vectors<B> x = Load<B>(a + i);
      const Vectors<B> y = Load<B>(b + bytes - i - L);
      Store<B>(a + i, Reversed<B>(y, masks));
      Store<B>(b + bytes - i - L, Reversed<B>(x, masks));
    }
  }
  for (std::int64_t k = i / B; k < n; ++k) ExchangePixel<B>(a + k * B, b + (n - 1 - k) * B);
}

template <int B>
void ReverseInPlace(std::uint8_t* row, std::int64_t n) {
  constexpr int L = Block<B>::kBytes;
  std::int64_t left = 0, right = n * B;
  if (right - left >= L) {
    const Masks<B> masks;
    // Both blocks are loaded before either is stored, so the last step may
    // let them overlap in the middle of the row: the shared bytes are then
    // written twice with the same values.
    while (right - left >= L) {
      const Vectors<B> x = Load<B>(row + left);
      const Vectors<B> y = Load<B>(row + right - L);
      Store<B>(row + left, Reversed<B>(y, masks));
      Store<B>(row + right - L, Reversed<B>(x, masks));
      if (right - left < 2 * L) return;
      left += L;
      right -= L;
    }
  }
  const std::int64_t m = (right - left) / B;
  for (std::int64_t k = 0; k < m / 2; ++k)
    ExchangePixel<B>(row + left + k * B, row + left + (m - 1 - k) * B);
}

template <int B>
constexpr FlipRowOps kOps{Reverse<B>, ExchangeReversed<B>, ReverseInPlace<B>};

}  // namespace

const FlipRowOps* FlipRowOps128(std::int64_t pixel_bytes) {
  switch (pixel_bytes) {
    case 1: return &kOps<1>;
    case 2: return &kOps<2>;
    case 3: return &kOps<3>;
    case 4: return &kOps<4>;
    case 6: return &kOps<6>;
    case 8: return &kOps<8>;
    case 12: return &kOps<12>;
    case 16: return &kOps<16>;
    default: return nullptr;
  }
}

void ExchangeRowBytes128(std::uint8_t* a, std::uint8_t* b, std::int64_t bytes) {
  std::int64_t i = 0;
  for (; i + 16 <= bytes; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a + i), y);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b + i), x);
  }
  for (; i + 8 <= bytes; i += 8) ExchangePixel<8>(a + i, b + i);
  for (; i < bytes; ++i) ExchangePixel<1>(a + i, b + i);
}

void CopyRowsCrossed128(std::uint8_t* d0, std::uint8_t* d1, const std::uint8_t* s0,
                        const std::uint8_t* s1, std::int64_t bytes) {
  std::int64_t i = 0;
  for (; i + 32 <= bytes; i += 32) {
    const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + i));
    const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + i + 16));
    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + i));
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + i + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d0 + i), b0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d0 + i + 16), b1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d1 + i), a0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d1 + i + 16), a1);
  }
  if (i < bytes) {
    std::memcpy(d0 + i, s1 + i, bytes - i);
    std::memcpy(d1 + i, s0 + i, bytes - i);
  }
}

namespace {

const FlipRowOps* FlipRowOpsPreferring256(std::int64_t pixel_bytes) {
  if (const FlipRowOps* ops = FlipRowOps256(pixel_bytes)) return ops;
  return FlipRowOps128(pixel_bytes);
}

}  // namespace

const FlipRowKernels& FlipRows() {
  static constexpr FlipRowKernels kSse{FlipRowOps128, ExchangeRowBytes128, CopyRowsCrossed128};
  static constexpr FlipRowKernels kAvx2{FlipRowOpsPreferring256, ExchangeRowBytes256, CopyRowsCrossed256};
  return piximg_internal::ForThisCpu(kSse, kAvx2);
}

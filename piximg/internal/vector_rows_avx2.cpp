// 256-bit row kernels. Entered only after piximg::CpuHasAvx2(); every formula
// is the one of the 128-bit twin in vector_rows.cpp, applied to eight (or
// sixteen) lanes. Nothing here may instantiate a library template: code built
// with AVX2 must not be shared with the rest of the program by the linker.

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "piximg/internal/reciprocal16.h"
#include "piximg/vector_rows.h"

namespace {

// Groups of eight, then at most one group of four, then single samples; Op
// gives the operation for each width.
template <typename Op>
inline void BinaryRows(real32_t* dst, const real32_t* a, const real32_t* b, int n) {
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256 r0 = Op::V8(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i));
    const __m256 r1 = Op::V8(_mm256_loadu_ps(a + i + 8), _mm256_loadu_ps(b + i + 8));
    _mm256_storeu_ps(dst + i, r0);
    _mm256_storeu_ps(dst + i + 8, r1);
  }
  for (; i + 8 <= n; i += 8)
    _mm256_storeu_ps(dst + i, Op::V8(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i)));
  if (i + 4 <= n) {
    _mm_storeu_ps(dst + i, Op::V4(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i)));
    i += 4;
  }
  for (; i < n; ++i) dst[i] = Op::One(a[i], b[i]);
}

template <typename Op>
inline void ScalarRow(real32_t* dst, const real32_t* src, real32_t s, int n) {
  const __m256 vs = _mm256_set1_ps(s);
  int i = 0;
  for (; i + 8 <= n; i += 8) _mm256_storeu_ps(dst + i, Op::V8(_mm256_loadu_ps(src + i), vs));
  if (i + 4 <= n) {
    _mm_storeu_ps(dst + i, Op::V4(_mm_loadu_ps(src + i), _mm256_castps256_ps128(vs)));
    i += 4;
  }
  for (; i < n; ++i) dst[i] = Op::One(src[i], s);
}

struct MinOp {
  static __m256 V8(__m256 x, __m256 y) { return _mm256_min_ps(x, y); }
  static __m128 V4(__m128 x, __m128 y) { return _mm_min_ps(x, y); }
  static real32_t One(real32_t x, real32_t y) { return x < y ? x : y; }
};
struct MaxOp {
  static __m256 V8(__m256 x, __m256 y) { return _mm256_max_ps(x, y); }
  static __m128 V4(__m128 x, __m128 y) { return _mm_max_ps(x, y); }
  static real32_t One(real32_t x, real32_t y) { return x > y ? x : y; }
};
struct AddOp {
  static __m256 V8(__m256 x, __m256 y) { return _mm256_add_ps(x, y); }
  static __m128 V4(__m128 x, __m128 y) { return _mm_add_ps(x, y); }
  static real32_t One(real32_t x, real32_t y) { return x + y; }
};
struct AverageOp {
  static __m256 V8(__m256 x, __m256 y) {
    return _mm256_mul_ps(_mm256_add_ps(x, y), _mm256_set1_ps(0.5f));
  }
  static __m128 V4(__m128 x, __m128 y) { return _mm_mul_ps(_mm_add_ps(x, y), _mm_set1_ps(0.5f)); }
  static real32_t One(real32_t x, real32_t y) { return (x + y) * 0.5f; }
};
struct DivideOp {
  static __m256 V8(__m256 x, __m256 y) { return _mm256_div_ps(x, y); }
  static __m128 V4(__m128 x, __m128 y) { return _mm_div_ps(x, y); }
  static real32_t One(real32_t x, real32_t y) { return x / y; }
};

}  // namespace

void MinRowsReal32(real32_t* dst, const real32_t* a, const real32_t* b, int n) {
  BinaryRows<MinOp>(dst, a, b, n);
}
void MaxRowsReal32(real32_t* dst, const real32_t* a, const real32_t* b, int n) {
  BinaryRows<MaxOp>(dst, a, b, n);
}
void AddRowsReal32(real32_t* dst, const real32_t* a, const real32_t* b, int n) {
  BinaryRows<AddOp>(dst, a, b, n);
}
void AverageRowsReal32(real32_t* dst, const real32_t* a, const real32_t* b, int n) {
  BinaryRows<AverageOp>(dst, a, b, n);
}
void DivideRowsReal32(real32_t* dst, const real32_t* a, const real32_t* b, int n) {
  BinaryRows<DivideOp>(dst, a, b, n);
}
void MinRowScalarReal32(real32_t* dst, const real32_t* src, real32_t s, int n) {
  ScalarRow<MinOp>(dst, src, s, n);
}
void MaxRowScalarReal32(real32_t* dst, const real32_t* src, real32_t s, int n) {
  ScalarRow<MaxOp>(dst, src, s, n);
}
void AddRowScalarReal32(real32_t* dst, const real32_t* src, real32_t s, int n) {
  ScalarRow<AddOp>(dst, src, s, n);
}
void AverageRowScalarReal32(real32_t* dst, const real32_t* src, real32_t s, int n) {
  ScalarRow<AverageOp>(dst, src, s, n);
}
void DivideRowByScalarReal32(real32_t* dst, const real32_t* src, real32_t s, int n) {
  ScalarRow<DivideOp>(dst, src, s, n);
}

void MultiplyAddRowsReal32(real32_t* dst, const real32_t* a, const real32_t* b, real32_t s, int n) {
  const __m256 vs = _mm256_set1_ps(s);
  int i = 0;
  for (; i + 8 <= n; i += 8)
    _mm256_storeu_ps(
        dst + i, _mm256_add_ps(_mm256_mul_ps(vs, _mm256_loadu_ps(b + i)), _mm256_loadu_ps(a + i)));
  for (; i < n; ++i) dst[i] = s * b[i] + a[i];
}

void AccumulateRowPairReal32(real32_t* dst, const real32_t* a, const real32_t* b, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8)
    _mm256_storeu_ps(dst + i,
                     _mm256_add_ps(_mm256_add_ps(_mm256_loadu_ps(dst + i), _mm256_loadu_ps(a + i)),
                                   _mm256_loadu_ps(b + i)));
  for (; i < n; ++i) dst[i] = (dst[i] + a[i]) + b[i];
}

void AccumulateRowPairUint8ToUint16(std::uint16_t* dst, const std::uint8_t* a,
                                    const std::uint8_t* b, int n) {
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    for (int half = 0; half < 32; half += 16) {
      const __m256i va =
          _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i + half)));
      const __m256i vb =
          _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + half)));
      __m256i* d = reinterpret_cast<__m256i*>(dst + i + half);
      _mm256_storeu_si256(d, _mm256_add_epi16(_mm256_add_epi16(_mm256_loadu_si256(d), va), vb));
    }
  }
  for (; i < n; ++i) dst[i] = static_cast<std::uint16_t>(dst[i] + a[i] + b[i]);
}

void PackRowUint16ToUint8(std::uint8_t* dst, const std::uint16_t* src, std::uint16_t d, int n) {
  const PackDivider div(d);
  int i = 0;
  // packus works within 128-bit lanes; the permutation puts the two halves
  // of the 16 results next to each other.
  const auto store16 = [](std::uint8_t* out, __m256i q) {
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(q, q), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
  };
  if (d == 1 || d == 2) {
    const __m256i limit = _mm256_set1_epi16(255);
    for (; i + 16 <= n; i += 16) {
      __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
      if (d == 2) v = _mm256_avg_epu16(v, _mm256_setzero_si256());
      store16(dst + i, _mm256_min_epu16(v, limit));
    }
  } else if (d >= 3) {
    const __m256i t = _mm256_set1_epi16(static_cast<std::int16_t>(div.t));
    const __m256i half = _mm256_set1_epi16(static_cast<std::int16_t>(1 << (div.l - 1)));
    const __m128i shift = _mm_cvtsi32_si128(div.l);
    for (; i + 16 <= n; i += 16) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
      __m256i s = _mm256_adds_epu16(v, _mm256_mulhi_epu16(v, t));
      store16(dst + i, _mm256_srl_epi16(_mm256_adds_epu16(s, half), shift));
    }
  }
  for (; i < n; ++i) dst[i] = div.Divide(src[i]);
}

void DivideRowByScalarUint16(std::uint16_t* dst, const std::uint16_t* src, std::uint16_t d, int n) {
  if (n <= 0) return;
  if (d == 1) {
    if (dst != src) std::memmove(dst, src, static_cast<std::size_t>(n) * sizeof(std::uint16_t));
    return;
  }
  const Uint16Divider div(d);
  int i = 0;
  if (d == 2) {
    for (; i + 16 <= n; i += 16) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                          _mm256_avg_epu16(v, _mm256_setzero_si256()));
    }
  } else if (d >= 3) {
    const __m256i m = _mm256_set1_epi16(static_cast<std::int16_t>(div.m));
    const __m128i shift = _mm_cvtsi32_si128(div.p - 1);
    const __m256i one = _mm256_set1_epi16(1);
    for (; i + 16 <= n; i += 16) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
      const __m256i h = _mm256_mulhi_epu16(v, m);
      const __m256i q = _mm256_adds_epu16(h, _mm256_srli_epi16(_mm256_subs_epu16(v, h), 1));
      const __m256i c = _mm256_srl_epi16(q, shift);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                          _mm256_srli_epi16(_mm256_adds_epu16(c, one), 1));
    }
  }
  for (; i < n; ++i) dst[i] = div.Divide(src[i]);
}

void BlendRowsBilinearReal32(real32_t* dst, const real32_t* row0, const real32_t* row1,
                             const std::int32_t* left, const std::int32_t* right,
                             const real32_t* wx, real32_t wy, int n) {
  const __m256 vwy = _mm256_set1_ps(wy);
  const __m256 ones = _mm256_set1_ps(1.0f);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(left + i));
    const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(right + i));
    const __m256 w = _mm256_loadu_ps(wx + i);
    const __m256 l0 = _mm256_i32gather_ps(row0, l, 4);
    const __m256 l1 = _mm256_i32gather_ps(row1, l, 4);
    const __m256 r0 = _mm256_i32gather_ps(row0, r, 4);
    const __m256 r1 = _mm256_i32gather_ps(row1, r, 4);
    const __m256 vl = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(l1, l0), vwy), l0);
    const __m256 vr = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(r1, r0), vwy), r0);
    _mm256_storeu_ps(
        dst + i, _mm256_add_ps(_mm256_mul_ps(vl, _mm256_sub_ps(ones, w)), _mm256_mul_ps(vr, w)));
  }
  const real32_t wy0 = 1.0f - wy;
  for (; i < n; ++i) {
    const std::int32_t li = left[i], ri = right[i];
    const real32_t w = wx[i];
    const real32_t w0 = 1.0f - w;
    dst[i] = w0 * row0[li] * wy0 + w * row0[ri] * wy0 + w0 * row1[li] * wy + w * row1[ri] * wy;
  }
}

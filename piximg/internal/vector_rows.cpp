// 128-bit twins of the shared row kernels. Their per-sample formulas are those
// of the 256-bit kernels in vector_rows_avx2.cpp, step for step.

#include "piximg/vector_rows.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "piximg/internal/kernel_table.h"
#include "piximg/internal/reciprocal16.h"

namespace {

// Element-wise single-precision kernels: four samples per vector, the rest one
// at a time with the same operation.
template <typename Op>
inline void BinaryRows(real32_t* dst, const real32_t* a, const real32_t* b, int n) {
  int i = 0;
  for (; i + 4 <= n; i += 4)
    _mm_storeu_ps(dst + i, Op::V4(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i)));
  for (; i < n; ++i) dst[i] = Op::One(a[i], b[i]);
}

template <typename Op>
inline void ScalarRow(real32_t* dst, const real32_t* src, real32_t s, int n) {
  const __m128 vs = _mm_set1_ps(s);
  int i = 0;
  for (; i + 4 <= n; i += 4) _mm_storeu_ps(dst + i, Op::V4(_mm_loadu_ps(src + i), vs));
  for (; i < n; ++i) dst[i] = Op::One(src[i], s);
}

struct MinOp {
  static __m128 V4(__m128 x, __m128 y) { return _mm_min_ps(x, y); }
  static real32_t One(real32_t x, real32_t y) { return x < y ? x : y; }
};
struct MaxOp {
  static __m128 V4(__m128 x, __m128 y) { return _mm_max_ps(x, y); }
  static real32_t One(real32_t x, real32_t y) { return x > y ? x : y; }
};
struct AddOp {
  static __m128 V4(__m128 x, __m128 y) { return _mm_add_ps(x, y); }
  static real32_t One(real32_t x, real32_t y) { return x + y; }
};
struct AverageOp {
  static __m128 V4(__m128 x, __m128 y) { return _mm_mul_ps(_mm_add_ps(x, y), _mm_set1_ps(0.5f)); }
  static real32_t One(real32_t x, real32_t y) { return (x + y) * 0.5f; }
};
struct DivideOp {
  static __m128 V4(__m128 x, __m128 y) { return _mm_div_ps(x, y); }
  static real32_t One(real32_t x, real32_t y) { return x / y; }
};

}  // namespace

namespace piximg_sse {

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
  const __m128 vs = _mm_set1_ps(s);
  int i = 0;
  for (; i + 4 <= n; i += 4)
    _mm_storeu_ps(dst + i, _mm_add_ps(_mm_mul_ps(vs, _mm_loadu_ps(b + i)), _mm_loadu_ps(a + i)));
  for (; i < n; ++i) dst[i] = s * b[i] + a[i];
}

void AccumulateRowPairReal32(real32_t* dst, const real32_t* a, const real32_t* b, int n) {
  int i = 0;
  for (; i + 4 <= n; i += 4)
    _mm_storeu_ps(dst + i, _mm_add_ps(_mm_add_ps(_mm_loadu_ps(dst + i), _mm_loadu_ps(a + i)),
                                      _mm_loadu_ps(b + i)));
  for (; i < n; ++i) dst[i] = (dst[i] + a[i]) + b[i];
}

void AccumulateRowPairUint8ToUint16(std::uint16_t* dst, const std::uint8_t* a,
                                    const std::uint8_t* b, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i va = _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + i)));
    const __m128i vb = _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + i)));
    __m128i* d = reinterpret_cast<__m128i*>(dst + i);
    _mm_storeu_si128(d, _mm_add_epi16(_mm_add_epi16(_mm_loadu_si128(d), va), vb));
  }
  for (; i < n; ++i) dst[i] = static_cast<std::uint16_t>(dst[i] + a[i] + b[i]);
}

void PackRowUint16ToUint8(std::uint8_t* dst, const std::uint16_t* src, std::uint16_t d, int n) {
  const PackDivider div(d);
  int i = 0;
  if (d == 1 || d == 2) {
    // (v + 1) >> 1 is the rounding average with zero; both results saturate to 255.
    const __m128i limit = _mm_set1_epi16(255);
    for (; i + 8 <= n; i += 8) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
      if (d == 2) v = _mm_avg_epu16(v, _mm_setzero_si128());
      v = _mm_min_epu16(v, limit);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(v, v));
    }
  } else if (d >= 3) {
    const __m128i t = _mm_set1_epi16(static_cast<std::int16_t>(div.t));
    const __m128i half = _mm_set1_epi16(static_cast<std::int16_t>(1 << (div.l - 1)));
    const __m128i shift = _mm_cvtsi32_si128(div.l);
    for (; i + 8 <= n; i += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
      __m128i s = _mm_adds_epu16(v, _mm_mulhi_epu16(v, t));
      s = _mm_srl_epi16(_mm_adds_epu16(s, half), shift);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(s, s));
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
    for (; i + 8 <= n; i += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_avg_epu16(v, _mm_setzero_si128()));
    }
  } else if (d >= 3) {
    const __m128i m = _mm_set1_epi16(static_cast<std::int16_t>(div.m));
    const __m128i shift = _mm_cvtsi32_si128(div.p - 1);
    const __m128i one = _mm_set1_epi16(1);
    for (; i + 8 <= n; i += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
      const __m128i h = _mm_mulhi_epu16(v, m);
      const __m128i q = _mm_adds_epu16(h, _mm_srli_epi16(_mm_subs_epu16(v, h), 1));
      const __m128i c = _mm_srl_epi16(q, shift);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                       _mm_srli_epi16(_mm_adds_epu16(c, one), 1));
    }
  }
  for (; i < n; ++i) dst[i] = div.Divide(src[i]);
}

void BlendRowsBilinearReal32(real32_t* dst, const real32_t* row0, const real32_t* row1,
                             const std::int32_t* left, const std::int32_t* right,
                             const real32_t* wx, real32_t wy, int n) {
  const int body = n > 0 ? n - n % 8 : 0;
  int i = 0;
  for (; i < body; ++i) {
    const std::int32_t l = left[i], r = right[i];
    const real32_t w = wx[i];
    const real32_t vl = (row1[l] - row0[l]) * wy + row0[l];
    const real32_t vr = (row1[r] - row0[r]) * wy + row0[r];
    dst[i] = vl * (1.0f - w) + vr * w;
  }
  const real32_t wy0 = 1.0f - wy;
  for (; i < n; ++i) {
    const std::int32_t l = left[i], r = right[i];
    const real32_t w = wx[i];
    const real32_t w0 = 1.0f - w;
    dst[i] = w0 * row0[l] * wy0 + w * row0[r] * wy0 + w0 * row1[l] * wy + w * row1[r] * wy;
  }
}

}  // namespace piximg_sse

namespace {

// The overloads of the two scalar-then-count kernels, by their one valid
// signature.
using ScalarKernelRow = void (*)(real32_t*, const real32_t*, real32_t, int);
using ScalarKernelRows = void (*)(real32_t*, const real32_t*, const real32_t*, real32_t, int);

constexpr VectorRowKernels kVectorRowsSse{
    piximg_sse::MinRowsReal32,
    piximg_sse::MaxRowsReal32,
    piximg_sse::AddRowsReal32,
    piximg_sse::AverageRowsReal32,
    piximg_sse::DivideRowsReal32,
    piximg_sse::MinRowScalarReal32,
    piximg_sse::MaxRowScalarReal32,
    piximg_sse::AddRowScalarReal32,
    piximg_sse::AverageRowScalarReal32,
    {static_cast<ScalarKernelRow>(piximg_sse::DivideRowByScalarReal32)},
    {static_cast<ScalarKernelRows>(piximg_sse::MultiplyAddRowsReal32)},
    piximg_sse::AccumulateRowPairReal32,
    piximg_sse::AccumulateRowPairUint8ToUint16,
    piximg_sse::PackRowUint16ToUint8,
    piximg_sse::DivideRowByScalarUint16,
    piximg_sse::BlendRowsBilinearReal32,
};

constexpr VectorRowKernels kVectorRowsAvx2{
    MinRowsReal32,
    MaxRowsReal32,
    AddRowsReal32,
    AverageRowsReal32,
    DivideRowsReal32,
    MinRowScalarReal32,
    MaxRowScalarReal32,
    AddRowScalarReal32,
    AverageRowScalarReal32,
    {static_cast<ScalarKernelRow>(DivideRowByScalarReal32)},
    {static_cast<ScalarKernelRows>(MultiplyAddRowsReal32)},
    AccumulateRowPairReal32,
    AccumulateRowPairUint8ToUint16,
    PackRowUint16ToUint8,
    DivideRowByScalarUint16,
    BlendRowsBilinearReal32,
};

}  // namespace

const VectorRowKernels& VectorRows() { return piximg_internal::ForThisCpu(kVectorRowsSse, kVectorRowsAvx2); }

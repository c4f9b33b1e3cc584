#pragma once
// Row kernels shared by the pixel arithmetic, the scaling and the filters:
// element-wise arithmetic on runs of single-precision samples, the summing and
// rounded division of 8- and 16-bit samples, and the bilinear blend of two
// rows.
//
// Each kernel exists twice under one name: the global one runs 256-bit AVX2
// code and may only be called after piximg::CpuHasAvx2() returned true; the
// one in namespace piximg_sse runs on any x86-64 processor with SSE4.2. Both
// give the same bytes for every input; callers run the ones of the table
// VectorRows() chooses for the processor and never see a difference.
//
// Common rules: n is a sample count and n <= 0 does nothing; rows need no
// alignment; a destination may be the very same array as a source, any other
// overlap is unsupported. Single precision rounds to nearest, divisions are
// true divisions, and no multiply-add is fused.
//
// Minimum and maximum: the result is a[i] when a[i] < b[i] (for the maximum
// a[i] > b[i]) and b[i] otherwise, so a NaN in either operand, or zeros of
// opposite sign, give b[i] (the scalar forms give s).
//
// A divisor d of 0, which no caller should pass, does not trap: a zero sample
// stays 0 and any other sample becomes the type's maximum.
//
// DivideRowByScalarReal32 and MultiplyAddRowsReal32 take the scalar before the
// count; a call with the two swapped (an integer count, then a floating-point
// scalar) does not compile, through the table as well.

#include <concepts>
#include <cstdint>

#include "piximg/pix_img.h"

// ---- 256-bit kernels (AVX2 only) ----

// dst[i] = min(a[i], b[i])
void MinRowsReal32(real32_t* dst, const real32_t* a, const real32_t* b, int n);
// dst[i] = max(a[i], b[i])
void MaxRowsReal32(real32_t* dst, const real32_t* a, const real32_t* b, int n);
// dst[i] = a[i] + b[i]
void AddRowsReal32(real32_t* dst, const real32_t* a, const real32_t* b, int n);
// dst[i] = (a[i] + b[i]) / 2
void AverageRowsReal32(real32_t* dst, const real32_t* a, const real32_t* b, int n);
// dst[i] = a[i] / b[i]
void DivideRowsReal32(real32_t* dst, const real32_t* a, const real32_t* b, int n);
// dst[i] = min(src[i], s)
void MinRowScalarReal32(real32_t* dst, const real32_t* src, real32_t s, int n);
// dst[i] = max(src[i], s)
void MaxRowScalarReal32(real32_t* dst, const real32_t* src, real32_t s, int n);
// dst[i] = src[i] + s
void AddRowScalarReal32(real32_t* dst, const real32_t* src, real32_t s, int n);
// dst[i] = (src[i] + s) / 2
void AverageRowScalarReal32(real32_t* dst, const real32_t* src, real32_t s, int n);
// dst[i] = src[i] / s
void DivideRowByScalarReal32(real32_t* dst, const real32_t* src, real32_t s, int n);
template <std::integral N, std::floating_point S>
void DivideRowByScalarReal32(real32_t* dst, const real32_t* src, N n, S s) = delete;
// dst[i] = s * b[i] + a[i]: the product rounded, then the sum
void MultiplyAddRowsReal32(real32_t* dst, const real32_t* a, const real32_t* b, real32_t s, int n);
template <std::integral N, std::floating_point S>
void MultiplyAddRowsReal32(real32_t* dst, const real32_t* a, const real32_t* b, N n, S s) = delete;
// dst[i] = (dst[i] + a[i]) + b[i]
void AccumulateRowPairReal32(real32_t* dst, const real32_t* a, const real32_t* b, int n);
// dst[i] = dst[i] + a[i] + b[i], modulo 65536
void AccumulateRowPairUint8ToUint16(std::uint16_t* dst, const std::uint8_t* a,
                                    const std::uint8_t* b, int n);
// dst[i] = src[i] / d rounded half up, saturated to 255 (for a sum of d samples of
// 8 bits the quotient always fits and is exact)
void PackRowUint16ToUint8(std::uint8_t* dst, const std::uint16_t* src, std::uint16_t d, int n);
// dst[i] = src[i] / d rounded half up, exact for every sample and divisor
void DivideRowByScalarUint16(std::uint16_t* dst, const std::uint16_t* src, std::uint16_t d, int n);
// Bilinear blend of row0 and row1 at the sample offsets l = left[i] and r = right[i]
// with w = wx[i]. Whole groups of 8 samples compute
//   ((row1[l] - row0[l]) * wy + row0[l]) * (1 - w) + ((row1[r] - row0[r]) * wy + row0[r]) * w,
// the last n mod 8 samples
//   (1 - w) * row0[l] * (1 - wy) + w * row0[r] * (1 - wy) + (1 - w) * row1[l] * wy + w * row1[r] *
//   wy,
// each left to right. dst must not overlap the rows.
void BlendRowsBilinearReal32(real32_t* dst, const real32_t* row0, const real32_t* row1,
                             const std::int32_t* left, const std::int32_t* right,
                             const real32_t* wx, real32_t wy, int n);

// ---- 128-bit twins, same contracts ----

namespace piximg_sse {

void MinRowsReal32(real32_t* dst, const real32_t* a, const real32_t* b, int n);
void MaxRowsReal32(real32_t* dst, const real32_t* a, const real32_t* b, int n);
void AddRowsReal32(real32_t* dst, const real32_t* a, const real32_t* b, int n);
void AverageRowsReal32(real32_t* dst, const real32_t* a, const real32_t* b, int n);
void DivideRowsReal32(real32_t* dst, const real32_t* a, const real32_t* b, int n);
void MinRowScalarReal32(real32_t* dst, const real32_t* src, real32_t s, int n);
void MaxRowScalarReal32(real32_t* dst, const real32_t* src, real32_t s, int n);
void AddRowScalarReal32(real32_t* dst, const real32_t* src, real32_t s, int n);
void AverageRowScalarReal32(real32_t* dst, const real32_t* src, real32_t s, int n);
void DivideRowByScalarReal32(real32_t* dst, const real32_t* src, real32_t s, int n);
template <std::integral N, std::floating_point S>
void DivideRowByScalarReal32(real32_t* dst, const real32_t* src, N n, S s) = delete;
void MultiplyAddRowsReal32(real32_t* dst, const real32_t* a, const real32_t* b, real32_t s, int n);
template <std::integral N, std::floating_point S>
void MultiplyAddRowsReal32(real32_t* dst, const real32_t* a, const real32_t* b, N n, S s) = delete;
void AccumulateRowPairReal32(real32_t* dst, const real32_t* a, const real32_t* b, int n);
void AccumulateRowPairUint8ToUint16(std::uint16_t* dst, const std::uint8_t* a,
                                    const std::uint8_t* b, int n);
void PackRowUint16ToUint8(std::uint8_t* dst, const std::uint16_t* src, std::uint16_t d, int n);
void DivideRowByScalarUint16(std::uint16_t* dst, const std::uint16_t* src, std::uint16_t d, int n);
void BlendRowsBilinearReal32(real32_t* dst, const real32_t* row0, const real32_t* row1,
                             const std::int32_t* left, const std::int32_t* right,
                             const real32_t* wx, real32_t wy, int n);

}  // namespace piximg_sse

// A kernel taking a single-precision scalar before the count, callable only
// in that order: swapped arguments (an integer count, then a floating-point
// scalar) match the deleted overload and do not compile.
template <typename... Rows>
struct ScalarThenCount {
  void (*kernel)(real32_t* dst, Rows... rows, real32_t s, int n);
  void operator()(real32_t* dst, Rows... rows, real32_t s, int n) const { kernel(dst, rows..., s, n); }
  template <std::integral N, std::floating_point S>
  void operator()(real32_t* dst, Rows... rows, N n, S s) const = delete;
};

struct VectorRowKernels {
  void (*min_rows_real32)(real32_t* dst, const real32_t* a, const real32_t* b, int n);
  void (*max_rows_real32)(real32_t* dst, const real32_t* a, const real32_t* b, int n);
  void (*add_rows_real32)(real32_t* dst, const real32_t* a, const real32_t* b, int n);
  void (*average_rows_real32)(real32_t* dst, const real32_t* a, const real32_t* b, int n);
  void (*divide_rows_real32)(real32_t* dst, const real32_t* a, const real32_t* b, int n);
  void (*min_row_scalar_real32)(real32_t* dst, const real32_t* src, real32_t s, int n);
  void (*max_row_scalar_real32)(real32_t* dst, const real32_t* src, real32_t s, int n);
  void (*add_row_scalar_real32)(real32_t* dst, const real32_t* src, real32_t s, int n);
  void (*average_row_scalar_real32)(real32_t* dst, const real32_t* src, real32_t s, int n);
  ScalarThenCount<const real32_t*> divide_row_by_scalar_real32;
  ScalarThenCount<const real32_t*, const real32_t*> multiply_add_rows_real32;
  void (*accumulate_row_pair_real32)(real32_t* dst, const real32_t* a, const real32_t* b, int n);
  void (*accumulate_row_pair_uint8_to_uint16)(std::uint16_t* dst, const std::uint8_t* a, const std::uint8_t* b,
                                              int n);
  void (*pack_row_uint16_to_uint8)(std::uint8_t* dst, const std::uint16_t* src, std::uint16_t d, int n);
  void (*divide_row_by_scalar_uint16)(std::uint16_t* dst, const std::uint16_t* src, std::uint16_t d, int n);
  void (*blend_rows_bilinear_real32)(real32_t* dst, const real32_t* row0, const real32_t* row1,
                                     const std::int32_t* left, const std::int32_t* right, const real32_t* wx,
                                     real32_t wy, int n);
};
// The kernels for this processor.
const VectorRowKernels& VectorRows();

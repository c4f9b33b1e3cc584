#pragma once
// Row kernels of the integer Gaussian filter: the weighted sum of a few rows
// of samples with integer taps, for every sample of the output row. The same
// kernels serve both directions: vertically the rows are image rows, along a
// row they are the row itself shifted by one pixel per tap.
//
// 8-bit samples sum in 16-bit lanes (taps of one window add up to 256, so a
// sum stays below 65281), 16-bit samples in 32-bit lanes (taps add up to
// 65536). Exact integer arithmetic: every path gives the same bytes.
//
// Floating-point samples sum in their own precision, one tap after the other:
// out[i] = (..((0 + taps[0] rows[0][i]) + taps[1] rows[1][i]) ..), every
// product rounded before its addition (no fused multiply-add), so the 256-bit
// and 128-bit single-precision paths give the same bits.
//
// The 128-bit set (gauss_rows.cpp) runs on any x86-64 processor with SSE4.2;
// the 256-bit set (gauss_rows_avx2.cpp) only after piximg::CpuHasAvx2()
// returned true. GaussRows() picks the processor's.

#include <cstdint>

// A complete window: taps[0 .. count) add up to 256 (8-bit) or 65536 (16-bit),
// and out[i] = (sum of taps[j] rows[j][i] + S / 2) >> log2 S for i < n.
// `mirrored`: taps[j] == taps[count - 1 - j], which lets two rows share a
// multiplication.
void GaussCompleteRowU8Sse(std::uint8_t* out, const std::uint8_t* const* rows,
                           const std::uint16_t* taps, int count, bool mirrored, std::int64_t n);
void GaussCompleteRowU16Sse(std::uint16_t* out, const std::uint16_t* const* rows,
                            const std::uint32_t* taps, int count, bool mirrored, std::int64_t n);
// The sums alone: acc[i] = sum of taps[j] rows[j][i] (a window missing some
// rows, whose taps add up to less).
void GaussSumRowU8Sse(std::uint16_t* acc, const std::uint8_t* const* rows,
                      const std::uint16_t* taps, int count, std::int64_t n);
void GaussSumRowU16Sse(std::uint32_t* acc, const std::uint16_t* const* rows,
                       const std::uint32_t* taps, int count, std::int64_t n);

void GaussCompleteRowU8Avx2(std::uint8_t* out, const std::uint8_t* const* rows,
                            const std::uint16_t* taps, int count, bool mirrored, std::int64_t n);
void GaussCompleteRowU16Avx2(std::uint16_t* out, const std::uint16_t* const* rows,
                             const std::uint32_t* taps, int count, bool mirrored, std::int64_t n);
void GaussSumRowU8Avx2(std::uint16_t* acc, const std::uint8_t* const* rows,
                       const std::uint16_t* taps, int count, std::int64_t n);
void GaussSumRowU16Avx2(std::uint32_t* acc, const std::uint16_t* const* rows,
                        const std::uint32_t* taps, int count, std::int64_t n);

// Floating-point windows: out[i] = sum of taps[j] rows[j][i], in the order of
// j. The real64 sums have no 256-bit twin.
void GaussSumRowReal32Sse(float* out, const float* const* rows, const float* taps, int count,
                          std::int64_t n);
void GaussSumRowReal32Avx2(float* out, const float* const* rows, const float* taps, int count,
                           std::int64_t n);
void GaussSumRowReal64(double* out, const double* const* rows, const double* taps, int count,
                       std::int64_t n);

struct GaussRowKernels {
  void (*complete_u8)(std::uint8_t*, const std::uint8_t* const*, const std::uint16_t*, int, bool,
                      std::int64_t);
  void (*complete_u16)(std::uint16_t*, const std::uint16_t* const*, const std::uint32_t*, int, bool,
                       std::int64_t);
  void (*sum_u8)(std::uint16_t*, const std::uint8_t* const*, const std::uint16_t*, int,
                 std::int64_t);
  void (*sum_u16)(std::uint32_t*, const std::uint16_t* const*, const std::uint32_t*, int,
                  std::int64_t);
  void (*sum_real32)(float*, const float* const*, const float*, int, std::int64_t);
};
// The kernels for this processor.
const GaussRowKernels& GaussRows();

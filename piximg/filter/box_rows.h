#pragma once
// Row kernels of the box filter: running window sums per column (slide),
// rounded means of sums (means) and prefix sums along a row of interleaved
// channels. Integer sums wrap freely in their unsigned width: every true
// window sum fits it, so the wrapped sums are exact and the order in which
// they are formed does not matter.
//
// The 128-bit set (box_rows.cpp) runs on any x86-64 processor with SSE4.2;
// the 256-bit set (box_rows_avx2.cpp) only after piximg::CpuHasAvx2()
// returned true. Both give the same bytes; BoxRows() picks the processor's.

#include <cstdint>

#include "piximg/pix_img.h"

// The divisor of one pass, a window of r = 2 wing + 1 samples, in the forms
// the kernels use. An integer mean is (s + wing) / r for s >= 0 and
// (s - wing) / r below, in truncating division: the mean rounded to nearest
// (r is odd, so there are no ties).
struct BoxDivider {
  int wing = 0;
  std::uint32_t r = 1;
  // uint8 sums of wings up to 127, in 16-bit lanes: t = x m >> 16,
  // (x + t + 2^e) >> (e + 1), with saturating adds that never saturate; exact
  // for every sum up to 255 r.
  int e = 0;
  std::uint16_t m = 0;
  // 1 / r: a sum s with |s| < 2^51 has the rounded mean nearest(s * inverse),
  // since s / r lies at least 1 / (2 r) away from a tie and the product errs
  // by less than |s| / r 2^-52. In single precision the product errs by less
  // than |s| / r 2^-23, which suffices while |s| < 2^22: single says every
  // sum of the pass is that small.
  double inverse = 1.0;
  float inverse_single = 1.0f;
  bool single = false;
};
// The divider of a pass with the given wing over samples of magnitude at most
// `magnitude`.
BoxDivider MakeBoxDivider(int wing, std::int64_t magnitude);

// sums[i] += add[i] - sub[i]; sub null: add only.
void SlideU8U16Sse(std::uint16_t* sums, const std::uint8_t* add, const std::uint8_t* sub,
                   std::int64_t n);
void SlideU16U32Sse(std::uint32_t* sums, const std::uint16_t* add, const std::uint16_t* sub,
                    std::int64_t n);
void SlideI16U32Sse(std::uint32_t* sums, const std::int16_t* add, const std::int16_t* sub,
                    std::int64_t n);
void SlideU8U32Sse(std::uint32_t* sums, const std::uint8_t* add, const std::uint8_t* sub,
                   std::int64_t n);
// out[i] = the rounded mean of the sum a[i] - b[i]; b null: a[i].
void MeansU16U8Sse(std::uint8_t* out, const std::uint16_t* a, const std::uint16_t* b,
                   std::int64_t n, const BoxDivider& d);
void MeansU32U16Sse(std::uint16_t* out, const std::uint32_t* a, const std::uint32_t* b,
                    std::int64_t n, const BoxDivider& d);
void MeansU32I16Sse(std::int16_t* out, const std::uint32_t* a, const std::uint32_t* b,
                    std::int64_t n, const BoxDivider& d);
void MeansU32U8Sse(std::uint8_t* out, const std::uint32_t* a, const std::uint32_t* b,
                   std::int64_t n, const BoxDivider& d);
// sums[i] = sums[i] - sub[i] in single precision.
void SubtractRowReal32Sse(real32_t* sums, const real32_t* sub, std::int64_t n);
// The means of eight transposed real rows: box_chains::WindowMeans8.
void WindowMeans8Real32Sse(real32_t* out, const real32_t* rows, std::int64_t width,
                           std::int64_t c, std::int64_t span, real32_t r);
void WindowMeans8Real64Sse(real64_t* out, const real64_t* rows, std::int64_t width,
                           std::int64_t c, std::int64_t span, real64_t r);

void SlideU8U16Avx2(std::uint16_t* sums, const std::uint8_t* add, const std::uint8_t* sub,
                    std::int64_t n);
void SlideU16U32Avx2(std::uint32_t* sums, const std::uint16_t* add, const std::uint16_t* sub,
                     std::int64_t n);
void SlideI16U32Avx2(std::uint32_t* sums, const std::int16_t* add, const std::int16_t* sub,
                     std::int64_t n);
void SlideU8U32Avx2(std::uint32_t* sums, const std::uint8_t* add, const std::uint8_t* sub,
                    std::int64_t n);
void MeansU16U8Avx2(std::uint8_t* out, const std::uint16_t* a, const std::uint16_t* b,
                    std::int64_t n, const BoxDivider& d);
void MeansU32U16Avx2(std::uint16_t* out, const std::uint32_t* a, const std::uint32_t* b,
                     std::int64_t n, const BoxDivider& d);
void MeansU32I16Avx2(std::int16_t* out, const std::uint32_t* a, const std::uint32_t* b,
                     std::int64_t n, const BoxDivider& d);
void MeansU32U8Avx2(std::uint8_t* out, const std::uint32_t* a, const std::uint32_t* b,
                    std::int64_t n, const BoxDivider& d);
void SubtractRowReal32Avx2(real32_t* sums, const real32_t* sub, std::int64_t n);
void WindowMeans8Real32Avx2(real32_t* out, const real32_t* rows, std::int64_t width,
                            std::int64_t c, std::int64_t span, real32_t r);
void WindowMeans8Real64Avx2(real64_t* out, const real64_t* rows, std::int64_t width,
                            std::int64_t c, std::int64_t span, real64_t r);

struct BoxRowKernels {
  void (*slide_u8_u16)(std::uint16_t*, const std::uint8_t*, const std::uint8_t*, std::int64_t);
  void (*slide_u16_u32)(std::uint32_t*, const std::uint16_t*, const std::uint16_t*, std::int64_t);
  void (*slide_i16_u32)(std::uint32_t*, const std::int16_t*, const std::int16_t*, std::int64_t);
  void (*slide_u8_u32)(std::uint32_t*, const std::uint8_t*, const std::uint8_t*, std::int64_t);
  void (*means_u16_u8)(std::uint8_t*, const std::uint16_t*, const std::uint16_t*, std::int64_t,
                       const BoxDivider&);
  void (*means_u32_u16)(std::uint16_t*, const std::uint32_t*, const std::uint32_t*, std::int64_t,
                        const BoxDivider&);
  void (*means_u32_i16)(std::int16_t*, const std::uint32_t*, const std::uint32_t*, std::int64_t,
                        const BoxDivider&);
  void (*means_u32_u8)(std::uint8_t*, const std::uint32_t*, const std::uint32_t*, std::int64_t,
                       const BoxDivider&);
  void (*subtract_real32)(real32_t*, const real32_t*, std::int64_t);
  void (*window_means8_real32)(real32_t*, const real32_t*, std::int64_t, std::int64_t,
                               std::int64_t, real32_t);
  void (*window_means8_real64)(real64_t*, const real64_t*, std::int64_t, std::int64_t,
                               std::int64_t, real64_t);
};
// The kernels for this processor.
const BoxRowKernels& BoxRows();

// p[0 .. c) = 0 and p[j + c] = p[j] + v[j] for j < n, wrapping: the running
// sums of every channel along an interleaved row. One channel, the common
// case, runs a vector prefix sum; the results do not depend on the path.
void PrefixSumsU8U16(std::uint16_t* p, const std::uint8_t* v, std::int64_t n, std::int64_t c);
void PrefixSumsU8U32(std::uint32_t* p, const std::uint8_t* v, std::int64_t n, std::int64_t c);
void PrefixSumsU16U32(std::uint32_t* p, const std::uint16_t* v, std::int64_t n, std::int64_t c);
void PrefixSumsI16U32(std::uint32_t* p, const std::int16_t* v, std::int64_t n, std::int64_t c);

// The same for any sample and sum types, one channel at a time so that each
// channel's running sum stays in a register. Samples widen by conversion to
// A (sign-extended for signed samples) and sums wrap in A.
template <typename A, typename T>
void PrefixSumsByChannel(A* p, const T* v, std::int64_t n, std::int64_t c) {
  for (std::int64_t ch = 0; ch < c; ++ch) {
    A acc = 0;
    std::int64_t m = ch;
    for (; m < n; m += c) {
      p[m] = acc;
      acc = static_cast<A>(acc + static_cast<A>(v[m]));
    }
    p[m] = acc;
  }
}

// Probabilities from score maps with the fast exponent.

#include <immintrin.h>

#include <cstring>

#include "nn/laapl/channel_softmax.h"
#include "piximg/cpu_features.h"
#include "piximg/record.h"
#include "piximg/unary_ops.h"
#include "piximg/vector_rows.h"

namespace qz::laapl {

namespace {

constexpr float kLowest = -87.98941040039062f;
constexpr float kHighest = 88.72274017333984f;

int CheckFormats(const PixImg& dst, const PixImg& src) {
  if (int code = piximg::AssureImageIsAllocated(src); code < 0) return code;
  if (int code = piximg::AssureImageIsAllocated(dst); code < 0) return code;
  if (dst.width != src.width || dst.height != src.height || dst.channels != src.channels ||
      dst.scalar_type != src.scalar_type || src.scalar_type != TYP_REAL32)
    return -1;
  return 0;
}

}  // namespace

float FastExponent(float t) {
  std::int32_t bits;
  if (!(t > kLowest))
    bits = 1077;
  else if (t >= kHighest)
    bits = 2138607413;
  else
    bits = static_cast<std::int32_t>(t * 12102203.0f) + 1064866805;
  float result;
  std::memcpy(&result, &bits, sizeof result);
  return result;
}

void FastExponentRow(float* v, int n) {
  const __m128 lowest = _mm_set1_ps(kLowest);
  const __m128 highest = _mm_set1_ps(kHighest);
  const __m128 factor = _mm_set1_ps(12102203.0f);
  const __m128i offset = _mm_set1_epi32(1064866805);
  const __m128i below = _mm_set1_epi32(1077);
  const __m128i above = _mm_set1_epi32(2138607413);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 t = _mm_loadu_ps(v + i);
    // Truncation toward zero, as the scalar formula; the bounds (and NaN,
    // which is not above the lower one) replace what lies outside them.
    __m128i bits = _mm_add_epi32(_mm_cvttps_epi32(_mm_mul_ps(t, factor)), offset);
    const __m128i low = _mm_castps_si128(_mm_cmpngt_ps(t, lowest));
    const __m128i high = _mm_castps_si128(_mm_cmpge_ps(t, highest));
    bits = _mm_blendv_epi8(bits, below, low);
    bits = _mm_blendv_epi8(bits, above, high);
    _mm_storeu_ps(v + i, _mm_castsi128_ps(bits));
  }
  for (; i < n; ++i) v[i] = FastExponent(v[i]);
}

int ComputeSoftMaxChannelwiseApprox(PixImg& dst, const PixImg& src, float eps, float multiplier) {
  if (int code = CheckFormats(dst, src); code < 0) return code;
  const int C = src.channels;
  const int n = src.width * C;
  for (int y = 0; y < src.height; ++y) {
    const real32_t* in = piximg::GetLine<real32_t>(src, y);
    real32_t* out = piximg::GetLine<real32_t>(dst, y);
    // Each pixel's samples are read before they are written, so dst may be
    // src.
    for (int x = 0; x < src.width; ++x) {
      const real32_t* pixel = in + x * C;
      float m = pixel[0];
      for (int c = 1; c < C; ++c) m = pixel[c] > m ? pixel[c] : m;
      for (int c = 0; c < C; ++c) out[x * C + c] = (pixel[c] - m) * multiplier;
    }
    FastExponentRow(out, n);
    for (int x = 0; x < src.width; ++x) {
      float* pixel = out + x * C;
      float sum = 0.0f;
      for (int c = 0; c < C; ++c) sum = sum + pixel[c];
      const float denominator = eps + sum;
      int c = 0;
      const __m128 d = _mm_set1_ps(denominator);
      for (; c + 4 <= C; c += 4) _mm_storeu_ps(pixel + c, _mm_div_ps(_mm_loadu_ps(pixel + c), d));
      for (; c < C; ++c) pixel[c] = pixel[c] / denominator;
    }
  }
  return 0;
}

int ComputeSoftMaxColumnwise(PixImg& dst, const PixImg& src, float eps, float multiplier) {
  if (int code = CheckFormats(dst, src); code < 0) return code;
  const int n = src.width * src.channels;
  if (src.height == 0 || n == 0) return 0;
  piximg::ImageGuard column;
  if (int code = piximg::SetupPrototype(column.get(), n, 1, 1, TYP_REAL32); code < 0) return code;
  real32_t* r = piximg::GetLine<real32_t>(column.get(), 0);
  static const bool avx2 = piximg::CpuHasAvx2();
  const auto maxRows = avx2 ? &MaxRowsReal32 : &piximg_sse::MaxRowsReal32;
  const auto addRows = avx2 ? &AddRowsReal32 : &piximg_sse::AddRowsReal32;
  const auto divideRows = avx2 ? &DivideRowsReal32 : &piximg_sse::DivideRowsReal32;
  std::memcpy(r, piximg::GetLine<real32_t>(src, 0), static_cast<std::size_t>(n) * sizeof(float));
  for (int y = 1; y < src.height; ++y) maxRows(r, piximg::GetLine<real32_t>(src, y), r, n);
  for (int y = 0; y < src.height; ++y) {
    const real32_t* in = piximg::GetLine<real32_t>(src, y);
    real32_t* out = piximg::GetLine<real32_t>(dst, y);
    for (int x = 0; x < n; ++x) out[x] = (in[x] - r[x]) * multiplier;
  }
  if (int code = OperateImageUnary(&dst, &dst, UNOP_EXP, 2); code < 0) return code;
  std::memcpy(r, piximg::GetLine<real32_t>(dst, 0), static_cast<std::size_t>(n) * sizeof(float));
  for (int y = 1; y < src.height; ++y) addRows(r, r, piximg::GetLine<real32_t>(dst, y), n);
  for (int x = 0; x < n; ++x) r[x] = r[x] + eps;
  for (int y = 0; y < src.height; ++y) {
    real32_t* out = piximg::GetLine<real32_t>(dst, y);
    divideRows(out, out, r, n);
  }
  return 0;
}

}  // namespace qz::laapl

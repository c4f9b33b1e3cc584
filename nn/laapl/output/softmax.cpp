// Probabilities from score maps with the fast exponent.

#include <cstring>

#include "nn/laapl/channel_softmax.h"
#include "piximg/cpu_features.h"
#include "piximg/record.h"
#include "piximg/reduce_channels.h"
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

int ComputeSoftMaxChannelwiseApprox(PixImg& dst, const PixImg& src, float eps, float multiplier) {
  if (int code = CheckFormats(dst, src); code < 0) return code;
  piximg::ImageGuard maxima;
  if (int code = piximg::CloneDimensionedPrototype(maxima.get(), src, 1); code < 0) return code;
  if (int code = ReduceImageChannels(&maxima.get(), &src, COOP_MAX); code < 0) return code;
  const int C = src.channels;
  for (int y = 0; y < src.height; ++y) {
    const real32_t* in = piximg::GetLine<real32_t>(src, y);
    real32_t* out = piximg::GetLine<real32_t>(dst, y);
    const real32_t* m = piximg::GetLine<real32_t>(maxima.get(), y);
    for (int x = 0; x < src.width; ++x) {
      float sum = 0.0f;
      for (int c = 0; c < C; ++c) {
        // Each sample is read before the same sample of dst is written, so
        // dst may be src.
        const float e = FastExponent((in[x * C + c] - m[x]) * multiplier);
        out[x * C + c] = e;
        sum = sum + e;
      }
      const float denominator = eps + sum;
      for (int c = 0; c < C; ++c) out[x * C + c] = out[x * C + c] / denominator;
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

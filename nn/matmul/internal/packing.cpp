#include "nn/matmul/internal/packing.h"

#include <immintrin.h>

#include <cstring>
#include <limits>

#include "piximg/transpose.h"

namespace nnalgebra::internal {

void PackFloatPanel(float* dst, const float* src, std::uint64_t stride, int lines, std::int64_t d) {
  if (d <= 0) return;
  constexpr std::uint64_t kMaxStride = std::numeric_limits<std::int32_t>::max() / 4;
  if (stride <= kMaxStride && static_cast<std::uint64_t>(d) <= kMaxStride && lines > 1) {
    // The image core's transpose on two single-channel float descriptors:
    // the source is d wide and `lines` high, the destination the reverse.
    PixImg from{};
    from.scalar_type = TYP_REAL32;
    from.height = lines;
    from.width = static_cast<std::int32_t>(d);
    from.channels = 1;
    from.stride = static_cast<std::int32_t>(stride * 4);
    from.p_zero_line = reinterpret_cast<std::uint8_t*>(const_cast<float*>(src));
    PixImg to{};
    to.scalar_type = TYP_REAL32;
    to.height = static_cast<std::int32_t>(d);
    to.width = lines;
    to.channels = 1;
    to.stride = lines * 4;
    to.p_zero_line = reinterpret_cast<std::uint8_t*>(dst);
    TransposeImage32(to, from);
    return;
  }
  for (std::int64_t k = 0; k < d; ++k)
    for (int i = 0; i < lines; ++i) dst[k * lines + i] = src[i * stride + static_cast<std::uint64_t>(k)];
}

namespace {

// Four lines by eight pairs: a transpose of 16-bit units, written as eight
// 8-byte groups (one per pair step) at the panel's step distance.
inline void PackFourLines(std::uint8_t* dst, const std::uint8_t* src, std::uint64_t stride, std::int64_t step) {
  const auto row = [&](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * stride)); };
  const __m128i r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
  const __m128i a = _mm_unpacklo_epi16(r0, r1), b = _mm_unpacklo_epi16(r2, r3);
  const __m128i c = _mm_unpackhi_epi16(r0, r1), e = _mm_unpackhi_epi16(r2, r3);
  const __m128i x[4] = {_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b), _mm_unpacklo_epi32(c, e),
                        _mm_unpackhi_epi32(c, e)};
  for (int q = 0; q < 4; ++q) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + (2 * q) * step), x[q]);
    _mm_storeh_pd(reinterpret_cast<double*>(dst + (2 * q + 1) * step), _mm_castsi128_pd(x[q]));
  }
}

}  // namespace

void PackPairPanel(std::uint8_t* dst, const std::uint8_t* src, std::uint64_t stride, int lines, std::int64_t d,
                   std::uint8_t filler) {
  const std::int64_t full = d / 2;
  if (lines == 1) {
    std::memcpy(dst, src, static_cast<std::size_t>(d));
    if (d & 1) dst[d] = filler;
    return;
  }
  const std::int64_t step = 2 * lines;
  std::int64_t t0 = 0;
  if (lines % 4 == 0) {
    for (; t0 + 8 <= full; t0 += 8)
      for (int i = 0; i < lines; i += 4) PackFourLines(dst + step * t0 + 2 * i, src + i * stride + 2 * t0, stride, step);
  }
  for (int i = 0; i < lines; ++i) {
    const std::uint8_t* s = src + i * stride;
    std::uint8_t* o = dst + 2 * i;
    for (std::int64_t t = t0; t < full; ++t) std::memcpy(o + step * t, s + 2 * t, 2);
    if (d & 1) {
      o[step * full] = s[d - 1];
      o[step * full + 1] = filler;
    }
  }
}

void ShiftBytes(std::uint8_t* p, std::int64_t bytes, std::uint8_t shift) {
  const __m128i s = _mm_set1_epi8(static_cast<char>(shift));
  std::int64_t i = 0;
  for (; i + 16 <= bytes; i += 16) {
    __m128i* q = reinterpret_cast<__m128i*>(p + i);
    _mm_storeu_si128(q, _mm_add_epi8(_mm_loadu_si128(q), s));
  }
  for (; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(p[i] + shift);
}

}  // namespace nnalgebra::internal

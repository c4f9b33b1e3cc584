// 128-bit forms of the 8-bit bilinear row kernels. Each lane performs exactly
// the one-sample arithmetic, so all forms agree bit for bit.

#include <immintrin.h>

#include <cstring>

#include "piximg/scale/bilinear_rows8.h"

#include "piximg/internal/kernel_table.h"

namespace {

inline std::uint8_t BlendOne(float r0, float l0, float r1, float l1, float wy, float wy1) {
  const float v = r0 * wy1 + l0 * wy1 + l1 * wy + r1 * wy + 0.5f;
  return v >= 255.0f ? 255 : static_cast<std::uint8_t>(static_cast<int>(v));
}

}  // namespace

void BuildBilinearWindows(const BilinearWindows& w, const std::int32_t* left,
                          const std::int32_t* right, int n, std::int64_t row_samples) {
  const auto window = [row_samples](const std::int32_t* at, std::int32_t& base,
                                    std::uint8_t* pick) {
    std::int32_t low = at[0], high = at[0];
    for (int k = 1; k < 16; ++k) {
      low = at[k] < low ? at[k] : low;
      high = at[k] > high ? at[k] : high;
    }
    base = high - low < 16 && low + 16 <= row_samples ? low : -1;
    for (int k = 0; k < 16; ++k) pick[k] = static_cast<std::uint8_t>(at[k] - low);
  };
  for (int b = 0; 16 * b + 16 <= n; ++b) {
    window(left + 16 * b, w.left_base[b], w.left_pick + 16 * b);
    window(right + 16 * b, w.right_base[b], w.right_pick + 16 * b);
  }
}

namespace piximg_sse {

void WeighRowBilinear(float* right_terms, float* left_terms, const std::uint8_t* row,
                      const BilinearWindows& windows, const std::int32_t* left,
                      const std::int32_t* right, const float* wx, const float* wx1, int n) {
  const auto weigh16 = [](float* out, const std::uint8_t* at, const std::uint8_t* pick,
                          const float* w) {
    const __m128i v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(pick)));
    const __m128 f0 = _mm_cvtepi32_ps(_mm_cvtepu8_epi32(v));
    const __m128 f1 = _mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_srli_si128(v, 4)));
    const __m128 f2 = _mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_srli_si128(v, 8)));
    const __m128 f3 = _mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_srli_si128(v, 12)));
    _mm_storeu_ps(out, _mm_mul_ps(f0, _mm_loadu_ps(w)));
    _mm_storeu_ps(out + 4, _mm_mul_ps(f1, _mm_loadu_ps(w + 4)));
    _mm_storeu_ps(out + 8, _mm_mul_ps(f2, _mm_loadu_ps(w + 8)));
    _mm_storeu_ps(out + 12, _mm_mul_ps(f3, _mm_loadu_ps(w + 12)));
  };
  int i = 0;
  for (int b = 0; i + 16 <= n; ++b, i += 16) {
    const std::int32_t lb = windows.left_base[b], rb = windows.right_base[b];
    if (lb >= 0 && rb >= 0) {
      weigh16(right_terms + i, row + rb, windows.right_pick + 16 * b, wx + i);
      weigh16(left_terms + i, row + lb, windows.left_pick + 16 * b, wx1 + i);
      continue;
    }
    for (int k = i; k < i + 16; ++k) {
      right_terms[k] = static_cast<float>(row[right[k]]) * wx[k];
      left_terms[k] = static_cast<float>(row[left[k]]) * wx1[k];
    }
  }
  for (; i < n; ++i) {
    right_terms[i] = static_cast<float>(row[right[i]]) * wx[i];
    left_terms[i] = static_cast<float>(row[left[i]]) * wx1[i];
  }
}

void BlendRowBilinearUint8(std::uint8_t* dst, const float* r0, const float* l0, const float* r1,
                           const float* l1, float wy, float wy1, int n) {
  const __m128 vwy = _mm_set1_ps(wy), vwy1 = _mm_set1_ps(wy1);
  const __m128 half = _mm_set1_ps(0.5f), top = _mm_set1_ps(255.0f);
  const auto four = [&](int i) {
    __m128 v = _mm_mul_ps(_mm_loadu_ps(r0 + i), vwy1);
    v = _mm_add_ps(v, _mm_mul_ps(_mm_loadu_ps(l0 + i), vwy1));
    v = _mm_add_ps(v, _mm_mul_ps(_mm_loadu_ps(l1 + i), vwy));
    v = _mm_add_ps(v, _mm_mul_ps(_mm_loadu_ps(r1 + i), vwy));
    // v >= 255 gives 255 after the cap and the truncation.
    return _mm_cvttps_epi32(_mm_min_ps(_mm_add_ps(v, half), top));
  };
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i a = _mm_packs_epi32(four(i), four(i + 4));
    const __m128i b = _mm_packs_epi32(four(i + 8), four(i + 12));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(a, b));
  }
  for (; i < n; ++i) dst[i] = BlendOne(r0[i], l0[i], r1[i], l1[i], wy, wy1);
}

}  // namespace piximg_sse

const BilinearRowKernels& BilinearRows() {
  static constexpr BilinearRowKernels kSse{piximg_sse::BlendRowBilinearUint8};
  static constexpr BilinearRowKernels kAvx2{BlendRowBilinearUint8};
  return piximg_internal::ForThisCpu(kSse, kAvx2);
}

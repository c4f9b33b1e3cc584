#pragma once
// Small pieces every warp kernel shares: the float-to-integer conversion of
// the warps (the code base's one truncating conversion, which the network
// layers use too), pixel copies and fills, and the bilinear weight table.

#include <immintrin.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "piximg/pix_img.h"

namespace piximg_warp {

// Truncation toward zero; a NaN, an infinity or any value outside the int32
// range gives -2^31 (the processor's "integer indefinite"), which the border
// rules then treat as a point far outside.
inline std::int32_t TruncToInt32(float v) { return _mm_cvttss_si32(_mm_set_ss(v)); }

// Truncation toward zero into 64 bits, saturated to +-2^50; NaN gives 0.
// Positions far beyond any image keep their side, and sums of two of them
// cannot overflow.
inline std::int64_t TruncToInt64Saturated(float v) {
  constexpr float kLimit = 1125899906842624.0f;  // 2^50
  if (!(v == v)) return 0;
  if (v >= kLimit) return std::int64_t{1} << 50;
  if (v <= -kLimit) return -(std::int64_t{1} << 50);
  return static_cast<std::int64_t>(v);
}

// Copies one pixel of n bytes.
inline void CopyPixel(std::uint8_t* dst, const std::uint8_t* src, int n) {
  switch (n) {
    case 1:
      *dst = *src;
      return;
    case 3:
      std::memcpy(dst, src, 2);
      dst[2] = src[2];
      return;
    case 4:
      std::memcpy(dst, src, 4);
      return;
    default:
      std::memcpy(dst, src, static_cast<std::size_t>(n));
  }
}

// Copies the pixel of n bytes into every pixel of [first, end) of a row.
inline void FillPixels(std::uint8_t* row, const std::uint8_t* pixel, int n, std::int32_t first, std::int32_t end) {
  if (first >= end) return;
  std::uint8_t* p = row + static_cast<std::int64_t>(first) * n;
  const std::int64_t count = static_cast<std::int64_t>(end) - first;
  if (n == 1) {
    std::memset(p, *pixel, static_cast<std::size_t>(count));
    return;
  }
  for (std::int64_t i = 0; i < count; ++i, p += n) CopyPixel(p, pixel, n);
}

// Address of sample 0 of pixel (x, y) in 64-bit arithmetic.
inline const std::uint8_t* PixelAt(const PixImg& img, std::int64_t x, std::int64_t y, int pixel_bytes) {
  return img.p_zero_line + y * static_cast<std::int64_t>(img.stride) + x * pixel_bytes;
}

// Asks for the source lines of a block of four pixels a few blocks ahead,
// extrapolated along the step from the previous block (offsets from base),
// at the top-left and bottom-left neighbour of the first and last lane. A
// warp of a large tilted source reads across many rows, which the hardware
// does not foresee. Prefetches never fault; the addresses are formed as
// integers, as they may lie outside the source.
inline void PrefetchAhead(const std::uint8_t* base, __m128i offsets, __m128i& previous, std::int32_t stride,
                          bool have_previous) {
  if (have_previous) {
    const __m128i ahead = _mm_add_epi32(offsets, _mm_slli_epi32(_mm_sub_epi32(offsets, previous), 2));
    const std::uintptr_t b = reinterpret_cast<std::uintptr_t>(base);
    const std::intptr_t first = _mm_cvtsi128_si32(ahead), last = _mm_extract_epi32(ahead, 3);
    _mm_prefetch(reinterpret_cast<const char*>(b + first), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(b + first + stride), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(b + last), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(b + last + stride), _MM_HINT_T0);
  }
  previous = offsets;
}

// True when every byte offset x * pixel_bytes + y * stride of the image fits
// the signed 32-bit offsets of the vector gathers.
inline bool OffsetsFit32(const PixImg& img, int pixel_bytes) {
  const std::int64_t stride = img.stride < 0 ? -static_cast<std::int64_t>(img.stride) : img.stride;
  const std::int64_t extent = stride * img.height + static_cast<std::int64_t>(img.width) * pixel_bytes;
  return extent < (std::int64_t{1} << 31) - 64;
}

// The bilinear weight table of the table sub-pixel kinds: 32 x 32 entries
// [ty][tx] for fractions of 1/32 pixel, each the four 15-bit weights of the
// top-left, top-right, bottom-left and bottom-right neighbour, adding up to
// 32768; entry [0][0] is (32765, 1, 1, 1) so that every weight fits a signed
// 16-bit lane. Index t = tx + 32 ty.
struct BilinearWeights {
  std::uint16_t w[4];
};
// The same weights for two-lane multiply-adds: per entry (top-left,
// top-right) four times, then (bottom-left, bottom-right) four times.
struct BilinearWeightPairs {
  alignas(16) std::int16_t top[8];
  alignas(16) std::int16_t bottom[8];
};

namespace internal {
constexpr BilinearWeights WeightEntry(int tx, int ty) {
  if (tx == 0 && ty == 0) return {{32765, 1, 1, 1}};
  return {{static_cast<std::uint16_t>(32 * (32 - tx) * (32 - ty)), static_cast<std::uint16_t>(32 * tx * (32 - ty)),
           static_cast<std::uint16_t>(32 * (32 - tx) * ty), static_cast<std::uint16_t>(32 * tx * ty)}};
}
constexpr std::array<std::array<BilinearWeights, 32>, 32> MakeWeightTable() {
  std::array<std::array<BilinearWeights, 32>, 32> table{};
  for (int ty = 0; ty < 32; ++ty)
    for (int tx = 0; tx < 32; ++tx) table[ty][tx] = WeightEntry(tx, ty);
  return table;
}
constexpr std::array<BilinearWeightPairs, 1024> MakeWeightPairs() {
  std::array<BilinearWeightPairs, 1024> pairs{};
  for (int t = 0; t < 1024; ++t) {
    const BilinearWeights e = WeightEntry(t & 31, t >> 5);
    for (int k = 0; k < 4; ++k) {
      pairs[t].top[2 * k] = static_cast<std::int16_t>(e.w[0]);
      pairs[t].top[2 * k + 1] = static_cast<std::int16_t>(e.w[1]);
      pairs[t].bottom[2 * k] = static_cast<std::int16_t>(e.w[2]);
      pairs[t].bottom[2 * k + 1] = static_cast<std::int16_t>(e.w[3]);
    }
  }
  return pairs;
}
}  // namespace internal

inline constexpr std::array<std::array<BilinearWeights, 32>, 32> kBilinearWeights32 = internal::MakeWeightTable();
inline constexpr std::array<BilinearWeightPairs, 1024> kBilinearWeightPairs32 = internal::MakeWeightPairs();

inline const std::uint16_t* WeightsOf(int index) { return kBilinearWeights32[index >> 5][index & 31].w; }

}  // namespace piximg_warp

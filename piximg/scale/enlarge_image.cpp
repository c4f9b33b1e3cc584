// The resampler's enlarging kernels for every sample type: nearest and
// bilinear, positions in double precision rounded to single.
//
// The bilinear kernels weigh each source row once horizontally, left[j] =
// TL * (1 - wx) and right[j] = TR * wx, and blend the weighed rows of the two
// source rows of every destination row: ((left0 * (1 - wy) + right0 * (1 -
// wy)) + left1 * wy) + right1 * wy, which is the product form sample by
// sample with the very same roundings. Byte images take the vector kernels of
// enlarge_rows.h, single-precision rows their own interpolation form.

#include "piximg/enlarge_image.h"

#include <immintrin.h>

#include <cstdint>
#include <limits>
#include <type_traits>

#include "piximg/internal/scratch.h"
#include "piximg/scale/enlarge_rows.h"
#include "piximg/scale/scaling_pair.h"
#include "piximg/vector_rows.h"

namespace {

using piximg_internal::Scratch;
using piximg_internal::ScratchLayout;

constexpr std::size_t kInlineBytes = 8192;

struct DoubleGeometry {
  static float Ratio(int source, int destination) {
    return static_cast<float>(static_cast<double>(source) / static_cast<double>(destination));
  }
  static std::int64_t Nearest(std::int64_t i, float ratio, std::int64_t size) {
    const double v = (static_cast<double>(i) + 0.5) * static_cast<double>(ratio);
    if (v >= static_cast<double>(size - 1)) return size - 1;
    return v > 0.0 ? static_cast<std::int64_t>(v) : 0;
  }
  static Between Bilinear(std::int64_t i, float ratio, std::int64_t size) {
    const float f =
        static_cast<float>((static_cast<double>(i) + 0.5) * static_cast<double>(ratio) - 0.5);
    const double fd = static_cast<double>(f);
    std::int64_t first = 0;
    if (fd >= static_cast<double>(size - 1)) first = size - 1;
    else if (fd > 0.0) first = static_cast<std::int64_t>(fd);
    const std::int64_t second = first + 1 < size ? first + 1 : size - 1;
    const float d = f - static_cast<float>(first);
    const float w = d > 0.0f ? (d > 1.0f ? 1.0f : d) : 0.0f;
    return {first, second, w};
  }
};

template <typename T>
using Storage = std::conditional_t<
    sizeof(T) == 1, std::uint8_t,
    std::conditional_t<sizeof(T) == 2, std::uint16_t,
                       std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;

// Arithmetic type of the bilinear blend.
template <typename T>
using Blend = std::conditional_t<std::is_same_v<T, real64_t>, double, float>;

// v + 0.5 (v - 0.5 below zero), exact in double precision, truncated and held
// to the type's range.
template <typename T>
T ToSample(Blend<T> v) {
  if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(v);
  } else {
    constexpr int kBits = std::numeric_limits<T>::digits;  // value bits
    constexpr double kTop = static_cast<double>(std::uint64_t{1} << (kBits - 1)) * 2.0;
    const double d = static_cast<double>(v);
    if constexpr (std::is_signed_v<T>) {
      const double r = d >= 0.0 ? d + 0.5 : d - 0.5;
      if (r >= kTop) return std::numeric_limits<T>::max();
      if (r <= -kTop) return std::numeric_limits<T>::min();
      return static_cast<T>(static_cast<std::int64_t>(r));
    } else {
      const double r = d + 0.5;
      if (r >= kTop) return std::numeric_limits<T>::max();
      if (!(r >= 1.0)) return 0;
      return static_cast<T>(static_cast<std::uint64_t>(r));
    }
  }
}

template <typename T>
void WeighRow(Blend<T>* right_terms, Blend<T>* left_terms, const T* row, const std::int32_t* left,
              const std::int32_t* right, const float* wx, const float* wx1, int n) {
  using B = Blend<T>;
  for (int j = 0; j < n; ++j) {
    left_terms[j] = static_cast<B>(row[left[j]]) * static_cast<B>(wx1[j]);
    right_terms[j] = static_cast<B>(row[right[j]]) * static_cast<B>(wx[j]);
  }
}

template <typename T>
void BlendRow(T* out, const Blend<T>* r0, const Blend<T>* l0, const Blend<T>* r1,
              const Blend<T>* l1, float wy, float wy1, int n) {
  using B = Blend<T>;
  const B vy = static_cast<B>(wy), vy1 = static_cast<B>(wy1);
  for (int j = 0; j < n; ++j) out[j] = ToSample<T>(((l0[j] * vy1 + r0[j] * vy1) + l1[j] * vy) + r1[j] * vy);
}

// The bilinear enlargement of every type but bytes and single precision
// (dst no smaller than src, neither empty, not of equal size).
template <typename T>
int EnlargeRowsBilinear(PixImg& dst, const PixImg& src) {
  using B = Blend<T>;
  const int n = static_cast<int>(static_cast<std::int64_t>(dst.width) * dst.channels);
  ScratchLayout layout;
  const std::uint64_t at_left = layout.Add(4ull * n);
  const std::uint64_t at_right = layout.Add(4ull * n);
  const std::uint64_t at_weight = layout.Add(4ull * n);
  const std::uint64_t at_complement = layout.Add(4ull * n);
  const std::uint64_t at_terms[4] = {layout.Add(sizeof(B) * n), layout.Add(sizeof(B) * n),
                                     layout.Add(sizeof(B) * n), layout.Add(sizeof(B) * n)};
  Scratch<kInlineBytes> scratch;
  if (!scratch.Reserve(layout)) return MR_NO_MEMORY;
  const BilinearColumns t{scratch.At<std::int32_t>(at_left), scratch.At<std::int32_t>(at_right),
                          scratch.At<float>(at_weight), scratch.At<float>(at_complement)};
  BuildBilinearColumns<DoubleGeometry>(t, dst, src);

  B* right_terms[2] = {scratch.At<B>(at_terms[0]), scratch.At<B>(at_terms[1])};
  B* left_terms[2] = {scratch.At<B>(at_terms[2]), scratch.At<B>(at_terms[3])};
  ForEachBilinearRow<DoubleGeometry>(
      src.height, dst.height,
      [&](int k, std::int64_t y) {
        WeighRow<T>(right_terms[k], left_terms[k], reinterpret_cast<const T*>(RowPtr(src, y)), t.left,
                    t.right, t.weight, t.complement, n);
      },
      [&](int y, int upper, int lower, float weight) {
        BlendRow<T>(reinterpret_cast<T*>(RowPtr(dst, y)), right_terms[upper], left_terms[upper],
                    right_terms[lower], left_terms[lower], weight, 1.0f - weight, n);
      });
  return 0;
}

// Single-precision rows: whole groups of 8 through the shared blend kernel,
// then one group of 4 in the same interpolation form, then the product form.
int EnlargeRowsBilinearReal32(PixImg& dst, const PixImg& src) {
  const int n = static_cast<int>(static_cast<std::int64_t>(dst.width) * dst.channels);
  ScratchLayout layout;
  const std::uint64_t at_left = layout.Add(4ull * n);
  const std::uint64_t at_right = layout.Add(4ull * n);
  const std::uint64_t at_weight = layout.Add(4ull * n);
  Scratch<kInlineBytes> scratch;
  if (!scratch.Reserve(layout)) return MR_NO_MEMORY;
  const BilinearColumns t{scratch.At<std::int32_t>(at_left), scratch.At<std::int32_t>(at_right),
                          scratch.At<float>(at_weight), nullptr};
  BuildBilinearColumns<DoubleGeometry>(t, dst, src);

  const auto blend = VectorRows().blend_rows_bilinear_real32;
  const int eights = n - n % 8;
  const float ry = DoubleGeometry::Ratio(src.height, dst.height);
  for (int y = 0; y < dst.height; ++y) {
    const Between b = DoubleGeometry::Bilinear(y, ry, src.height);
    real32_t* out = reinterpret_cast<real32_t*>(RowPtr(dst, y));
    const real32_t* top = reinterpret_cast<const real32_t*>(RowPtr(src, b.first));
    const real32_t* bottom = reinterpret_cast<const real32_t*>(RowPtr(src, b.second));
    const float wy = b.weight, wy1 = 1.0f - b.weight;
    blend(out, top, bottom, t.left, t.right, t.weight, wy, eights);
    int j = eights;
    if (n - j >= 4) {
      const std::int32_t* l = t.left + j;
      const std::int32_t* r = t.right + j;
      const __m128 tl = _mm_setr_ps(top[l[0]], top[l[1]], top[l[2]], top[l[3]]);
      const __m128 tr = _mm_setr_ps(top[r[0]], top[r[1]], top[r[2]], top[r[3]]);
      const __m128 bl = _mm_setr_ps(bottom[l[0]], bottom[l[1]], bottom[l[2]], bottom[l[3]]);
      const __m128 br = _mm_setr_ps(bottom[r[0]], bottom[r[1]], bottom[r[2]], bottom[r[3]]);
      const __m128 vy = _mm_set1_ps(wy), w = _mm_loadu_ps(t.weight + j);
      const __m128 a = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(bl, tl), vy), tl);
      const __m128 c = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(br, tr), vy), tr);
      const __m128 v = _mm_add_ps(_mm_mul_ps(a, _mm_sub_ps(_mm_set1_ps(1.0f), w)), _mm_mul_ps(c, w));
      _mm_storeu_ps(out + j, v);
      j += 4;
    }
    for (; j < n; ++j) {
      const std::int32_t l = t.left[j], r = t.right[j];
      const float wx = t.weight[j], wx1 = 1.0f - wx;
      out[j] = ((top[l] * wx1 * wy1 + top[r] * wx * wy1) + bottom[l] * wx1 * wy) + bottom[r] * wx * wy;
    }
  }
  return 0;
}

}  // namespace

template <typename T>
int EnlargeImageNearest(PixImg* dst, const PixImg* src) {
  int result;
  if (!CheckScalingPair(dst, src, ScalingRelation::kEnlarge, kPixTypeOf<T>, result)) return result;
  return EnlargeRowsNearest<DoubleGeometry, Storage<T>>(*dst, *src, MR_NO_MEMORY, MR_INTERNAL_ERROR);
}

template <typename T>
int EnlargeImageBilinear(PixImg* dst, const PixImg* src) {
  int result;
  if (!CheckScalingPair(dst, src, ScalingRelation::kEnlarge, kPixTypeOf<T>, result)) return result;
  if constexpr (std::is_same_v<T, std::uint8_t>) {
    return EnlargeRowsBilinear8<DoubleGeometry>(*dst, *src, MR_NO_MEMORY);
  } else if constexpr (std::is_same_v<T, real32_t>) {
    return EnlargeRowsBilinearReal32(*dst, *src);
  } else {
    return EnlargeRowsBilinear<T>(*dst, *src);
  }
}

int EnlargeImageReal16(PixImg* dst, const PixImg* src, int quality) {
  if (quality != QO_PIXEL && quality != QO_SUBPIXEL) return MR_NOT_IMPLEMENTED;
  int result;
  if (!CheckScalingPair(dst, src, ScalingRelation::kEnlarge, TYP_REAL16, result)) return result;
  if (quality == QO_SUBPIXEL) return MR_NOT_IMPLEMENTED;
  return EnlargeRowsNearest<DoubleGeometry, std::uint16_t>(*dst, *src, MR_NO_MEMORY, MR_INTERNAL_ERROR);
}

#define ENLARGE_INSTANCES(T)                                   \
  template int EnlargeImageNearest<T>(PixImg*, const PixImg*); \
  template int EnlargeImageBilinear<T>(PixImg*, const PixImg*);
ENLARGE_INSTANCES(std::uint8_t)
ENLARGE_INSTANCES(std::uint16_t)
ENLARGE_INSTANCES(std::uint32_t)
ENLARGE_INSTANCES(std::uint64_t)
ENLARGE_INSTANCES(std::int8_t)
ENLARGE_INSTANCES(std::int16_t)
ENLARGE_INSTANCES(std::int32_t)
ENLARGE_INSTANCES(std::int64_t)
ENLARGE_INSTANCES(real32_t)
ENLARGE_INSTANCES(real64_t)
#undef ENLARGE_INSTANCES

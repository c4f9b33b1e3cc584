#pragma once
// The row machinery of the enlarging passes, shared by the two scalers that
// enlarge: piximg::Scale (positions in single precision) and the general
// resampler's kernels (positions in double precision, rounded to single).
// A geometry supplies the positions; the passes here turn them into tables
// once per call and produce the destination rows from them:
//
//   struct Geometry {
//     static float Ratio(int source, int destination);
//     // source line of destination line i, in [0, size)
//     static std::int64_t Nearest(std::int64_t i, float ratio, std::int64_t size);
//     // the two source lines around destination line i and the weight of the second
//     static Between Bilinear(std::int64_t i, float ratio, std::int64_t size);
//   };
//
// Internal linkage only: the header is included by files built for different
// instruction sets.

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "piximg/internal/scratch.h"
#include "piximg/pix_img.h"
#include "piximg/scale/bilinear_rows8.h"

namespace {

struct Between {
  std::int64_t first;
  std::int64_t second;
  float weight;  // of the second line, in [0, 1]
};

// Every source pixel twice: the 2x nearest enlargement of a one-channel
// byte row (n destination samples).
inline void DoubleRowUint8(std::uint8_t* dst, const std::uint8_t* src, int n) {
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i / 2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_unpacklo_epi8(v, v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 16), _mm_unpackhi_epi8(v, v));
  }
  for (; i < n; ++i) dst[i] = src[i / 2];
}

// One destination row from its source row through the table of source pixel
// offsets (in samples), T being the sample's storage type.
template <typename T>
void GatherPixels(T* out, const T* in, const std::int32_t* table, int width, int channels,
                  std::int64_t source_samples) {
  if (channels == 1) {
    for (int x = 0; x < width; ++x) out[x] = in[table[x]];
    return;
  }
  if constexpr (sizeof(T) == 1) {
    if (channels == 3) {
      // Four bytes moved per pixel, the fourth overwritten by the next one;
      // the last pixel, and any whose four bytes would pass the source row,
      // take exactly three.
      for (int x = 0; x + 1 < width; ++x) {
        if (table[x] + 4 <= source_samples) std::memcpy(out + 3 * x, in + table[x], 4);
        else std::memcpy(out + 3 * x, in + table[x], 3);
      }
      std::memcpy(out + 3 * (width - 1), in + table[width - 1], 3);
      return;
    }
  }
  if (channels == 2) {
    for (int x = 0; x < width; ++x) std::memcpy(out + 2 * x, in + table[x], 2 * sizeof(T));
    return;
  }
  if (channels == 4) {
    for (int x = 0; x < width; ++x) std::memcpy(out + 4 * x, in + table[x], 4 * sizeof(T));
    return;
  }
  for (int x = 0; x < width; ++x)
    for (int c = 0; c < channels; ++c) out[x * channels + c] = in[table[x] + c];
}

// The nearest enlargement of dst (no smaller than src, neither empty, not of
// equal size) from src; T is the storage type of the sample size. A source
// row at a null address ends the pass with null_row_code.
template <typename Geometry, typename T>
int EnlargeRowsNearest(PixImg& dst, const PixImg& src, int memory_code, int null_row_code) {
  constexpr std::size_t kInlineBytes = 8192;
  const int c_count = dst.channels;
  const int n = static_cast<int>(static_cast<std::int64_t>(dst.width) * c_count);
  const std::int64_t ns = static_cast<std::int64_t>(src.width) * c_count;
  const std::size_t row_bytes = sizeof(T) * static_cast<std::size_t>(n);

  piximg_internal::ScratchLayout layout;
  const std::uint64_t at_table = layout.Add(4ull * dst.width);
  piximg_internal::Scratch<kInlineBytes> scratch;
  if (!scratch.Reserve(layout)) return memory_code;
  std::int32_t* table = scratch.At<std::int32_t>(at_table);
  const float rx = Geometry::Ratio(src.width, dst.width);
  bool doubles = c_count == 1 && sizeof(T) == 1 && dst.width == 2 * static_cast<std::int64_t>(src.width);
  for (std::int64_t x = 0; x < dst.width; ++x) {
    const std::int64_t sx = Geometry::Nearest(x, rx, src.width);
    table[x] = static_cast<std::int32_t>(sx * c_count);
    doubles = doubles && sx == x / 2;
  }

  const float ry = Geometry::Ratio(src.height, dst.height);
  std::int64_t previous = -1;
  for (int y = 0; y < dst.height; ++y) {
    const std::int64_t sy = Geometry::Nearest(y, ry, src.height);
    T* out = reinterpret_cast<T*>(RowPtr(dst, y));
    if (sy == previous) {
      std::memcpy(out, RowPtr(dst, y - 1), row_bytes);
      continue;
    }
    const T* in = reinterpret_cast<const T*>(RowPtr(src, sy));
    if (in == nullptr) return null_row_code;
    previous = sy;
    if constexpr (sizeof(T) == 1) {
      if (doubles) {
        DoubleRowUint8(out, in, n);
        continue;
      }
    }
    GatherPixels(out, in, table, dst.width, c_count, ns);
  }
  return 0;
}

// Column tables of the bilinear passes: left and right sample offsets and the
// weight of the right sample (and its complement, when asked for) for every
// destination sample.
struct BilinearColumns {
  std::int32_t* left;
  std::int32_t* right;
  float* weight;
  float* complement;
};

template <typename Geometry>
void BuildBilinearColumns(const BilinearColumns& t, const PixImg& dst, const PixImg& src) {
  const int c_count = dst.channels;
  const float rx = Geometry::Ratio(src.width, dst.width);
  for (std::int64_t x = 0; x < dst.width; ++x) {
    const Between b = Geometry::Bilinear(x, rx, src.width);
    for (int c = 0; c < c_count; ++c) {
      const std::int64_t i = x * c_count + c;
      t.left[i] = static_cast<std::int32_t>(b.first * c_count + c);
      t.right[i] = static_cast<std::int32_t>(b.second * c_count + c);
      t.weight[i] = b.weight;
      if (t.complement != nullptr) t.complement[i] = 1.0f - b.weight;
    }
  }
}

// The destination rows of a bilinear enlargement, each source row weighed
// once into one of two slots (consecutive destination rows mostly share
// their two source rows): weigh(slot, y) weighs source row y into a slot,
// blend(y, upper, lower, weight) writes destination row y from the slots of
// its two source rows, weight being the lower one's.
template <typename Geometry, typename Weigh, typename Blend>
void ForEachBilinearRow(int src_height, int dst_height, Weigh&& weigh, Blend&& blend) {
  std::int64_t held[2] = {-1, -1};
  const auto weighed = [&](std::int64_t y, std::int64_t keep) -> int {
    for (int k = 0; k < 2; ++k)
      if (held[k] == y) return k;
    const int k = held[0] == keep ? 1 : 0;
    weigh(k, y);
    held[k] = y;
    return k;
  };
  const float ry = Geometry::Ratio(src_height, dst_height);
  for (int y = 0; y < dst_height; ++y) {
    const Between b = Geometry::Bilinear(y, ry, src_height);
    const int upper = weighed(b.first, b.second);
    const int lower = weighed(b.second, b.first);
    blend(y, upper, lower, b.weight);
  }
}

// The bilinear enlargement of byte images (dst no smaller than src, neither
// empty, not of equal size). Every sample is
//   v = (p00 * (1 - wx)) * (1 - wy) + (p01 * wx) * (1 - wy) + (p10 * (1 - wx)) * wy
//       + (p11 * wx) * wy,
// summed left to right in single precision (the first two terms in either
// order: one addition), then 255 when v + 0.5 >= 255, else v + 0.5 truncated.
template <typename Geometry>
int EnlargeRowsBilinear8(PixImg& dst, const PixImg& src, int memory_code) {
  constexpr std::size_t kInlineBytes = 8192;
  const int n = static_cast<int>(static_cast<std::int64_t>(dst.width) * dst.channels);
  const int ns = static_cast<int>(static_cast<std::int64_t>(src.width) * src.channels);

  piximg_internal::ScratchLayout layout;
  const std::uint64_t at_left = layout.Add(4ull * n);
  const std::uint64_t at_right = layout.Add(4ull * n);
  const std::uint64_t at_weight = layout.Add(4ull * n);
  const std::uint64_t at_complement = layout.Add(4ull * n);
  const std::uint64_t blocks = static_cast<std::uint64_t>(n) / 16;
  const std::uint64_t at_bases[2] = {layout.Add(4 * blocks), layout.Add(4 * blocks)};
  const std::uint64_t at_picks[2] = {layout.Add(16 * blocks), layout.Add(16 * blocks)};
  const std::uint64_t at_terms[4] = {layout.Add(4ull * n), layout.Add(4ull * n),
                                     layout.Add(4ull * n), layout.Add(4ull * n)};
  piximg_internal::Scratch<kInlineBytes> scratch;
  if (!scratch.Reserve(layout)) return memory_code;
  const BilinearColumns t{scratch.At<std::int32_t>(at_left), scratch.At<std::int32_t>(at_right),
                          scratch.At<float>(at_weight), scratch.At<float>(at_complement)};
  BuildBilinearColumns<Geometry>(t, dst, src);
  const BilinearWindows windows{scratch.At<std::int32_t>(at_bases[0]),
                                scratch.At<std::int32_t>(at_bases[1]),
                                scratch.At<std::uint8_t>(at_picks[0]),
                                scratch.At<std::uint8_t>(at_picks[1])};
  BuildBilinearWindows(windows, t.left, t.right, n, ns);

  const auto blend = BilinearRows().blend_uint8;
  // The weighed forms (right and left terms) of the two most recent source
  // rows; consecutive destination rows mostly share them.
  float* right_terms[2] = {scratch.At<float>(at_terms[0]), scratch.At<float>(at_terms[1])};
  float* left_terms[2] = {scratch.At<float>(at_terms[2]), scratch.At<float>(at_terms[3])};
  ForEachBilinearRow<Geometry>(
      src.height, dst.height,
      [&](int k, std::int64_t y) {
        piximg_sse::WeighRowBilinear(right_terms[k], left_terms[k], RowPtr(src, y), windows, t.left,
                                     t.right, t.weight, t.complement, n);
      },
      [&](int y, int upper, int lower, float weight) {
        blend(RowPtr(dst, y), right_terms[upper], left_terms[upper], right_terms[lower],
              left_terms[lower], weight, 1.0f - weight, n);
      });
  return 0;
}

}  // namespace

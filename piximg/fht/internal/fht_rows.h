#pragma once
// The row work shared by both dyadic Fast Hough Transforms (the planned
// one-quadrant kernel and the recursive transform over every sample type):
// the merge operations on runs of samples and the step that merges the two
// halves of one band. A row merge runs as at most three contiguous segments,
// split where one of the two shifted reads wraps around the cyclic position,
// so that no sample needs a modulo of its own.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include <emmintrin.h>

#include "piximg/pix_img.h"
#include "piximg/reduce_channels.h"
#include "piximg/vector_rows.h"

namespace piximg_fht {

template <typename T>
T* Row(const PixImg& img, std::int64_t y) {
  return reinterpret_cast<T*>(img.p_zero_line + y * static_cast<std::int64_t>(img.stride));
}

// (v mod w) in [0, w) for any v.
inline int Mod(std::int64_t v, int w) {
  std::int64_t m = v % w;
  if (m < 0) m += w;
  return static_cast<int>(m);
}

// Integer sums of 8 and 16 bits saturate or wrap by the transform's choice;
// wider ones always wrap.
enum class NarrowSums { kWrap, kSaturate };

template <typename T, NarrowSums N>
T AddSample(T a, T b) {
  if constexpr (std::is_floating_point_v<T>) {
    return a + b;
  } else if constexpr (sizeof(T) >= 4 || N == NarrowSums::kWrap) {
    using U = std::make_unsigned_t<T>;
    return static_cast<T>(static_cast<U>(static_cast<U>(a) + static_cast<U>(b)));
  } else {
    const int s = int{a} + int{b};
    return static_cast<T>(std::clamp<int>(s, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
  }
}

// Halving average rounding exact halves up: floor((a + b + 1) / 2) without
// overflow; the floating-point types halve the rounded sum.
template <typename T>
T AverageSample(T a, T b) {
  if constexpr (std::is_floating_point_v<T>) {
    return (a + b) / T(2);
  } else {
    return static_cast<T>((a >> 1) + (b >> 1) + ((a | b) & 1));
  }
}

// 16-byte steps of the integer merges every x86-64 processor has (the byte
// average rounds halves up, as AverageSample does); 0 samples done for the
// others. The scalar loop finishes the run.
template <typename T, CoOp COOP, NarrowSums N>
int VectorMergeSteps(T* d, const T* a, const T* b, int n) {
  constexpr bool kWrapAdd = COOP == COOP_ADD && (N == NarrowSums::kWrap || sizeof(T) >= 4);
  constexpr int kLanes = 16 / static_cast<int>(sizeof(T));
  auto run = [&](auto op) {
    int i = 0;
    for (; i + kLanes <= n; i += kLanes) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), op(x, y));
    }
    return i;
  };
  if constexpr (std::is_same_v<T, std::uint8_t> && COOP == COOP_AVE) {
    return run([](__m128i x, __m128i y) { return _mm_avg_epu8(x, y); });
  } else if constexpr (std::is_same_v<T, std::uint16_t> && COOP == COOP_AVE) {
    return run([](__m128i x, __m128i y) { return _mm_avg_epu16(x, y); });
  } else if constexpr (std::is_integral_v<T> && kWrapAdd) {
    if constexpr (sizeof(T) == 1) return run([](__m128i x, __m128i y) { return _mm_add_epi8(x, y); });
    else if constexpr (sizeof(T) == 2) return run([](__m128i x, __m128i y) { return _mm_add_epi16(x, y); });
    else if constexpr (sizeof(T) == 4) return run([](__m128i x, __m128i y) { return _mm_add_epi32(x, y); });
    else return run([](__m128i x, __m128i y) { return _mm_add_epi64(x, y); });
  } else if constexpr (COOP == COOP_ADD && std::is_same_v<T, std::uint8_t>) {
    return run([](__m128i x, __m128i y) { return _mm_adds_epu8(x, y); });
  } else if constexpr (COOP == COOP_ADD && std::is_same_v<T, std::uint16_t>) {
    return run([](__m128i x, __m128i y) { return _mm_adds_epu16(x, y); });
  } else if constexpr (COOP == COOP_ADD && std::is_same_v<T, std::int8_t>) {
    return run([](__m128i x, __m128i y) { return _mm_adds_epi8(x, y); });
  } else if constexpr (COOP == COOP_ADD && std::is_same_v<T, std::int16_t>) {
    return run([](__m128i x, __m128i y) { return _mm_adds_epi16(x, y); });
  } else {
    return 0;
  }
}

// The merge of two runs, d[i] = a[i] (+) b[i], for one operation.
template <typename T, CoOp COOP, NarrowSums N>
struct RunMerge {
  static void Run(T* d, const T* a, const T* b, int n) {
    if constexpr (std::is_same_v<T, real32_t>) {
      const VectorRowKernels& k = VectorRows();
      if constexpr (COOP == COOP_ADD) k.add_rows_real32(d, a, b, n);
      else if constexpr (COOP == COOP_AVE) k.average_rows_real32(d, a, b, n);
      else if constexpr (COOP == COOP_MIN) k.min_rows_real32(d, a, b, n);
      else k.max_rows_real32(d, a, b, n);
    } else {
      for (int i = VectorMergeSteps<T, COOP, N>(d, a, b, n); i < n; ++i) {
        if constexpr (COOP == COOP_ADD) d[i] = AddSample<T, N>(a[i], b[i]);
        else if constexpr (COOP == COOP_AVE) d[i] = AverageSample<T>(a[i], b[i]);
        else if constexpr (COOP == COOP_MIN) d[i] = a[i] < b[i] ? a[i] : b[i];
        else d[i] = a[i] > b[i] ? a[i] : b[i];
      }
    }
  }
};

// r[x] = p[(x + op) mod w] (+) q[(x + oq) mod w] for x in [0, w), op and oq in
// [0, w), pixels of ch samples.
template <typename T, CoOp COOP, NarrowSums N>
void MergeShifted(T* r, const T* p, int op, const T* q, int oq, int w, int ch) {
  int x = 0;
  while (x < w) {
    int pp = x + op;
    if (pp >= w) pp -= w;
    int qq = x + oq;
    if (qq >= w) qq -= w;
    const int run = std::min(w - x, std::min(w - pp, w - qq));
    RunMerge<T, COOP, N>::Run(r + static_cast<std::int64_t>(x) * ch, p + static_cast<std::int64_t>(pp) * ch,
                           q + static_cast<std::int64_t>(qq) * ch, run * ch);
    x += run;
  }
}

// r[x] = p[(x + op) mod w].
template <typename T>
void CopyShifted(T* r, const T* p, int op, int w, int ch) {
  const std::size_t pixel = sizeof(T) * static_cast<std::size_t>(ch);
  const int head = w - op;
  std::memcpy(r, p + static_cast<std::int64_t>(op) * ch, pixel * static_cast<std::size_t>(head));
  if (op > 0) std::memcpy(r + static_cast<std::int64_t>(head) * ch, p, pixel * static_cast<std::size_t>(op));
}

// One band of m lines from line c: the rows c .. c + m - 1 of `to` receive
// the band's transform from the transforms of its halves in `from` (the first
// h1 = m / 2 lines, then the rest). mirror picks the drift direction. When
// rotate is set (the band's halves are source lines), line y is read rotated
// towards higher positions by rotation(y) in [0, w).
template <typename T, CoOp COOP, NarrowSums N, typename Rotation>
void MergeBand(const PixImg& to, const PixImg& from, int c, int m, bool mirror, bool rotate,
               const Rotation& rotation) {
  const int w = to.width;
  const int ch = to.channels;
  if (m == 1) {
    const int r = rotate ? rotation(c) : 0;
    CopyShifted(Row<T>(to, c), Row<T>(from, c), Mod(-static_cast<std::int64_t>(r), w), w, ch);
    return;
  }
  const std::int64_t h1 = m >> 1;
  const std::int64_t h2 = m - h1;
  const std::int64_t den = 2 * static_cast<std::int64_t>(m - 1);
  const std::int64_t wrap = static_cast<std::int64_t>(w) * (m / w + 1);
  for (std::int64_t t = 0; t < m; ++t) {
    const std::int64_t t1 = (m - 1 + 2 * t * (h1 - 1)) / den;
    const std::int64_t t2 = (m - 1 + 2 * t * (h2 - 1)) / den;
    const std::int64_t s = ((mirror ? t2 - t : t - t2) + wrap) % w;
    const std::int64_t lp = c + t1;
    const std::int64_t lq = c + h1 + t2;
    int op = 0;
    int oq = static_cast<int>(s);
    if (rotate) {
      op = Mod(-static_cast<std::int64_t>(rotation(static_cast<int>(lp))), w);
      oq = Mod(s - rotation(static_cast<int>(lq)), w);
    }
    MergeShifted<T, COOP, N>(Row<T>(to, c + t), Row<T>(from, lp), op, Row<T>(from, lq), oq, w, ch);
  }
}

}  // namespace piximg_fht

#pragma once
// The row loop of the network medians (median_rows.h), written once over a
// vector type: V::kBytes bytes per step, V::Load, V::Store, V::Min, V::Max.
// Rows shorter than one vector take the same networks on single bytes.
//
// Internal linkage only: the header is included by files built for different
// instruction sets.

#include <cstdint>

#include "piximg/rank/median_networks.h"

namespace {

struct ByteOps {
  static std::uint8_t Min(std::uint8_t a, std::uint8_t b) { return a < b ? a : b; }
  static std::uint8_t Max(std::uint8_t a, std::uint8_t b) { return a > b ? a : b; }
};

template <int K, typename Ops, typename T>
inline void SortColumn(const T* in, T* out) {
  if constexpr (K == 3) SortColumn3<Ops>(in, out);
  else SortColumn5<Ops>(in, out);
}

template <int K, typename Ops, typename T>
inline T MedianOfSortedColumns(const T* in) {
  T out[1];
  if constexpr (K == 3) MedianOfSortedColumns3<Ops>(in, out);
  else MedianOfSortedColumns5<Ops>(in, out);
  return out[0];
}

// f(at) for the vector steps covering [0, n): whole steps, then one more
// ending at n (it recomputes some bytes, with the same values); a run
// shorter than a step goes byte by byte through g(at).
template <int kBytes, typename F, typename G>
inline void ForSteps(std::int64_t n, F&& f, G&& g) {
  if (n < kBytes) {
    for (std::int64_t at = 0; at < n; ++at) g(at);
    return;
  }
  std::int64_t at = 0;
  for (; at + kBytes <= n; at += kBytes) f(at);
  if (at < n) f(n - kBytes);
}

template <int K, typename V>
void MedianRowsK(std::uint8_t* dst, std::int64_t dst_stride, const std::uint8_t* src, std::int64_t src_stride,
                 int rows, std::int64_t begin, std::int64_t end, int step, std::uint8_t* scratch) {
  constexpr int kHalf = K / 2;
  const std::int64_t spread = static_cast<std::int64_t>(K - 1) * step;
  const std::int64_t lo = begin - kHalf * static_cast<std::int64_t>(step);
  const std::int64_t columns = end - begin + spread;
  const std::int64_t outputs = end - begin;
  std::uint8_t* sorted[K];
  for (int r = 0; r < K; ++r) sorted[r] = scratch + r * (columns + 64);

  for (int y = 0; y < rows; ++y) {
    const std::uint8_t* in[K];
    for (int r = 0; r < K; ++r) in[r] = src + (y + r - kHalf) * src_stride + lo;
    ForSteps<V::kBytes>(
        columns,
        [&](std::int64_t at) {
          decltype(V::Load(in[0])) a[K], s[K];
          for (int r = 0; r < K; ++r) a[r] = V::Load(in[r] + at);
          SortColumn<K, V>(a, s);
          for (int r = 0; r < K; ++r) V::Store(sorted[r] + at, s[r]);
        },
        [&](std::int64_t at) {
          std::uint8_t a[K], s[K];
          for (int r = 0; r < K; ++r) a[r] = in[r][at];
          SortColumn<K, ByteOps>(a, s);
          for (int r = 0; r < K; ++r) sorted[r][at] = s[r];
        });
    std::uint8_t* out = dst + y * dst_stride + begin;
    ForSteps<V::kBytes>(
        outputs,
        [&](std::int64_t at) {
          decltype(V::Load(in[0])) w[K * K];
          for (int c = 0; c < K; ++c)
            for (int r = 0; r < K; ++r) w[c * K + r] = V::Load(sorted[r] + at + c * step);
          V::Store(out + at, MedianOfSortedColumns<K, V>(w));
        },
        [&](std::int64_t at) {
          std::uint8_t w[K * K];
          for (int c = 0; c < K; ++c)
            for (int r = 0; r < K; ++r) w[c * K + r] = sorted[r][at + c * step];
          out[at] = MedianOfSortedColumns<K, ByteOps>(w);
        });
  }
}

}  // namespace

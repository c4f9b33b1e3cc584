#pragma once
// The row loop of the network medians (median_rows.h), written once over a
// vector type: V::kBytes bytes per step, V::Load, V::Store, V::Min, V::Max.
// Rows shorter than one vector take the same networks on single bytes.
//
// Internal linkage only: the header is included by files built for different
// instruction sets.

#include <cstdint>
#include <cstring>

#include "piximg/rank/median_networks.h"

namespace {

struct ByteOps {
  static std::uint8_t Min(std::uint8_t a, std::uint8_t b) { return a < b ? a : b; }
  static std::uint8_t Max(std::uint8_t a, std::uint8_t b) { return a > b ? a : b; }
};

template <int K, typename Ops, typename T>
[[gnu::always_inline]] inline void SortColumn(const T* in, T* out) {
  if constexpr (K == 3) SortColumn3<Ops>(in, out);
  else SortColumn5<Ops>(in, out);
}

template <int K, typename Ops, typename T>
[[gnu::always_inline]] inline T MedianOfSortedColumns(const T* in) {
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
void MedianRowK(std::uint8_t* out, const std::uint8_t* const* rows, std::int64_t n, int step,
                std::uint8_t* scratch) {
  constexpr int kHalf = K / 2;
  const std::int64_t columns = n + static_cast<std::int64_t>(K - 1) * step;
  if (n < V::kBytes && step <= 16) {
    // A short run (an edge strip): one vector step over copies of the rows
    // padded to a whole step, of which n bytes are kept.
    alignas(32) std::uint8_t padded[K][V::kBytes + (K - 1) * 16];
    const std::uint8_t* rows_of_copy[K];
    for (int r = 0; r < K; ++r) {
      std::memcpy(padded[r], rows[r] - kHalf * static_cast<std::int64_t>(step), static_cast<std::size_t>(columns));
      std::memset(padded[r] + columns, 0, sizeof(padded[r]) - static_cast<std::size_t>(columns));
      rows_of_copy[r] = padded[r] + kHalf * step;
    }
    alignas(32) std::uint8_t result[V::kBytes];
    MedianRowK<K, V>(result, rows_of_copy, V::kBytes, step, scratch);
    std::memcpy(out, result, static_cast<std::size_t>(n));
    return;
  }
  if constexpr (K == 3) {
    if (n >= V::kBytes) {
      ForSteps<V::kBytes>(
          n,
          [&](std::int64_t at) {
            decltype(V::Load(rows[0])) w[9];
#pragma GCC unroll 4
            for (int c = 0; c < 3; ++c) {
              decltype(V::Load(rows[0])) a[3];
              const std::int64_t off = at + (c - 1) * static_cast<std::int64_t>(step);
              a[0] = V::Load(rows[0] + off);
              a[1] = V::Load(rows[1] + off);
              a[2] = V::Load(rows[2] + off);
              SortColumn<3, V>(a, w + 3 * c);
            }
            V::Store(out + at, MedianOfSortedColumns<3, V>(w));
          },
          [](std::int64_t) {});
      return;
    }
  }
  std::uint8_t* sorted[K];
  const std::uint8_t* in[K];
  for (int r = 0; r < K; ++r) {
    sorted[r] = scratch + r * (columns + 64);
    in[r] = rows[r] - kHalf * static_cast<std::int64_t>(step);
  }
  ForSteps<V::kBytes>(
      columns,
      [&](std::int64_t at) {
        decltype(V::Load(in[0])) a[K], s[K];
#pragma GCC unroll 8
        for (int r = 0; r < K; ++r) a[r] = V::Load(in[r] + at);
        SortColumn<K, V>(a, s);
#pragma GCC unroll 8
        for (int r = 0; r < K; ++r) V::Store(sorted[r] + at, s[r]);
      },
      [&](std::int64_t at) {
        std::uint8_t a[K], s[K];
        for (int r = 0; r < K; ++r) a[r] = in[r][at];
        SortColumn<K, ByteOps>(a, s);
        for (int r = 0; r < K; ++r) sorted[r][at] = s[r];
      });
  ForSteps<V::kBytes>(
      n,
      [&](std::int64_t at) {
        // Unrolled, so that the window stays in registers.
        decltype(V::Load(in[0])) w[K * K];
#pragma GCC unroll 8
        for (int c = 0; c < K; ++c)
#pragma GCC unroll 8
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

// Two 3 x 3 output rows at once, out0 from rows[0..2] and out1 from
// rows[1..3]: the two middle rows are sorted once as a pair, and each triple
// is the pair with one more sample put in place. n >= V::kBytes.
template <typename V>
void MedianRowPair3(std::uint8_t* out0, std::uint8_t* out1, const std::uint8_t* const* rows, std::int64_t n,
                    int step) {
  ForSteps<V::kBytes>(
      n,
      [&](std::int64_t at) {
        decltype(V::Load(rows[0])) w0[9], w1[9];
#pragma GCC unroll 4
        for (int c = 0; c < 3; ++c) {
          const std::int64_t off = at + (c - 1) * static_cast<std::int64_t>(step);
          const auto top = V::Load(rows[0] + off), a = V::Load(rows[1] + off);
          const auto b = V::Load(rows[2] + off), bottom = V::Load(rows[3] + off);
          const auto lo = V::Min(a, b), hi = V::Max(a, b);
          w0[3 * c] = V::Min(lo, top);
          w0[3 * c + 1] = V::Max(lo, V::Min(hi, top));
          w0[3 * c + 2] = V::Max(hi, top);
          w1[3 * c] = V::Min(lo, bottom);
          w1[3 * c + 1] = V::Max(lo, V::Min(hi, bottom));
          w1[3 * c + 2] = V::Max(hi, bottom);
        }
        V::Store(out0 + at, MedianOfSortedColumns<3, V>(w0));
        V::Store(out1 + at, MedianOfSortedColumns<3, V>(w1));
      },
      [](std::int64_t) {});
}

}  // namespace

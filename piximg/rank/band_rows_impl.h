#pragma once
// The range-mean row kernels (band_rows.h) written once over a vector type
// V: V::kBytes byte lanes (and as many 16-bit lanes in two halves), with the
// loads, stores and lane operations used below. Samples after the last whole
// vector step take the same arithmetic one by one.
//
// Internal linkage only: the header is included by files built for different
// instruction sets.

#include <cstdint>

namespace {

template <typename V>
void AddRow(std::uint16_t* sums, const std::uint8_t* row, std::int64_t n) {
  std::int64_t i = 0;
  for (; i + V::kWords <= n; i += V::kWords) V::StoreW(sums + i, V::AddW(V::LoadW(sums + i), V::Widen(row + i)));
  for (; i < n; ++i) sums[i] = static_cast<std::uint16_t>(sums[i] + row[i]);
}

template <typename V>
void SlideRows(std::uint16_t* sums, const std::uint8_t* entering, const std::uint8_t* leaving, std::int64_t n) {
  std::int64_t i = 0;
  for (; i + V::kWords <= n; i += V::kWords)
    V::StoreW(sums + i, V::SubW(V::AddW(V::LoadW(sums + i), V::Widen(entering + i)), V::Widen(leaving + i)));
  for (; i < n; ++i) sums[i] = static_cast<std::uint16_t>(sums[i] + entering[i] - leaving[i]);
}

template <typename V>
void SumColumns(std::uint16_t* out, const std::uint16_t* sums, std::int64_t n, int kx, int step) {
  std::int64_t i = 0;
  for (; i + V::kWords <= n; i += V::kWords) {
    auto s = V::LoadW(sums + i);
    for (int c = 1; c < kx; ++c) s = V::AddW(s, V::LoadW(sums + i + static_cast<std::int64_t>(c) * step));
    V::StoreW(out + i, s);
  }
  for (; i < n; ++i) {
    std::uint32_t s = 0;
    for (int c = 0; c < kx; ++c) s += sums[i + static_cast<std::int64_t>(c) * step];
    out[i] = static_cast<std::uint16_t>(s);
  }
}

template <typename V>
void BandMeans(std::uint8_t* out, const std::uint8_t* const* rows, int ky, int kx, const std::uint8_t* centre,
               std::int64_t n, int step, int e) {
  std::int64_t p = 0;
  const auto band = V::SetB(static_cast<std::uint8_t>(e));
  for (; p + V::kBytes <= n; p += V::kBytes) {
    const auto v = V::LoadB(centre + p);
    const auto lo = V::SubsB(v, band);
    const auto width = V::SubB(V::AddsB(v, band), lo);
    auto count = V::ZeroB();
    auto low_sums = V::ZeroB(), high_sums = V::ZeroB();
    // w lies in [lo, lo + width] exactly when w - lo, wrapping, is at most
    // width: a w below lo wraps above it.
    const auto kept = [&](const std::uint8_t* at) {
      const auto w = V::LoadB(at);
      const auto offset = V::SubB(w, lo);
      const auto inside = V::EqualB(V::MinB(offset, width), offset);
      count = V::SubB(count, inside);
      return V::AndB(w, inside);
    };
    for (int r = 0; r < ky; ++r) {
      const std::uint8_t* row = rows[r] + p;
      int c = 0;
      for (; c + 1 < kx; c += 2) {
        const auto a = kept(row + static_cast<std::int64_t>(c) * step);
        const auto b = kept(row + static_cast<std::int64_t>(c + 1) * step);
        low_sums = V::AddW(low_sums, V::LowPairSums(a, b));
        high_sums = V::AddW(high_sums, V::HighPairSums(a, b));
      }
      if (c < kx) {
        const auto a = kept(row + static_cast<std::int64_t>(c) * step);
        low_sums = V::AddW(low_sums, V::LowWords(a));
        high_sums = V::AddW(high_sums, V::HighWords(a));
      }
    }
    V::StoreB(out + p, V::RoundedMeans(low_sums, high_sums, count));
  }
  for (; p < n; ++p) {
    const int v = centre[p], lo = v - e, hi = v + e;
    std::int32_t m = 0, s = 0;
    for (int r = 0; r < ky; ++r)
      for (int c = 0; c < kx; ++c) {
        const int w = rows[r][p + static_cast<std::int64_t>(c) * step];
        if (w >= lo && w <= hi) {
          ++m;
          s += w;
        }
      }
    out[p] = static_cast<std::uint8_t>((2 * s + m) / (2 * m));
  }
}

}  // namespace

#pragma once
// The sliding window sums of real samples along a row, for eight rows at
// once. The rows come transposed: sample m of row k at rows[m * 8 + k], the
// eight rows' samples of one position side by side, so that the running sums
// of the eight rows, each a chain of dependent additions, advance together in
// vector lanes. Each lane computes exactly the sequence of the one-row
// definition (the sum starts from 0 with the window's samples in order, then
// every step adds the incoming sample and subtracts the outgoing one), so the
// width of the vectors does not change a bit. Included by the 128-bit and the
// 256-bit kernel files, each compiling it for its own registers.

#include <cstdint>
#include <cstring>

namespace box_chains {

// Channels 0 .. kChannels - 1 of interleaved rows of c channels (kChannels
// = c, so that the channels' chains run side by side), or kChannels = 1 for
// one channel of many.
template <typename T, int kChannels>
inline void ChannelMeans8(T* out, const T* rows, std::int64_t width, std::int64_t c,
                          std::int64_t span, T r) {
  typedef T Lanes __attribute__((vector_size(8 * sizeof(T))));
  const std::int64_t step = 8 * c;
  Lanes s[kChannels] = {};
  const T* in = rows;
  for (std::int64_t j = 0; j < span; ++j, in += step) {
#pragma GCC unroll 4
    for (int ch = 0; ch < kChannels; ++ch) {
      Lanes v;
      std::memcpy(&v, in + 8 * ch, sizeof v);
      s[ch] = s[ch] + v;
    }
  }
  const T* gone = rows;
  T* to = out;
#pragma GCC unroll 4
  for (int ch = 0; ch < kChannels; ++ch) {
    const Lanes q = s[ch] / r;
    std::memcpy(to + 8 * ch, &q, sizeof q);
  }
  for (std::int64_t x = 1; x < width; ++x, in += step, gone += step) {
    to += step;
#pragma GCC unroll 4
    for (int ch = 0; ch < kChannels; ++ch) {
      Lanes a, b;
      std::memcpy(&a, in + 8 * ch, sizeof a);
      std::memcpy(&b, gone + 8 * ch, sizeof b);
      s[ch] = s[ch] + a;
      s[ch] = s[ch] - b;
      const Lanes q = s[ch] / r;
      std::memcpy(to + 8 * ch, &q, sizeof q);
    }
  }
}

// out[(x c + ch) * 8 + k] = (the sum of rows[((x + j) c + ch) * 8 + k] over
// j = 0 .. span - 1) / r for pixels x < width and channels ch < c.
template <typename T>
inline void WindowMeans8(T* out, const T* rows, std::int64_t width, std::int64_t c,
                         std::int64_t span, T r) {
  switch (c) {
    case 1: ChannelMeans8<T, 1>(out, rows, width, c, span, r); return;
    case 2: ChannelMeans8<T, 2>(out, rows, width, c, span, r); return;
    case 3: ChannelMeans8<T, 3>(out, rows, width, c, span, r); return;
    case 4: ChannelMeans8<T, 4>(out, rows, width, c, span, r); return;
    default:
      for (std::int64_t ch = 0; ch < c; ++ch)
        ChannelMeans8<T, 1>(out + 8 * ch, rows + 8 * ch, width, c, span, r);
  }
}

}  // namespace box_chains

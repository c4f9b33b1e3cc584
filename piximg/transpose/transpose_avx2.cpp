// 256-bit transpose of 32-bit elements in 8 x 8 tiles. Compiled with AVX2:
// entered only after piximg::CpuHasAvx2() said yes. Keep this file free of
// code shared with other translation units, so that no AVX2 encoding of a
// shared inline function can stand in for the plain one at link time.

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "piximg/transpose.h"

namespace {

using Byte = std::uint8_t;

// Row k's four elements in the low lane, row k + 4's in the high lane: the
// lanes are combined while loading, so the in-lane interleaves finish the job.
inline __m256i LoadPair(const Byte* low, const Byte* high) {
  const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(low));
  const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(high));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(l), h, 1);
}

// A 32-byte store that straddles two cache lines costs more than two 16-byte
// stores; with destination rows 32-byte apart the stores stay in step.
template <bool kWideStores>
inline void Store(Byte* p, __m256i v) {
  if constexpr (kWideStores) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
  } else {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), _mm256_extracti128_si256(v, 1));
  }
}

// Four columns of eight rows: the two 4 x 4 halves are transposed side by side
// in the two lanes by interleaving 32-bit, then 64-bit units.
template <bool kWideStores>
inline void Columns4(Byte* d, std::int64_t ds, const Byte* s, std::int64_t ss) {
  const __m256i a0 = LoadPair(s, s + 4 * ss), a1 = LoadPair(s + ss, s + 5 * ss);
  const __m256i a2 = LoadPair(s + 2 * ss, s + 6 * ss), a3 = LoadPair(s + 3 * ss, s + 7 * ss);
  const __m256i t0 = _mm256_unpacklo_epi32(a0, a1), t1 = _mm256_unpackhi_epi32(a0, a1);
  const __m256i t2 = _mm256_unpacklo_epi32(a2, a3), t3 = _mm256_unpackhi_epi32(a2, a3);
  Store<kWideStores>(d, _mm256_unpacklo_epi64(t0, t2));
  Store<kWideStores>(d + ds, _mm256_unpackhi_epi64(t0, t2));
  Store<kWideStores>(d + 2 * ds, _mm256_unpacklo_epi64(t1, t3));
  Store<kWideStores>(d + 3 * ds, _mm256_unpackhi_epi64(t1, t3));
}

template <bool kWideStores>
void Tiles8x8(Byte* dst, std::int64_t ds, const Byte* src, std::int64_t ss, int hb, int wb) {
  for (std::int64_t i = 0; i < hb; i += 8) {
    const Byte* s = src + i * ss;
    Byte* d = dst + i * 4;
    for (std::int64_t j = 0; j < wb; j += 8) {
      Columns4<kWideStores>(d + j * ds, ds, s + j * 4, ss);
      Columns4<kWideStores>(d + (j + 4) * ds, ds, s + j * 4 + 16, ss);
    }
  }
}

// Element copies for the columns right of the last whole tile (row by row)
// and for the rows below the last whole band (column by column, so that each
// destination row receives its last elements in one run).
void CopyRightColumns(Byte* dst, std::int64_t ds, const Byte* src, std::int64_t ss, int rows,
                      int col_begin, int width) {
  for (std::int64_t i = 0; i < rows; ++i) {
    const Byte* s = src + i * ss;
    Byte* d = dst + i * 4;
    for (std::int64_t j = col_begin; j < width; ++j) std::memcpy(d + j * ds, s + j * 4, 4);
  }
}

void CopyBottomRows(Byte* dst, std::int64_t ds, const Byte* src, std::int64_t ss, int row_begin,
                    int height, int width) {
  for (std::int64_t j = 0; j < width; ++j) {
    const Byte* s = src + j * 4;
    Byte* d = dst + j * ds;
    for (std::int64_t i = row_begin; i < height; ++i) std::memcpy(d + i * 4, s + i * ss, 4);
  }
}

}  // namespace

void TransposeBlocks32(std::uint8_t* dst, std::int64_t dst_stride, const std::uint8_t* src,
                       std::int64_t src_stride, int width, int height) {
  const std::int64_t ds = dst_stride, ss = src_stride;
  const int hb = height / 8 * 8;
  const int wb = width / 8 * 8;
  if (ds % 32 == 0)
    Tiles8x8<true>(dst, ds, src, ss, hb, wb);
  else
    Tiles8x8<false>(dst, ds, src, ss, hb, wb);
  if (wb < width && hb > 0) CopyRightColumns(dst, ds, src, ss, hb, wb, width);
  if (hb < height && width > 0) CopyBottomRows(dst, ds, src, ss, hb, height, width);
}

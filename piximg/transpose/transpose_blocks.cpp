// 128-bit block transposes and the element loops. The block transposes work
// by interleaving: pairing register k with register k + B/2 and interleaving
// their low and high halves moves one bit of the row index into the element
// index and one bit of the element index into the register index; after
// log2(B) such stages registers are columns and elements are rows.

#include <emmintrin.h>
#include <smmintrin.h>
#include <tmmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "piximg/transpose/transpose_blocks.h"

#include "piximg/internal/kernel_table.h"
#include "piximg/transpose.h"

namespace {

using Byte = std::uint8_t;

inline __m128i Load(const Byte* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(Byte* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// The columns [col_begin, width) right of the last whole block, for the rows
// [0, rows) of the whole bands, element by element: row by row, so that each
// source row is read once and a few destination rows are written in order.
template <int kBytes>
void TransposeRightColumns(Byte* dst, std::int64_t ds, const Byte* src, std::int64_t ss, int rows,
                           int col_begin, int width) {
  for (std::int64_t i = 0; i < rows; ++i) {
    const Byte* s = src + i * ss;
    Byte* d = dst + i * kBytes;
    for (std::int64_t j = col_begin; j < width; ++j)
      std::memcpy(d + j * ds, s + j * kBytes, kBytes);
  }
}

// The rows [row_begin, height) below the last whole band, all columns, element
// by element: column by column, so that each destination row receives its
// last few elements in one run.
template <int kBytes>
void TransposeBottomRows(Byte* dst, std::int64_t ds, const Byte* src, std::int64_t ss,
                         int row_begin, int height, int col_begin, int width) {
  for (std::int64_t j = col_begin; j < width; ++j) {
    const Byte* s = src + j * kBytes;
    Byte* d = dst + j * ds;
    for (std::int64_t i = row_begin; i < height; ++i)
      std::memcpy(d + i * kBytes, s + i * ss, kBytes);
  }
}

inline void Transpose16x16InRegisters(__m128i r[16]) {
#pragma GCC unroll 4
  for (int stage = 0; stage < 4; ++stage) {
    __m128i t[16];
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
      t[2 * k] = _mm_unpacklo_epi8(r[k], r[k + 8]);
      t[2 * k + 1] = _mm_unpackhi_epi8(r[k], r[k + 8]);
    }
#pragma GCC unroll 16
    for (int k = 0; k < 16; ++k) r[k] = t[k];
  }
}

inline void Block16x16U8(Byte* d, std::int64_t ds, const Byte* s, std::int64_t ss) {
  __m128i r[16];
#pragma GCC unroll 16
  for (int k = 0; k < 16; ++k) r[k] = Load(s + k * ss);
  Transpose16x16InRegisters(r);
#pragma GCC unroll 16
  for (int k = 0; k < 16; ++k) Store(d + k * ds, r[k]);
}

// The last `rows` (< 16) source rows of 16 columns: the missing rows are never
// loaded (zeros stand in for them) and only `rows` bytes of each of the 16
// destination rows are written. One-byte elements make the element-by-element
// copy of these rows the costliest part of a short image.
void ShortBlock16U8(Byte* d, std::int64_t ds, const Byte* s, std::int64_t ss, int rows) {
  __m128i r[16];
  for (int k = 0; k < 16; ++k) r[k] = k < rows ? Load(s + k * ss) : _mm_setzero_si128();
  Transpose16x16InRegisters(r);
  alignas(16) Byte column[16][16];
#pragma GCC unroll 16
  for (int k = 0; k < 16; ++k) _mm_store_si128(reinterpret_cast<__m128i*>(column[k]), r[k]);
  for (int k = 0; k < 16; ++k) std::memcpy(d + k * ds, column[k], static_cast<std::size_t>(rows));
}

// Rows [row_begin, height), fewer than 16, all columns.
void TransposeBottomRowsU8(Byte* dst, std::int64_t ds, const Byte* src, std::int64_t ss,
                           int row_begin, int height, int width) {
  const int w16 = width / 16 * 16;
  const Byte* s = src + row_begin * ss;
  Byte* d = dst + row_begin;
  const int rows = height - row_begin;
  for (std::int64_t j = 0; j < w16; j += 16) ShortBlock16U8(d + j * ds, ds, s + j, ss, rows);
  TransposeBottomRows<1>(dst, ds, src, ss, row_begin, height, w16, width);
}

inline void Block8x8U16(Byte* d, std::int64_t ds, const Byte* s, std::int64_t ss) {
  __m128i r[8];
#pragma GCC unroll 8
  for (int k = 0; k < 8; ++k) r[k] = Load(s + k * ss);
#pragma GCC unroll 3
  for (int stage = 0; stage < 3; ++stage) {
    __m128i t[8];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      t[2 * k] = _mm_unpacklo_epi16(r[k], r[k + 4]);
      t[2 * k + 1] = _mm_unpackhi_epi16(r[k], r[k + 4]);
    }
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) r[k] = t[k];
  }
#pragma GCC unroll 8
  for (int k = 0; k < 8; ++k) Store(d + k * ds, r[k]);
}

inline void Block4x4U32(Byte* d, std::int64_t ds, const Byte* s, std::int64_t ss) {
  const __m128i r0 = Load(s), r1 = Load(s + ss), r2 = Load(s + 2 * ss), r3 = Load(s + 3 * ss);
  const __m128i t0 = _mm_unpacklo_epi32(r0, r1);  // a0 b0 a1 b1
  const __m128i t1 = _mm_unpackhi_epi32(r0, r1);  // a2 b2 a3 b3
  const __m128i t2 = _mm_unpacklo_epi32(r2, r3);  // c0 d0 c1 d1
  const __m128i t3 = _mm_unpackhi_epi32(r2, r3);  // c2 d2 c3 d3
  Store(d, _mm_unpacklo_epi64(t0, t2));
  Store(d + ds, _mm_unpackhi_epi64(t0, t2));
  Store(d + 2 * ds, _mm_unpacklo_epi64(t1, t3));
  Store(d + 3 * ds, _mm_unpackhi_epi64(t1, t3));
}

// ---- 3-byte pixels ----
//
// Four pixels of a source row are widened to 32-bit lanes, 4 x 4 blocks of
// lanes are transposed by interleaving, and each destination row is packed
// back to 3-byte pixels by byte shuffles. A tile is kRows source rows (4 or
// 16) by four columns.

// Twelve bytes into four lanes (the fourth byte of each lane is zero).
inline __m128i Widen3(__m128i v) {
  return _mm_shuffle_epi8(v, _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1));
}

// Four pixels of one source row. The 16-byte load reads four bytes past them,
// so the last tiles of a row load exactly their twelve bytes instead.
template <bool kExactLoads>
inline __m128i LoadPixels3(const Byte* p) {
  if constexpr (kExactLoads) {
    std::int32_t tail;
    std::memcpy(&tail, p + 8, 4);
    return _mm_insert_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), tail, 2);
  } else {
    return Load(p);
  }
}

// Lanes of r0..r3 (one source row each) become columns: r[k] lane m is then
// pixel k of row m.
inline void Transpose4x4Lanes(__m128i& r0, __m128i& r1, __m128i& r2, __m128i& r3) {
  const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpackhi_epi32(r0, r1);
  const __m128i t2 = _mm_unpacklo_epi32(r2, r3), t3 = _mm_unpackhi_epi32(r2, r3);
  r0 = _mm_unpacklo_epi64(t0, t2);
  r1 = _mm_unpackhi_epi64(t0, t2);
  r2 = _mm_unpacklo_epi64(t1, t3);
  r3 = _mm_unpackhi_epi64(t1, t3);
}

// Packing masks: the low three bytes of each lane of a vector, moved to byte
// `offset` onward of the output vector (bytes falling outside are dropped,
// bytes not filled are zero).
struct Pack3Mask {
  alignas(16) std::int8_t m[16];
};
constexpr Pack3Mask MakePack3Mask(int offset) {
  Pack3Mask mask{};
  for (int b = 0; b < 16; ++b) {
    const int from = b - offset;  // byte of the packed twelve
    mask.m[b] = static_cast<std::int8_t>(from >= 0 && from < 12 ? from / 3 * 4 + from % 3 : -1);
  }
  return mask;
}
// Offsets 0, 12, -4, 8, -8, 4: the 48 bytes of four lane vectors laid out
// in three 16-byte stores.
constexpr Pack3Mask kPack3[6] = {MakePack3Mask(0),  MakePack3Mask(12), MakePack3Mask(-4),
                                 MakePack3Mask(8),  MakePack3Mask(-8), MakePack3Mask(4)};

inline __m128i Pack3(__m128i v, int k) {
  return _mm_shuffle_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i*>(kPack3[k].m)));
}

template <int kRows, bool kExactLoads>
inline void Tile3(Byte* d, std::int64_t ds, const Byte* s, std::int64_t ss) {
  constexpr int kGroups = kRows / 4;
  __m128i r[kRows];
#pragma GCC unroll 16
  for (int k = 0; k < kRows; ++k) r[k] = Widen3(LoadPixels3<kExactLoads>(s + k * ss));
#pragma GCC unroll 4
  for (int g = 0; g < kGroups; ++g) Transpose4x4Lanes(r[4 * g], r[4 * g + 1], r[4 * g + 2], r[4 * g + 3]);
  // Destination row c: pixels of rows 4g .. 4g + 3 are in r[4g + c].
#pragma GCC unroll 4
  for (int c = 0; c < 4; ++c) {
    Byte* o = d + c * ds;
    if constexpr (kRows == 16) {
      const __m128i q0 = r[c], q1 = r[4 + c], q2 = r[8 + c], q3 = r[12 + c];
      Store(o, _mm_or_si128(Pack3(q0, 0), Pack3(q1, 1)));
      Store(o + 16, _mm_or_si128(Pack3(q1, 2), Pack3(q2, 3)));
      Store(o + 32, _mm_or_si128(Pack3(q2, 4), Pack3(q3, 5)));
    } else {
      const __m128i q = Pack3(r[c], 0);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(o), q);
      const std::int32_t tail = _mm_extract_epi32(q, 2);
      std::memcpy(o + 8, &tail, 4);
    }
  }
}

// Columns [j_begin, j_end) (multiples of four) of one band of kRows rows.
template <int kRows>
inline void TileRun3(Byte* d, std::int64_t ds, const Byte* s, std::int64_t ss, std::int64_t j_begin,
                     std::int64_t j_end, std::int64_t j_safe) {
  std::int64_t j = j_begin;
  for (; j < j_end && j < j_safe; j += 4) Tile3<kRows, false>(d + j * ds, ds, s + 3 * j, ss);
  for (; j < j_end; j += 4) Tile3<kRows, true>(d + j * ds, ds, s + 3 * j, ss);
}

// Whole B x B blocks band by band, then the columns right of the last whole
// block for the rows of whole bands, then the rows below the last whole band.
template <int B, int kBytes, void (*Block)(Byte*, std::int64_t, const Byte*, std::int64_t)>
void TransposeByBlocks(Byte* dst, std::int64_t ds, const Byte* src, std::int64_t ss, int width,
                       int height) {
  const int hb = height / B * B;
  const int wb = width / B * B;
  for (std::int64_t i = 0; i < hb; i += B) {
    const Byte* s = src + i * ss;
    Byte* d = dst + i * kBytes;
    for (std::int64_t j = 0; j < wb; j += B) Block(d + j * ds, ds, s + j * kBytes, ss);
  }
  if (wb < width && hb > 0) TransposeRightColumns<kBytes>(dst, ds, src, ss, hb, wb, width);
  if (hb < height && width > 0) TransposeBottomRows<kBytes>(dst, ds, src, ss, hb, height, 0, width);
}

// Element loop for a pixel size known at compile time. Bands of source rows
// keep every destination write within a short run of one destination row.
template <int kBytes>
void TransposePixelsFixed(Byte* dst, std::int64_t ds, const Byte* src, std::int64_t ss, int width,
                          int height) {
  constexpr int kBand = 8;
  for (int i0 = 0; i0 < height; i0 += kBand) {
    const int i1 = std::min(height, i0 + kBand);
    for (std::int64_t j = 0; j < width; ++j) {
      Byte* d = dst + j * ds;
      const Byte* s = src + j * kBytes;
      for (std::int64_t i = i0; i < i1; ++i) std::memcpy(d + i * kBytes, s + i * ss, kBytes);
    }
  }
}

}  // namespace

void TransposeBlocks16x16U8(Byte* dst, std::int64_t dst_stride, const Byte* src,
                            std::int64_t src_stride, int width, int height) {
  const int hb = height / 16 * 16;
  TransposeByBlocks<16, 1, Block16x16U8>(dst, dst_stride, src, src_stride, width, hb);
  if (hb < height && width > 0)
    TransposeBottomRowsU8(dst, dst_stride, src, src_stride, hb, height, width);
}

void TransposeTiles16x128U8(Byte* dst, std::int64_t dst_stride, const Byte* src,
                            std::int64_t src_stride, int width, int height) {
  const std::int64_t ds = dst_stride, ss = src_stride;
  const int h16 = height / 16 * 16;
  const int w128 = width / 128 * 128;
  const int w16 = width / 16 * 16;

  // Down each group of 128 columns: the source is read as a stream of short
  // row pieces while 128 destination rows are filled front to back.
  for (std::int64_t j0 = 0; j0 < w128; j0 += 128) {
    for (std::int64_t i = 0; i < h16; i += 16) {
      const Byte* s = src + i * ss + j0;
      Byte* d = dst + j0 * ds + i;
      if (i + 16 < h16) {
        const Byte* next = s + 16 * ss;
#pragma GCC unroll 8
        for (int b = 0; b < 8; ++b) {
          _mm_prefetch(reinterpret_cast<const char*>(next + (2 * b) * ss), _MM_HINT_T0);
          _mm_prefetch(reinterpret_cast<const char*>(next + (2 * b + 1) * ss), _MM_HINT_T0);
          Block16x16U8(d + 16 * b * ds, ds, s + 16 * b, ss);
        }
      } else {
#pragma GCC unroll 8
        for (int b = 0; b < 8; ++b) Block16x16U8(d + 16 * b * ds, ds, s + 16 * b, ss);
      }
    }
  }

  for (std::int64_t i = 0; i < h16; i += 16) {
    const Byte* s = src + i * ss;
    for (std::int64_t j = w128; j < w16; j += 16) Block16x16U8(dst + j * ds + i, ds, s + j, ss);
    for (std::int64_t j = w16; j < width; ++j) {
      Byte* d = dst + j * ds + i;
      for (int k = 0; k < 16; ++k) d[k] = s[k * ss + j];
    }
  }

  if (h16 < height) TransposeBottomRowsU8(dst, ds, src, ss, h16, height, width);
}

void TransposeTiles3Bytes(Byte* dst, std::int64_t dst_stride, const Byte* src,
                          std::int64_t src_stride, int width, int height) {
  const std::int64_t ds = dst_stride, ss = src_stride;
  const int h16 = height / 16 * 16;
  const int h4 = height / 4 * 4;
  const int w4 = width / 4 * 4;
  // Tiles from this column on load exactly their bytes (a 16-byte load from
  // pixel j stays inside the row while 3 j + 16 <= 3 width).
  const std::int64_t j_safe = width >= 6 ? width - 5 : 0;
  // Down each group of kGroup columns, so that the destination rows of the
  // group are filled front to back whichever way they lie in memory.
  constexpr std::int64_t kGroup = 128;
  for (std::int64_t j0 = 0; j0 < w4; j0 += kGroup) {
    const std::int64_t j1 = std::min<std::int64_t>(w4, j0 + kGroup);
    for (std::int64_t i = 0; i < h16; i += 16)
      TileRun3<16>(dst + 3 * i, ds, src + i * ss, ss, j0, j1, j_safe);
  }
  for (std::int64_t i = h16; i < h4; i += 4)
    TileRun3<4>(dst + 3 * i, ds, src + i * ss, ss, 0, w4, j_safe);
  if (w4 < width && h4 > 0) TransposeRightColumns<3>(dst, ds, src, ss, h4, w4, width);
  if (h4 < height && width > 0) TransposeBottomRows<3>(dst, ds, src, ss, h4, height, 0, width);
}

void TransposeBlocks8x8U16(Byte* dst, std::int64_t dst_stride, const Byte* src,
                           std::int64_t src_stride, int width, int height) {
  TransposeByBlocks<8, 2, Block8x8U16>(dst, dst_stride, src, src_stride, width, height);
}

void TransposeBlocks4x4U32(Byte* dst, std::int64_t dst_stride, const Byte* src,
                           std::int64_t src_stride, int width, int height) {
  TransposeByBlocks<4, 4, Block4x4U32>(dst, dst_stride, src, src_stride, width, height);
}

void TransposeElementsU64(Byte* dst, std::int64_t dst_stride, const Byte* src,
                          std::int64_t src_stride, int width, int height) {
  TransposePixelsFixed<8>(dst, dst_stride, src, src_stride, width, height);
}

// Pixels of 1, 2, 3, 4 and 8 bytes have kernels of their own; this one takes
// the wider ones. Aligned to a cache line so that the speed of its element
// loops does not depend on where the linker happens to place them (their
// 32-byte alignment alone once moved a case by a fifth).
__attribute__((aligned(64))) void TransposePixelBytes(Byte* dst, std::int64_t dst_stride, const Byte* src,
                                                      std::int64_t src_stride, int width, int height,
                                                      std::int64_t pixel_bytes) {
  switch (pixel_bytes) {
    case 6: return TransposePixelsFixed<6>(dst, dst_stride, src, src_stride, width, height);
    case 12: return TransposePixelsFixed<12>(dst, dst_stride, src, src_stride, width, height);
    case 16: return TransposePixelsFixed<16>(dst, dst_stride, src, src_stride, width, height);
    case 24: return TransposePixelsFixed<24>(dst, dst_stride, src, src_stride, width, height);
    case 32: return TransposePixelsFixed<32>(dst, dst_stride, src, src_stride, width, height);
    default: break;
  }
  const std::int64_t p = pixel_bytes;
  constexpr int kBand = 8;
  for (int i0 = 0; i0 < height; i0 += kBand) {
    const int i1 = std::min(height, i0 + kBand);
    for (std::int64_t j = 0; j < width; ++j) {
      Byte* d = dst + j * dst_stride;
      const Byte* s = src + j * p;
      for (std::int64_t i = i0; i < i1; ++i)
        std::memcpy(d + i * p, s + i * src_stride, static_cast<std::size_t>(p));
    }
  }
}

const TransposeBlockKernels& TransposeBlocks() {
  static constexpr TransposeBlockKernels kSse{TransposeBlocks4x4U32};
  static constexpr TransposeBlockKernels kAvx2{TransposeBlocks32};
  return piximg_internal::ForThisCpu(kSse, kAvx2);
}

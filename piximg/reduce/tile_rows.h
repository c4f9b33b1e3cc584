#pragma once
// The passes of the tile reduction. The vertical pass reduces each group of
// consecutive source rows to one destination row, sample by sample, the
// destination row serving as the running value; the horizontal pass reduces
// groups of columns by running the vertical pass on transposed bands of
// rows. Groups follow the centre rule: source line r of S belongs to
// destination line floor((2r + 1) * D / (2S)), in 64-bit arithmetic for any
// extent.
//
// Row operation of two rows, dst[k] = op(a[k], b[k]) with a the running value
// and b the newer row: minimum and maximum (b when b < a, resp. b > a, else
// a; single-precision blocks take b on a NaN or zeros of both signs), sums
// (8- and 16-bit saturating, 32- and 64-bit wrapping, real in the sample's
// precision) and products (8- and 16-bit the exact product saturated, 32- and
// 64-bit wrapping, real rounded per step). dst may be a; it never overlaps b.

#include <cstdint>

#include "piximg/pix_img.h"
#include "piximg/reduce_channels.h"

// out[k] = op over sample k of count rows (count >= 2) in row order, the
// rows `stride` bytes apart from `first`; n samples per row. out may be the
// first row.
template <typename T>
using FoldRowsFn = void (*)(T* out, const std::uint8_t* first, std::int64_t stride, std::int64_t count,
                            int n);

// The minimum, maximum and sum folds of one sample type.
template <typename T>
struct TileRowOps {
  FoldRowsFn<T> min;
  FoldRowsFn<T> max;
  FoldRowsFn<T> add;
};

// The horizontal fold of single-precision rows, without a transposed copy:
// `lanes` rows starting at `first` (`stride` bytes apart), each of `width`
// samples (one channel), are cut into groups of consecutive columns of
// sizes[0], sizes[1], ... (summing to width), and column j of each of the
// rows starting at `out` (`out_stride` bytes apart) becomes the fold of its
// group from left to right. Columns are turned into vectors across the rows
// in registers.
using FoldColumnsFn = void (*)(std::uint8_t* out, std::int64_t out_stride, const std::uint8_t* first,
                               std::int64_t stride, const std::int32_t* sizes, int width);
struct ColumnFoldOps {
  int lanes;  // rows per call
  FoldColumnsFn min;
  FoldColumnsFn max;
  FoldColumnsFn add;
};

// One table per instruction set, 128-bit (piximg_sse) and 256-bit (AVX2,
// only after piximg::CpuHasAvx2() returned true); both give the same bytes.
struct TileRowKernels {
  TileRowOps<std::uint8_t> u8;
  TileRowOps<std::uint16_t> u16;
  TileRowOps<std::uint32_t> u32;
  TileRowOps<std::uint64_t> u64;
  TileRowOps<real32_t> r32;
  TileRowOps<real64_t> r64;
  ColumnFoldOps columns_r32;
};
extern const TileRowKernels kTileRowsAvx2;
namespace piximg_sse {
extern const TileRowKernels kTileRows;
}  // namespace piximg_sse

// T: uint8_t, uint16_t, uint32_t, uint64_t, real32_t, real64_t; op: COOP_MIN,
// COOP_MAX, COOP_ADD or COOP_MUL.
//
// Vertical pass: dst and src of one width, dst no taller; the caller has
// checked both records. In this order: -1 for channel counts or types that
// differ; 0 for an empty dst, nothing written; -1 for an empty src, another
// width or a taller dst; equal heights copy. A group of one row is copied,
// also for sums and products. dst may be src's own first rows (the same
// first row and stride): every row is read before it is written.
template <typename T, int op>
int ReduceTileRows(PixImg& dst, const PixImg& src);

// Horizontal pass: dst and src of one height, dst no wider, records checked.
// -1 for channel counts, types or heights that differ or a wider dst; equal
// widths copy; -2 when the transposed bands cannot be had. Channels never
// mix. dst may be the same view as src.
template <typename T, int op>
int ReduceTileColumns(PixImg& dst, const PixImg& src);

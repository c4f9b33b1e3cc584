// The vertical and horizontal passes of the tile reduction (see
// tile_rows.h).
//
// The horizontal pass reduces columns with the vertical pass: a band of rows
// is transposed (one channel per row of the transposed band, channels
// interleaved row by row), the vertical pass runs per channel on the rows of
// that channel, and the result is transposed back. Every destination sample
// depends on its own row only, so working band by band gives what
// transposing the whole image would, while the transposed bands stay in the
// caches.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "piximg/internal/kernel_table.h"
#include "piximg/internal/scratch.h"
#include "piximg/record.h"
#include "piximg/reduce/tile_ops.h"
#include "piximg/reduce/tile_rows.h"
#include "piximg/scale/area_groups.h"
#include "piximg/transpose.h"

namespace {

// Bytes of one transposed source band.
constexpr std::int64_t kBandBytes = 256 * 1024;

// Products: the element rule, row after row.
template <typename T>
void MultiplyRows(T* out, const std::uint8_t* first, std::int64_t stride, std::int64_t count, int n) {
  for (std::int64_t r = 1; r < count; ++r) {
    const T* a = r == 1 ? reinterpret_cast<const T*>(first) : out;
    const T* b = reinterpret_cast<const T*>(first + r * stride);
    for (int i = 0; i < n; ++i) out[i] = CombineOne<T, COOP_MUL>(a[i], b[i]);
  }
}

template <typename T>
const TileRowOps<T>& OpsOf(const TileRowKernels& k) {
  if constexpr (std::is_same_v<T, std::uint8_t>) return k.u8;
  else if constexpr (std::is_same_v<T, std::uint16_t>) return k.u16;
  else if constexpr (std::is_same_v<T, std::uint32_t>) return k.u32;
  else if constexpr (std::is_same_v<T, std::uint64_t>) return k.u64;
  else if constexpr (std::is_same_v<T, real32_t>) return k.r32;
  else return k.r64;
}

// The row operation of T and op for this processor.
template <typename T, int op>
FoldRowsFn<T> RowOperation() {
  if constexpr (op == COOP_MUL) {
    return MultiplyRows<T>;
  } else {
    const TileRowOps<T>& k = OpsOf<T>(piximg_internal::ForThisCpu(piximg_sse::kTileRows, kTileRowsAvx2));
    return op == COOP_MIN ? k.min : op == COOP_MAX ? k.max : k.add;
  }
}

template <typename T>
T* Row(const PixImg& img, std::int64_t y) {
  return reinterpret_cast<T*>(RowPtr(img, y));
}

// dst's rows from the rows of the same index of src (of dst's size); a row
// that is its own source stays.
void CopyRows(PixImg& dst, const PixImg& src) {
  const std::size_t bytes = static_cast<std::size_t>(RowBytes(dst));
  for (std::int64_t y = 0; y < dst.height; ++y) {
    std::uint8_t* out = RowPtr(dst, y);
    const std::uint8_t* in = RowPtr(src, y);
    if (out != in && bytes > 0) std::memmove(out, in, bytes);
  }
}

template <typename T>
int Transpose(PixImg& dst, const PixImg& src) {
  if constexpr (sizeof(T) == 1) return TransposeImage8(dst, src);
  else if constexpr (sizeof(T) == 2) return TransposeImage16(dst, src);
  else if constexpr (sizeof(T) == 4) return TransposeImage32(dst, src);
  else return TransposeImage64(dst, src);
}

// A one-channel view of rows first .. first + rows - 1 of img.
PixImg UnfoldedBand(const PixImg& img, std::int64_t first, int rows) {
  PixImg band{};
  UnfoldChannelsView(band, img);
  band.p_zero_line = RowPtr(img, first);
  band.height = rows;
  return band;
}

}  // namespace

template <typename T, int op>
int ReduceTileRows(PixImg& dst, const PixImg& src) {
  if (dst.channels != src.channels || dst.scalar_type != src.scalar_type) return MR_BAD_ARGS;
  if (dst.width == 0 || dst.height == 0) return 0;
  if (src.width == 0 || src.height == 0 || dst.width != src.width || src.height < dst.height)
    return MR_BAD_ARGS;
  if (dst.height == src.height) {
    CopyRows(dst, src);
    return 0;
  }
  const int n = static_cast<int>(static_cast<std::int64_t>(dst.width) * dst.channels);
  const std::size_t row_bytes = sizeof(T) * static_cast<std::size_t>(n);
  const FoldRowsFn<T> fold = RowOperation<T, op>();
  const std::int64_t s_count = src.height, d_count = dst.height;
  std::int64_t s = 0;
  for (std::int64_t i = 0; i < d_count && s < s_count; ++i) {
    std::int64_t members = AreaGroupSize(s, s_count, d_count);
    if (members > s_count - s) members = s_count - s;
    T* out = Row<T>(dst, i);
    const T* first = Row<T>(src, s);
    if (members == 1) {
      if (out != first) std::memmove(out, first, row_bytes);
    } else {
      fold(out, RowPtr(src, s), src.stride, members, n);
    }
    s += members;
  }
  return 0;
}

namespace {

// The horizontal pass through transposed bands (see the head of this file);
// dst and src checked, of different widths, neither empty.
template <typename T, int op>
int ReduceColumnsByBands(PixImg& dst, const PixImg& src) {
  const int channels = src.channels;
  const std::int64_t source_lines = static_cast<std::int64_t>(src.width) * channels;
  const std::int64_t height = src.height;
  std::int64_t band = kBandBytes / (source_lines * static_cast<std::int64_t>(sizeof(T)));
  if (band >= 8) band -= band % 8;
  if (band < 1) band = 1;
  if (band > height) band = height;

  piximg::ImageGuard transposed_src, transposed_dst;
  for (PixImg* t : {&transposed_src.get(), &transposed_dst.get()}) {
    t->scalar_type = src.scalar_type;
    t->channels = 1;
    t->width = static_cast<int>(band);
  }
  transposed_src->height = static_cast<int>(source_lines);
  transposed_dst->height = dst.width * channels;
  if (piximg_raw::AllocImageRaw(transposed_src.get(), 16) < 0) return MR_NO_MEMORY;
  if (piximg_raw::AllocImageRaw(transposed_dst.get(), 16) < 0) return MR_NO_MEMORY;

  for (std::int64_t y = 0; y < height; y += band) {
    const int rows = static_cast<int>(height - y < band ? height - y : band);
    PixImg ts = transposed_src.get(), td = transposed_dst.get();
    ts.width = td.width = rows;
    Transpose<T>(ts, UnfoldedBand(src, y, rows));
    for (int c = 0; c < channels; ++c) {
      PixImg vs{}, vd{};
      MakeRowStepView(vs, ts, c, channels, -1);
      MakeRowStepView(vd, td, c, channels, -1);
      if (const int rc = ReduceTileRows<T, op>(vd, vs); rc < 0) return rc;
    }
    PixImg out = UnfoldedBand(dst, y, rows);
    Transpose<T>(out, td);
  }
  return 0;
}

// One-channel single-precision rows are folded across their columns in
// registers, a few rows at a time, without a transposed copy; the rows left
// over go through the bands. Answers the rows done, or -2.
template <int op>
std::int64_t FoldColumnsReal32(PixImg& dst, const PixImg& src) {
  const ColumnFoldOps& k = piximg_internal::ForThisCpu(piximg_sse::kTileRows, kTileRowsAvx2).columns_r32;
  const std::int64_t rows = src.height - src.height % k.lanes;
  if (rows == 0) return 0;
  piximg_internal::ScratchLayout layout;
  const std::uint64_t at_sizes = layout.Add(4 * (static_cast<std::uint64_t>(dst.width) + 1));
  piximg_internal::Scratch<4096> scratch;
  if (!scratch.Reserve(layout)) return MR_NO_MEMORY;
  std::int32_t* sizes = scratch.At<std::int32_t>(at_sizes);
  std::int64_t at = 0;
  for (std::int64_t j = 0; j < dst.width; ++j) {
    sizes[j] = static_cast<std::int32_t>(AreaGroupSize(at, src.width, dst.width));
    at += sizes[j];
  }
  sizes[dst.width] = 0;
  const FoldColumnsFn fold = op == COOP_MIN ? k.min : op == COOP_MAX ? k.max : k.add;
  for (std::int64_t y = 0; y < rows; y += k.lanes)
    fold(RowPtr(dst, y), dst.stride, RowPtr(src, y), src.stride, sizes, src.width);
  return rows;
}

}  // namespace

template <typename T, int op>
int ReduceTileColumns(PixImg& dst, const PixImg& src) {
  if (dst.channels != src.channels || dst.scalar_type != src.scalar_type ||
      dst.height != src.height || src.width < dst.width)
    return MR_BAD_ARGS;
  if (dst.width == src.width) {
    CopyRows(dst, src);
    return 0;
  }
  if (dst.width == 0 || dst.height == 0) return 0;
  if constexpr (std::is_same_v<T, real32_t> && op != COOP_MUL) {
    if (src.channels == 1) {
      const std::int64_t done = FoldColumnsReal32<op>(dst, src);
      if (done < 0) return static_cast<int>(done);
      if (done == src.height) return 0;
      PixImg dst_rest = dst, src_rest = src;
      dst_rest.p_zero_line = RowPtr(dst, done);
      src_rest.p_zero_line = RowPtr(src, done);
      dst_rest.height = src_rest.height = static_cast<int>(src.height - done);
      return ReduceColumnsByBands<T, op>(dst_rest, src_rest);
    }
  }
  return ReduceColumnsByBands<T, op>(dst, src);
}

#define TILE_PASS_INSTANCES(T)                                        \
  template int ReduceTileRows<T, COOP_MIN>(PixImg&, const PixImg&);    \
  template int ReduceTileRows<T, COOP_MAX>(PixImg&, const PixImg&);    \
  template int ReduceTileRows<T, COOP_ADD>(PixImg&, const PixImg&);    \
  template int ReduceTileRows<T, COOP_MUL>(PixImg&, const PixImg&);    \
  template int ReduceTileColumns<T, COOP_MIN>(PixImg&, const PixImg&); \
  template int ReduceTileColumns<T, COOP_MAX>(PixImg&, const PixImg&); \
  template int ReduceTileColumns<T, COOP_ADD>(PixImg&, const PixImg&); \
  template int ReduceTileColumns<T, COOP_MUL>(PixImg&, const PixImg&);
TILE_PASS_INSTANCES(std::uint8_t)
TILE_PASS_INSTANCES(std::uint16_t)
TILE_PASS_INSTANCES(std::uint32_t)
TILE_PASS_INSTANCES(std::uint64_t)
TILE_PASS_INSTANCES(real32_t)
TILE_PASS_INSTANCES(real64_t)
#undef TILE_PASS_INSTANCES

// Area shrink of 8-bit images.
//
// One pass over the destination rows: the source rows of a destination row
// are averaged into a working row (rounded to bytes, as a separate row pass
// would leave them), and that row's column groups are averaged straight into
// the destination row. No temporary image and no transposition: the working
// memory is one row of sums and one row of bytes, on the stack for small
// images. Rows of sums are 16 bits wide up to 256 lines a group and 64 bits
// beyond, so every ratio gives the exact rounded mean.

#include <cstdint>
#include <cstring>

#include "piximg/copy.h"
#include "piximg/internal/scratch.h"
#include "piximg/scale.h"
#include "piximg/scale/area_groups.h"
#include "piximg/scale/shrink_rows8.h"
#include "piximg/vector_rows.h"

namespace {

using piximg_internal::Scratch;
using piximg_internal::ScratchLayout;

constexpr std::size_t kInlineBytes = 8192;

bool Overlaps(const std::uint8_t* a, std::int64_t a_bytes, const std::uint8_t* b,
              std::int64_t b_bytes) {
  const auto pa = reinterpret_cast<std::uintptr_t>(a), pb = reinterpret_cast<std::uintptr_t>(b);
  return pa < pb + static_cast<std::uintptr_t>(b_bytes) &&
         pb < pa + static_cast<std::uintptr_t>(a_bytes);
}

// How the columns of one row shrink.
struct ColumnPlan {
  int channels = 1;
  int dst_width = 0;
  std::int64_t factor = 0;  // source columns per destination column when all are equal
  const std::int32_t* first = nullptr;  // else: first source column of each group
  const std::int32_t* count = nullptr;  // and its size
  std::int64_t small = 0;  // floor(Ws / Wd): the smaller group size
  ByteMeanDivider by_small, by_large;
  ColumnPairTable pairs;  // one channel in groups of one or two: the vector blocks
  std::int64_t src_width = 0;
};

// The block tables of a shrink by less than two (every group one or two
// samples, one channel), in first/last (16 bytes a block) and base (two a
// block); answers the number of blocks whose loads stay in a row of width ws.
int BuildColumnPairs(std::uint8_t* first_at, std::uint8_t* last_at, std::int32_t* base,
                     const std::int32_t* first, const std::int32_t* count, int wd, int ws) {
  int blocks = 0;
  for (int k = 0; k < wd / 16; ++k) {
    base[2 * k] = first[16 * k];
    base[2 * k + 1] = first[16 * k + 8];
    if (base[2 * k + 1] + 16 > ws) break;
    for (int j = 0; j < 16; ++j) {
      const int x = 16 * k + j;
      const std::int32_t from = base[2 * k + j / 8];
      first_at[x] = static_cast<std::uint8_t>(first[x] - from);
      last_at[x] = static_cast<std::uint8_t>(first[x] + count[x] - 1 - from);
    }
    ++blocks;
  }
  return blocks;
}

void ShrinkRowColumns(std::uint8_t* out, const std::uint8_t* in, const ColumnPlan& p) {
  const int c_count = p.channels;
  const std::int64_t n = p.dst_width;
  if (c_count == 1 && p.factor >= 2 && p.factor <= 4 && !Overlaps(out, n, in, n * p.factor)) {
    const ShrinkRowKernels& rows = ShrinkRows();
    const int width = p.dst_width;
    if (p.factor == 2) rows.by2(out, in, width);
    if (p.factor == 3) rows.by3(out, in, width);
    if (p.factor == 4) rows.by4(out, in, width);
    return;
  }
  if (p.factor == 2 && c_count >= 2 && c_count <= 4 &&
      !Overlaps(out, n * c_count, in, 2 * n * c_count)) {
    piximg_sse::ShrinkPixelsBy2Uint8(out, in, p.dst_width, c_count);
    return;
  }
  // One sample at a time, forwards: a destination row laid over its own
  // source row only overwrites samples already read.
  if (p.factor > 0) {
    const std::int64_t f = p.factor;
    if (c_count == 1) {
      for (std::int64_t x = 0; x < n; ++x) {
        const std::uint8_t* s = in + x * f;
        std::uint64_t sum = 0;
        for (std::int64_t k = 0; k < f; ++k) sum += s[k];
        out[x] = static_cast<std::uint8_t>(p.by_small(sum));
      }
      return;
    }
    for (std::int64_t x = 0; x < n; ++x) {
      const std::uint8_t* s = in + x * f * c_count;
      for (int c = 0; c < c_count; ++c) {
        std::uint64_t sum = 0;
        for (std::int64_t k = 0; k < f; ++k) sum += s[k * c_count + c];
        out[x * c_count + c] = static_cast<std::uint8_t>(p.by_small(sum));
      }
    }
    return;
  }
  std::int64_t from = 0;
  if (p.pairs.blocks > 0 && !Overlaps(out, n, in, p.src_width)) {
    ShrinkRows().by_pairs(out, in, p.pairs);
    from = 16 * std::int64_t{p.pairs.blocks};
  }
  for (std::int64_t x = from; x < n; ++x) {
    const std::uint8_t* s = in + static_cast<std::int64_t>(p.first[x]) * c_count;
    const std::int64_t b = p.count[x];
    const ByteMeanDivider& divide = b == p.small ? p.by_small : p.by_large;
    for (int c = 0; c < c_count; ++c) {
      std::uint64_t sum = 0;
      for (std::int64_t k = 0; k < b; ++k) sum += s[k * c_count + c];
      out[x * c_count + c] = static_cast<std::uint8_t>(divide(sum));
    }
  }
}

// Working memory of the row sums.
struct RowSums {
  std::uint16_t* narrow = nullptr;  // groups of 3 to 256 rows
  std::uint64_t* wide = nullptr;  // larger groups
};

// out = the rounded mean of rows first .. first + m - 1 of src (m >= 2).
void AverageRows(std::uint8_t* out, const PixImg& src, std::int64_t first, std::int64_t m,
                 int n, const RowSums& sums) {
  if (m == 2) {
    ShrinkRows().average_pair(out, RowPtr(src, first), RowPtr(src, first + 1), n);
    return;
  }
  if (m <= 256) {
    std::uint16_t* acc = sums.narrow;
    std::int64_t y = first;
    if (m % 2 == 1) {
      piximg_sse::WidenRowUint8ToUint16(acc, RowPtr(src, y), n);
      ++y;
    } else {
      std::memset(acc, 0, sizeof(std::uint16_t) * static_cast<std::size_t>(n));
    }
    const VectorRowKernels& rows = VectorRows();
    for (; y < first + m; y += 2) rows.accumulate_row_pair_uint8_to_uint16(acc, RowPtr(src, y), RowPtr(src, y + 1), n);
    rows.pack_row_uint16_to_uint8(out, acc, static_cast<std::uint16_t>(m), n);
    return;
  }
  std::uint64_t* acc = sums.wide;
  std::memset(acc, 0, sizeof(std::uint64_t) * static_cast<std::size_t>(n));
  for (std::int64_t y = first; y < first + m; ++y) {
    const std::uint8_t* row = RowPtr(src, y);
    for (int i = 0; i < n; ++i) acc[i] += row[i];
  }
  const ByteMeanDivider divide(static_cast<std::uint64_t>(m));
  for (int i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(divide(acc[i]));
}

}  // namespace

int ShrinkImageArea8(PixImg& dst, const PixImg& src) {
  if (dst.width == 0 || dst.height == 0) return 0;
  if (src.width == 0 || src.height == 0 || dst.width > src.width || dst.height > src.height)
    return piximg::CONTRACT_VIOLATION;
  const bool same_width = dst.width == src.width;
  const bool same_height = dst.height == src.height;
  if (same_width && same_height) return CopyImageRows8(dst, src);

  const int channels = src.channels;
  const int n = static_cast<int>(static_cast<std::int64_t>(src.width) * channels);
  const std::int64_t hs = src.height, hd = dst.height;
  const std::int64_t largest_group = (hs + hd - 1) / hd;

  ScratchLayout layout;
  const std::uint64_t at_narrow =
      layout.Add(largest_group >= 3 && largest_group <= 256 ? 2ull * n : 0);
  const std::uint64_t at_wide = layout.Add(largest_group > 256 ? 8ull * n : 0);
  const std::uint64_t at_row = layout.Add(!same_width && largest_group >= 2 ? n : 0);
  const bool whole_factor = src.width % dst.width == 0;
  const std::uint64_t groups = !same_width && !whole_factor ? 4ull * dst.width : 0;
  const std::uint64_t at_first = layout.Add(groups);
  const std::uint64_t at_count = layout.Add(groups);
  // Shrinks by less than two of one channel go by vector blocks.
  const bool by_pairs = groups > 0 && channels == 1 && src.width / dst.width == 1;
  const std::uint64_t pair_blocks = by_pairs ? static_cast<std::uint64_t>(dst.width / 16) : 0;
  const std::uint64_t at_pair_first = layout.Add(16 * pair_blocks);
  const std::uint64_t at_pair_last = layout.Add(16 * pair_blocks);
  const std::uint64_t at_pair_base = layout.Add(8 * pair_blocks);
  Scratch<kInlineBytes> scratch;
  if (!scratch.Reserve(layout)) return piximg::MEMORY_ERROR;

  RowSums sums;
  sums.narrow = scratch.At<std::uint16_t>(at_narrow);
  sums.wide = scratch.At<std::uint64_t>(at_wide);
  std::uint8_t* row = scratch.At<std::uint8_t>(at_row);

  ColumnPlan plan;
  plan.channels = channels;
  plan.dst_width = dst.width;
  plan.src_width = n;
  if (!same_width) {
    plan.small = src.width / dst.width;
    if (whole_factor) {
      plan.factor = plan.small;
    } else {
      std::int32_t* first = scratch.At<std::int32_t>(at_first);
      std::int32_t* count = scratch.At<std::int32_t>(at_count);
      AreaGroups(first, count, src.width, dst.width);
      plan.first = first;
      plan.count = count;
      if (pair_blocks > 0) {
        std::uint8_t* pair_first = scratch.At<std::uint8_t>(at_pair_first);
        std::uint8_t* pair_last = scratch.At<std::uint8_t>(at_pair_last);
        std::int32_t* pair_base = scratch.At<std::int32_t>(at_pair_base);
        plan.pairs.blocks = BuildColumnPairs(pair_first, pair_last, pair_base, first, count,
                                             dst.width, src.width);
        plan.pairs.first = pair_first;
        plan.pairs.last = pair_last;
        plan.pairs.base = pair_base;
      }
    }
    plan.by_small = ByteMeanDivider(static_cast<std::uint64_t>(plan.small));
    plan.by_large = ByteMeanDivider(static_cast<std::uint64_t>(plan.small + 1));
  }

  std::int64_t y = 0;
  for (int j = 0; j < dst.height; ++j) {
    const std::int64_t m = same_height ? 1 : AreaGroupSize(y, hs, hd);
    std::uint8_t* out = RowPtr(dst, j);
    const std::uint8_t* mean = RowPtr(src, y);
    if (m > 1) {
      std::uint8_t* target = same_width ? out : row;
      AverageRows(target, src, y, m, n, sums);
      mean = target;
    }
    if (!same_width) {
      ShrinkRowColumns(out, mean, plan);
    } else if (mean != out) {
      std::memmove(out, mean, static_cast<std::size_t>(n));
    }
    y += m;
  }
  return 0;
}

int ShrinkRowsArea8(PixImg& dst, const PixImg& src) {
  if (dst.width == 0 || dst.height == 0) return 0;
  if (dst.width != src.width) return piximg::CONTRACT_VIOLATION;
  return ShrinkImageArea8(dst, src);
}

int ShrinkColumnsArea8(PixImg& dst, const PixImg& src) {
  if (dst.width == 0 || dst.height == 0) return 0;
  if (dst.height != src.height) return piximg::CONTRACT_VIOLATION;
  return ShrinkImageArea8(dst, src);
}

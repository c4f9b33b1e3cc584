// Area shrink of single-precision images.
//
// The structure of the 8-bit shrink: per destination row, its source rows are
// summed in row order into a working row (the first row of an odd group, else
// zero, then pairs: (sum + a) + b) and divided by the count; the columns of
// that row are summed the same way, column by column, and divided by their
// count. Every sum therefore has one fixed order of additions, whichever
// vector path runs.

#include <cstdint>
#include <cstring>

#include "piximg/copy.h"
#include "piximg/internal/scratch.h"
#include "piximg/scale.h"
#include "piximg/scale/area_groups.h"
#include "piximg/vector_rows.h"

namespace {

using piximg_internal::Scratch;
using piximg_internal::ScratchLayout;

constexpr std::size_t kInlineBytes = 8192;

// The mean of b samples of one channel starting at s, `step` samples apart.
inline real32_t ColumnMean(const real32_t* s, std::int64_t b, int step) {
  real32_t sum = 0.0f;
  std::int64_t k = 0;
  if (b % 2 == 1) {
    sum = s[0];
    k = 1;
  }
  for (; k < b; k += 2) sum = (sum + s[k * step]) + s[(k + 1) * step];
  return sum / static_cast<real32_t>(b);
}

}  // namespace

int ShrinkImageAreaReal32(PixImg& dst, const PixImg& src) {
  if (dst.width == 0 || dst.height == 0) return 0;
  if (src.width == 0 || src.height == 0 || dst.width > src.width || dst.height > src.height)
    return piximg::CONTRACT_VIOLATION;
  const bool same_width = dst.width == src.width;
  const bool same_height = dst.height == src.height;
  if (same_width && same_height) return CopyImageRows32(dst, src);

  const int channels = src.channels;
  const int n = static_cast<int>(static_cast<std::int64_t>(src.width) * channels);
  const std::int64_t hs = src.height, hd = dst.height;
  const bool whole_factor = src.width % dst.width == 0;

  ScratchLayout layout;
  const std::uint64_t at_row = layout.Add(!same_width && hs > hd ? 4ull * n : 0);
  const std::uint64_t groups = !same_width && !whole_factor ? 4ull * dst.width : 0;
  const std::uint64_t at_first = layout.Add(groups);
  const std::uint64_t at_count = layout.Add(groups);
  Scratch<kInlineBytes> scratch;
  if (!scratch.Reserve(layout)) return piximg::MEMORY_ERROR;
  std::int32_t* first = scratch.At<std::int32_t>(at_first);
  std::int32_t* count = scratch.At<std::int32_t>(at_count);
  const std::int64_t factor = whole_factor ? src.width / dst.width : 0;
  if (!same_width && !whole_factor) AreaGroups(first, count, src.width, dst.width);

  const VectorRowKernels& rows = VectorRows();
  const auto accumulate = rows.accumulate_row_pair_real32;
  const auto& divide = rows.divide_row_by_scalar_real32;
  const auto row_of = [](const PixImg& img, std::int64_t y) {
    return reinterpret_cast<real32_t*>(RowPtr(img, y));
  };

  std::int64_t y = 0;
  for (int j = 0; j < dst.height; ++j) {
    const std::int64_t m = same_height ? 1 : AreaGroupSize(y, hs, hd);
    real32_t* out = row_of(dst, j);
    const real32_t* mean = row_of(src, y);
    if (m > 1) {
      real32_t* acc = same_width ? out : scratch.At<real32_t>(at_row);
      std::int64_t r = y;
      if (m % 2 == 1) {
        std::memcpy(acc, row_of(src, r), 4 * static_cast<std::size_t>(n));
        ++r;
      } else {
        std::memset(acc, 0, 4 * static_cast<std::size_t>(n));
      }
      for (; r < y + m; r += 2) accumulate(acc, row_of(src, r), row_of(src, r + 1), n);
      divide(acc, acc, static_cast<real32_t>(m), n);
      mean = acc;
    }
    if (same_width) {
      if (mean != out) std::memmove(out, mean, 4 * static_cast<std::size_t>(n));
    } else {
      // Forwards, one sample at a time: safe for a row laid over its source.
      for (std::int64_t x = 0; x < dst.width; ++x) {
        const std::int64_t at = factor > 0 ? x * factor : first[x];
        const std::int64_t b = factor > 0 ? factor : count[x];
        for (int c = 0; c < channels; ++c)
          out[x * channels + c] = ColumnMean(mean + at * channels + c, b, channels);
      }
    }
    y += m;
  }
  return 0;
}

int ShrinkRowsAreaReal32(PixImg& dst, const PixImg& src) {
  if (dst.width == 0 || dst.height == 0) return 0;
  if (dst.width != src.width) return piximg::CONTRACT_VIOLATION;
  return ShrinkImageAreaReal32(dst, src);
}

int ShrinkColumnsAreaReal32(PixImg& dst, const PixImg& src) {
  if (dst.width == 0 || dst.height == 0) return 0;
  if (dst.height != src.height) return piximg::CONTRACT_VIOLATION;
  return ShrinkImageAreaReal32(dst, src);
}

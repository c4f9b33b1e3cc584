#pragma once
// The one-quadrant Fast Hough Transform kernel and its merge plan. Every
// typed transform of the image core reaches FHT2Kernel once per angle
// quadrant; it checks nothing beyond the empty case (see piximg/fht.h for the
// checked entries).

#include <cstdint>

#include "piximg/pix_img.h"
#include "piximg/reduce_channels.h"

namespace piximg {

// One merge of the plan: the band of line_count lines from first_line is
// transformed into the image of `level` from the two halves of level - 1.
struct FHT2MergeStep {
  std::int32_t level;
  std::int32_t line_count;
  std::int32_t first_line;
};

// Appends the steps of the band (level, line_count, first_line) in post-order
// (first half's subtree, second half's subtree, the band itself); steps above
// max_level and one-line bands of level 0 are left out. plan holds room for
// line_count * level steps beyond *count.
void AppendFHT2Steps(FHT2MergeStep* plan, int* count, int level, int line_count, int first_line,
                     int max_level);
// The steps of the band of all lines (first_line 0).
void BuildFHT2Plan(FHT2MergeStep* plan, int* count, int level, int line_count, int max_level);

// Smallest L with 2^L >= n (0 for n <= 1).
int FHT2LevelCount(std::int64_t n);

// The unchecked kernel. p_dst[k] (k = 0 .. level_to - level_from) receives
// level level_from + k; all destinations are TDst images shaped like p_dst[0],
// which has n rows (lines summed, one output row per drift) and w positions.
// src is TSrc with p_dst[0]'s shape (areLinesVertical) or its transpose, and
// shares no byte with any destination. 0 <= level_from <= level_to <=
// FHT2LevelCount(n). shear > 0 rotates source line y by trunc(y * shear)
// positions before merging (NaN acts as 0). 0, or -2 when a table or scratch
// image cannot be had (destinations untouched then).
// Instances: <uint8_t, uint8_t, COOP_AVE>, <uint16_t, uint8_t, COOP_ADD>,
// <uint32_t, uint32_t, COOP_ADD>, <real32_t, uint8_t, COOP_ADD>,
// <real32_t, real32_t, COOP_ADD>, <real32_t, real32_t, COOP_AVE>.
template <typename TDst, typename TSrc, CoOp COOP>
int FHT2Kernel(PixImg* const* p_dst, const PixImg& src, int level_from, int level_to,
               bool areLinesVertical, bool clockwise, float shear);

}  // namespace piximg

// The dyadic one-quadrant Fast Hough Transform. The merge plan is built once
// per call (post-order of the halving tree), then executed band by band
// (fht_rows.h). The level images alternate between two buffers whatever
// the number of levels: a step of level k overwrites, in the image it shares
// with level k - 2, only the rows of its own band, whose level k - 2 data its
// own subtree has already consumed.

#include "piximg/fht/internal/fht2_kernel.h"
#include "piximg/fht/internal/fht_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "piximg/convert.h"
#include "piximg/copy.h"
#include "piximg/record.h"
#include "piximg/transpose.h"
#include "piximg/vector_rows.h"

namespace {

using piximg_fht::Mod;

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// The pre-rotation of line y: trunc(float(y) * shear) mod w, computed without
// overflow for any shear the entries let through.
int LineRotation(int y, float shear, int w) {
  const float v = static_cast<float>(y) * shear;
  if (!(v > 0.0f)) return 0;
  const double clamped = std::min(static_cast<double>(v), 4.0e18);
  return Mod(static_cast<std::int64_t>(clamped), w);
}

// Level-0 fill: src converted to TDst, transposed for horizontal lines.
template <typename TDst, typename TSrc>
int FillLevelZero(PixImg& level0, const PixImg& src, bool vertical) {
  if constexpr (std::is_same_v<TDst, TSrc>) {
    if constexpr (sizeof(TDst) == 1) {
      return vertical ? CopyImageRows8(level0, src) : TransposeImage8(level0, src);
    } else {
      static_assert(sizeof(TDst) == 4);
      return vertical ? CopyImageRows32(level0, src) : TransposeImage32(level0, src);
    }
  } else {
    static_assert(std::is_same_v<TSrc, std::uint8_t>);
    auto convert = [](PixImg& d, const PixImg& s) {
      if constexpr (std::is_same_v<TDst, std::uint16_t>) return ConvertRowsUint8ToUint16(d, s);
      else return ConvertRowsUint8ToReal32(d, s);
    };
    if (vertical) return convert(level0, src);
    piximg::ImageGuard scratch;
    if (piximg::CloneRetypifiedPrototype(scratch.get(), src, PixTypeOf<TDst>::value) < 0)
      return piximg::MEMORY_ERROR;
    int rc = convert(scratch.get(), src);
    if (rc < 0) return rc;
    if constexpr (sizeof(TDst) == 2) return TransposeImage16(level0, scratch.get());
    else return TransposeImage32(level0, scratch.get());
  }
}

}  // namespace

namespace piximg {

int FHT2LevelCount(std::int64_t n) {
  int l = 0;
  while ((std::int64_t{1} << l) < n) ++l;
  return l;
}

void AppendFHT2Steps(FHT2MergeStep* plan, int* count, int level, int line_count, int first_line,
                     int max_level) {
  if (line_count <= 0) return;
  if (line_count != 1) {
    const int h = line_count >> 1;
    AppendFHT2Steps(plan, count, level - 1, h, first_line, max_level);
    AppendFHT2Steps(plan, count, level - 1, line_count - h, first_line + h, max_level);
  }
  if (level != 0 && level <= max_level) plan[(*count)++] = {level, line_count, first_line};
}

void BuildFHT2Plan(FHT2MergeStep* plan, int* count, int level, int line_count, int max_level) {
  AppendFHT2Steps(plan, count, level, line_count, 0, max_level);
}

template <typename TDst, typename TSrc, CoOp COOP>
int FHT2Kernel(PixImg* const* p_dst, const PixImg& src, int level_from, int level_to,
               bool areLinesVertical, bool clockwise, float shear) {
  const PixImg& first = *p_dst[0];
  if (first.width == 0 || first.height == 0) return 0;
  const int n = first.height;
  const int w = first.width;
  const int levels = FHT2LevelCount(n);

  // Every step of the plan lies at a level in 1..L and covers at least one
  // line, and the bands of one level partition the lines: n * L bounds it.
  const std::uint64_t plan_size = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(levels);
  // Taken without throwing: exhaustion is answered with -2.
  const std::unique_ptr<FHT2MergeStep, FreeDeleter> plan(
      plan_size > 0 && plan_size <= SIZE_MAX / sizeof(FHT2MergeStep)
          ? static_cast<FHT2MergeStep*>(std::malloc(plan_size * sizeof(FHT2MergeStep)))
          : nullptr);
  const std::unique_ptr<PixImg*, FreeDeleter> table(
      static_cast<PixImg**>(std::malloc((static_cast<std::size_t>(level_to) + 1) * sizeof(PixImg*))));
  if ((plan_size > 0 && !plan) || !table) return MEMORY_ERROR;
  PixImg** const slots = table.get();

  ImageGuard scratch;
  for (int k = 0; k <= level_to - level_from; ++k) slots[level_from + k] = p_dst[k];
  if (level_from >= 1) {
    if (level_to > level_from) {
      slots[level_from - 1] = p_dst[1];
    } else {
      if (ClonePrototype(scratch.get(), first) < 0) return MEMORY_ERROR;
      slots[level_from - 1] = &scratch.get();
    }
  }
  for (int k = level_from - 2; k >= 0; --k) slots[k] = slots[k + 2];

  int rc = FillLevelZero<TDst, TSrc>(*slots[0], src, areLinesVertical);
  if (rc < 0) return rc;

  int count = 0;
  BuildFHT2Plan(plan.get(), &count, levels, n, level_to);
  // A transposed source mirrors the drift direction.
  const bool cw = areLinesVertical ? clockwise : !clockwise;
  const bool rotate = shear > 0.0f;

  const auto rotation = [shear, w](int y) { return LineRotation(y, shear, w); };
  for (int i = 0; i < count; ++i) {
    const FHT2MergeStep step = plan.get()[i];
    if (step.level <= 0) continue;
    piximg_fht::MergeBand<TDst, COOP, piximg_fht::NarrowSums::kWrap>(*slots[step.level], *slots[step.level - 1], step.first_line,
                                      step.line_count, cw, rotate && step.level == 1, rotation);
  }
  return 0;
}

template int FHT2Kernel<std::uint8_t, std::uint8_t, COOP_AVE>(PixImg* const*, const PixImg&, int, int, bool,
                                                              bool, float);
template int FHT2Kernel<std::uint16_t, std::uint8_t, COOP_ADD>(PixImg* const*, const PixImg&, int, int, bool,
                                                               bool, float);
template int FHT2Kernel<std::uint32_t, std::uint32_t, COOP_ADD>(PixImg* const*, const PixImg&, int, int, bool,
                                                                bool, float);
template int FHT2Kernel<real32_t, std::uint8_t, COOP_ADD>(PixImg* const*, const PixImg&, int, int, bool, bool,
                                                          float);
template int FHT2Kernel<real32_t, real32_t, COOP_ADD>(PixImg* const*, const PixImg&, int, int, bool, bool,
                                                      float);
template int FHT2Kernel<real32_t, real32_t, COOP_AVE>(PixImg* const*, const PixImg&, int, int, bool, bool,
                                                      float);

}  // namespace piximg

// Enlarging passes of piximg::Scale: nearest sample and bilinear
// interpolation, with positions in single precision. The rows themselves are
// made by the passes of enlarge_rows.h.

#include <cstdint>
#include <cstring>

#include "piximg/copy.h"
#include "piximg/internal/scratch.h"
#include "piximg/scale.h"
#include "piximg/scale/enlarge_rows.h"
#include "piximg/vector_rows.h"

namespace {

using piximg_internal::Scratch;
using piximg_internal::ScratchLayout;

constexpr std::size_t kInlineBytes = 8192;

// Positions in single precision: ratio = Ws / Wd, source line of
// destination line i trunc((i + 0.5) * ratio), bilinear point
// g = (i + 0.5) * ratio - 0.5 with first line trunc(g) clamped to the source,
// second line the next one (clamped), weight g - first in [0, 1]. The
// comparisons run in double precision so that no float beyond the int range
// is ever converted.
struct SingleGeometry {
  static float Ratio(int source, int destination) {
    return static_cast<float>(source) / static_cast<float>(destination);
  }
  static std::int64_t Nearest(std::int64_t i, float ratio, std::int64_t size) {
    const double v = static_cast<double>((static_cast<float>(i) + 0.5f) * ratio);
    if (v >= static_cast<double>(size - 1)) return size - 1;
    return v > 0.0 ? static_cast<std::int64_t>(v) : 0;
  }
  static Between Bilinear(std::int64_t i, float ratio, std::int64_t size) {
    const float g = (static_cast<float>(i) + 0.5f) * ratio - 0.5f;
    const double gd = static_cast<double>(g);
    std::int64_t first = 0;
    if (gd >= static_cast<double>(size - 1)) first = size - 1;
    else if (gd > 0.0) first = static_cast<std::int64_t>(gd);
    const std::int64_t second = first + 1 < size ? first + 1 : size - 1;
    float w = g - static_cast<float>(first);
    if (!(w > 0.0f)) w = 0.0f;
    else if (w > 1.0f) w = 1.0f;
    return {first, second, w};
  }
};

// The checks the passes share: 1 to go on, else the pass's result.
int CheckPass(PixImg& dst, const PixImg& src, int (*copy)(PixImg&, const PixImg&), int& result) {
  result = 0;
  if (dst.width == 0 || dst.height == 0) return 0;
  if (src.width == 0 || src.height == 0 || dst.width < src.width || dst.height < src.height) {
    result = piximg::CONTRACT_VIOLATION;
    return 0;
  }
  if (dst.width == src.width && dst.height == src.height) {
    result = copy(dst, src);
    return 0;
  }
  return 1;
}

}  // namespace

int ResampleNearest8(PixImg& dst, const PixImg& src) {
  int result;
  if (!CheckPass(dst, src, CopyImageRows8, result)) return result;
  return EnlargeRowsNearest<SingleGeometry, std::uint8_t>(dst, src, piximg::MEMORY_ERROR,
                                                          piximg::CONTRACT_VIOLATION);
}

int ResampleNearestReal32(PixImg& dst, const PixImg& src) {
  int result;
  if (!CheckPass(dst, src, CopyImageRows32, result)) return result;
  return EnlargeRowsNearest<SingleGeometry, std::uint32_t>(dst, src, piximg::MEMORY_ERROR,
                                                           piximg::CONTRACT_VIOLATION);
}

int ResampleBilinear8(PixImg& dst, const PixImg& src) {
  int result;
  if (!CheckPass(dst, src, CopyImageRows8, result)) return result;
  return EnlargeRowsBilinear8<SingleGeometry>(dst, src, piximg::MEMORY_ERROR);
}

int ResampleBilinearReal32(PixImg& dst, const PixImg& src) {
  int result;
  if (!CheckPass(dst, src, CopyImageRows32, result)) return result;
  const int n = static_cast<int>(static_cast<std::int64_t>(dst.width) * dst.channels);

  ScratchLayout layout;
  const std::uint64_t at_left = layout.Add(4ull * n);
  const std::uint64_t at_right = layout.Add(4ull * n);
  const std::uint64_t at_weight = layout.Add(4ull * n);
  Scratch<kInlineBytes> scratch;
  if (!scratch.Reserve(layout)) return piximg::MEMORY_ERROR;
  const BilinearColumns t{scratch.At<std::int32_t>(at_left), scratch.At<std::int32_t>(at_right),
                          scratch.At<float>(at_weight), nullptr};
  BuildBilinearColumns<SingleGeometry>(t, dst, src);

  const auto blend = VectorRows().blend_rows_bilinear_real32;
  const float ry = SingleGeometry::Ratio(src.height, dst.height);
  for (int y = 0; y < dst.height; ++y) {
    const Between b = SingleGeometry::Bilinear(y, ry, src.height);
    blend(reinterpret_cast<real32_t*>(RowPtr(dst, y)),
          reinterpret_cast<const real32_t*>(RowPtr(src, b.first)),
          reinterpret_cast<const real32_t*>(RowPtr(src, b.second)), t.left, t.right, t.weight,
          b.weight, n);
  }
  return 0;
}

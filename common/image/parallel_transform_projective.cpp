#include "common/parallel_transform_projective.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/parallel_tasks.h"
#include "piximg/guarded_call.h"
#include "piximg/record.h"
#include "piximg/warp.h"

namespace qz::utils {

int DecomposeDestination(std::int32_t parts, PixImg* bands, float* matrices,
                         const float matrix[3][3], const PixImg& dst) {
  const int result = piximg::AssureImageIsAllocated<CT_CONTRACT>(dst);
  if (result != 0) return result;
  const std::int64_t height = dst.height;
  const std::int64_t band = (height + parts - 1) / parts;
  for (std::int32_t k = 0; k < parts; ++k) {
    const std::int64_t y0 = band * k;
    PixImg& view = bands[k];
    view = dst;
    view.is_owner = 0;
    view.height = static_cast<std::int32_t>(std::max<std::int64_t>(std::min(band, height - y0), 0));
    view.p_zero_line = view.height > 0 ? RowPtr(dst, y0) : dst.p_zero_line;
    float* m = matrices + 9 * k;
    const float row0 = static_cast<float>(y0);
    for (int r = 0; r < 3; ++r) {
      m[3 * r + 0] = matrix[r][0];
      m[3 * r + 1] = matrix[r][1];
      m[3 * r + 2] = matrix[r][1] * row0 + matrix[r][2];
    }
  }
  return 0;
}

template <typename T, BorderOption BO, QualityOption QO, PrecisionControl PC>
MinResult ParallelTransformProjective(std::int32_t parts, const PixImg& dst, const PixImg& src,
                                      const real32_t (*matrix)[3], const T* bg_pixel, bool parallel) {
  if (parts < 1 || matrix == nullptr) return -1;
  std::vector<PixImg> decomposed_dst(static_cast<std::size_t>(parts), PixImg{});
  std::vector<float> matrices(9 * static_cast<std::size_t>(parts), 0.0f);
  const int result = DecomposeDestination(parts, decomposed_dst.data(), matrices.data(), matrix, dst);
  if (result < 0) return result;
  const PixImg& src_image = src;
  const T* p_bg_pixel = bg_pixel;
  auto warp_band = [&](int k) {
    // A band that starts below the destination's last row has no rows.
    if (decomposed_dst[k].height <= 0) return;
    const real32_t (*m)[3] = reinterpret_cast<const real32_t(*)[3]>(matrices.data() + 9 * k);
    PIXIMG_CALL(piximg::TransformProjective<T, BO, QO, PC>(
        decomposed_dst[k], src_image, m, p_bg_pixel));
  };
  if (parallel) {
    RunParallelTasks(parts, warp_band);
  } else {
    for (int k = 0; k < parts; ++k) warp_band(k);
  }
  return 0;
}

template MinResult ParallelTransformProjective<std::uint8_t, BO_CONSTANT, QO_PIXEL, PC_MEDIUM>(
    std::int32_t, const PixImg&, const PixImg&, const real32_t (*)[3], const std::uint8_t*, bool);
template MinResult ParallelTransformProjective<std::uint8_t, BO_CONSTANT, QO_SUBPIXEL, PC_PRECISE>(
    std::int32_t, const PixImg&, const PixImg&, const real32_t (*)[3], const std::uint8_t*, bool);
template MinResult ParallelTransformProjective<std::uint8_t, BO_CONSTANT, QO_SUBPIXEL, PC_MEDIUM>(
    std::int32_t, const PixImg&, const PixImg&, const real32_t (*)[3], const std::uint8_t*, bool);

}  // namespace qz::utils

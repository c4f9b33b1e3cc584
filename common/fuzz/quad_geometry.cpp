// Any sixteen floats (and a few settings) as two quadrangles through the
// overlap measures, the correspondence test and the rectification of their
// perspective: never a crash, a hang or undefined behaviour (a float converted
// to an integer out of range included), whatever the values: NaN, infinities,
// degenerate or self-crossing shapes.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "common/quad_geometry.h"
#include "common/rectification.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  float v[20] = {};
  std::memcpy(v, data, std::min(size, sizeof(v)));
  const MinQuad2f a{{v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}, {v[6], v[7]}};
  const MinQuad2f b{{v[8], v[9]}, {v[10], v[11]}, {v[12], v[13]}, {v[14], v[15]}};

  std::vector<MinPoint2f> points;
  qz::geo::CollectQuadsIntersectionPoints(points, a, b);
  Require(points.size() <= 24);
  (void)qz::geo::ComputeQuadsIoU(a, b);
  (void)qz::geo::ComputeQuadsOverlapRatio(a, b);
  (void)qz::geo::ComputeQuadCoverage(a, b);

  auto extent = [](float value) {
    return std::isfinite(value) ? static_cast<std::int32_t>(std::fmod(std::fabs(value), 5000.0f)) : 0;
  };
  const MinSize image_size{extent(v[16]), extent(v[17])};
  const int mode = size > 0 ? data[0] % 3 : 0;
  try {
    (void)qz::geo::CheckQuadCorrespondence(a, b, image_size, mode, 0.02f);
  } catch (const std::runtime_error&) {
    // "Matrix is not invertible" passes to the caller by design.
  }

  const MinQuad2d quad{{a.a.x, a.a.y}, {a.b.x, a.b.y}, {a.c.x, a.c.y}, {a.d.x, a.d.y}};
  const MinQuad2d region{{b.a.x, b.a.y}, {b.b.x, b.b.y}, {b.c.x, b.c.y}, {b.d.x, b.d.y}};
  qz::geo::Vector3d normal;
  (void)qz::geo::EstimatePlaneNormal(normal, quad, image_size, 0.5f);
  qz::geo::RectificationEstimator estimator(v[18], v[19], 2.0f);
  if (estimator.Estimate(qz::pnt2<double>{v[8], v[9]}, qz::pnt2<double>{v[10], v[11]},
                         {static_cast<float>(image_size.width), static_cast<float>(image_size.height)}, quad,
                         region)) {
    estimator.RescaleOutput(1000, 1000);
  }
  qz::geo::ProjectiveTransformD to_plane;
  to_plane[2][0] = v[0] * 1e-3;
  to_plane[2][1] = v[1] * 1e-3;
  qz::geo::ProjectiveTransformD result;
  MinSize output{};
  (void)qz::geo::ComputeRectifyingTransform(result, output, to_plane, image_size, quad, 3.0f, v[19]);
  return 0;
}

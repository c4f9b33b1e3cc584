#include <cmath>
#include <cstdint>

#include "recognizer/session/field_task.h"

namespace tolvex_internal {

namespace {

// trunc(value) saturated to 32 bits.
std::int32_t Truncated(double value) {
  if (!(value > -2147483649.0)) return INT32_MIN;
  if (!(value < 2147483648.0)) return INT32_MAX;
  return static_cast<std::int32_t>(value);
}

// from + trunc((from - towards_away) * factor), per coordinate: the corner
// moved outwards along the edge that runs from towards_away to it.
MinPoint2i Extended(const MinPoint2i& from, const MinPoint2i& away, double factor) {
  return {Truncated(from.x + std::trunc((static_cast<double>(from.x) - away.x) * factor)),
          Truncated(from.y + std::trunc((static_cast<double>(from.y) - away.y) * factor))};
}

// Whether the point, mapped, truncates to a pixel outside [0, width] x
// [0, height]; a point that maps to no number is outside.
bool MapsOutside(const MinPoint2i& point, int width, int height, const qz::geo::PlaneTransformF& transform) {
  const qz::pnt2<float> mapped =
      transform.MapPoint({static_cast<float>(point.x), static_cast<float>(point.y)});
  const double x = mapped.x;
  const double y = mapped.y;
  return !(x > -1.0 && y > -1.0 && x < width + 1.0 && y < height + 1.0);
}

double Length(const MinPoint2i& a, const MinPoint2i& b) {
  return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
}

// The bisection shared by both edges: moved(mid) sets the edge's corners of
// enlarged and tells whether the edge then leaves the image.
template <typename Move>
double Bisect(double& factor, double edge_length, Move&& moved) {
  const double tolerance = 0.5 / edge_length;
  if (!(factor > tolerance) || !std::isfinite(factor)) return factor;
  double lo = 0.0;
  double hi = factor;
  do {
    const double mid = (lo + hi) / 2;
    factor = mid;
    if (moved(mid)) {
      hi = mid;
    } else {
      lo = mid;
    }
  } while (hi - lo > tolerance);
  return factor;
}

}  // namespace

double FitTopExtension(const MinQuad& base, MinQuad& enlarged, double& factor, int width, int height,
                       const qz::geo::PlaneTransformF& transform) {
  return Bisect(factor, Length(base.a, base.d), [&](double mid) {
    enlarged.a = Extended(base.a, base.d, mid);
    enlarged.b = Extended(base.b, base.c, mid);
    return MapsOutside(enlarged.a, width, height, transform) || MapsOutside(enlarged.b, width, height, transform);
  });
}

double FitBottomExtension(const MinQuad& base, MinQuad& enlarged, double& factor, int width, int height,
                          const qz::geo::PlaneTransformF& transform) {
  return Bisect(factor, Length(base.b, base.c), [&](double mid) {
    enlarged.c = Extended(base.c, base.b, mid);
    enlarged.d = Extended(base.d, base.a, mid);
    return MapsOutside(enlarged.c, width, height, transform) || MapsOutside(enlarged.d, width, height, transform);
  });
}

}  // namespace tolvex_internal

// Built with -ffp-contract=off: the measures follow the written order of every
// single-precision operation.
#include "common/quad_geometry.h"

#include <algorithm>
#include <cmath>

#include "common/geometry/quad_corner.h"
#include "common/projective_transform.h"

namespace qz::geo {

namespace {

constexpr float kTiny = 1e-9f;

float Cross(const MinPoint2f& p, const MinPoint2f& q) { return p.x * q.y - p.y * q.x; }
MinPoint2f Minus(const MinPoint2f& p, const MinPoint2f& q) { return {p.x - q.x, p.y - q.y}; }

// Edges count as inside.
bool IsInside(const MinPoint2f& p, const MinQuad2f& quad) {
  for (int k = 0; k < 4; ++k) {
    const MinPoint2f& from = QuadCorner(quad, k);
    if (!(Cross(Minus(p, from), Minus(QuadCorner(quad, k + 1), from)) < kTiny)) return false;
  }
  return true;
}

// Twice the area of a convex polygon listed in angular order.
float DoubledArea(const MinPoint2f* points, std::size_t count) {
  if (count < 2) return 0.0f;
  float sum = 0.0f;
  for (std::size_t i = 1; i < count; ++i) {
    sum += Cross(Minus(points[(i + 1) % count], points[i]), Minus(points[0], points[i]));
  }
  return std::abs(sum);
}

float DoubledArea(const MinQuad2f& quad) {
  const MinPoint2f corners[4] = {quad.a, quad.b, quad.c, quad.d};
  return DoubledArea(corners, 4);
}

// Angular order around the leftmost (then topmost) point; points nearly on
// one ray from the pivot go nearer first. The comparator is not a strict weak
// order under rounding, so a guarded insertion sort is used: it stays within
// the array whatever the comparator answers.
void SortAngularly(std::vector<MinPoint2f>& points) {
  MinPoint2f pivot{1e9f, 1e9f};
  for (const MinPoint2f& p : points) {
    if (p.x < pivot.x || (p.x == pivot.x && p.y < pivot.y)) pivot = p;
  }
  auto precedes = [&pivot](const MinPoint2f& p, const MinPoint2f& q) {
    const MinPoint2f pp = Minus(p, pivot), qq = Minus(q, pivot);
    const float cross = Cross(pp, qq);
    if (std::abs(cross) < kTiny) return qq.x * qq.x + qq.y * qq.y > pp.x * pp.x + pp.y * pp.y;
    return cross > 0;
  };
  for (std::size_t i = 1; i < points.size(); ++i) {
    const MinPoint2f value = points[i];
    std::size_t j = i;
    while (j > 0 && precedes(value, points[j - 1])) {
      points[j] = points[j - 1];
      --j;
    }
    points[j] = value;
  }
}

// Twice the area of the intersection, and how many vertices it had.
float IntersectionDoubledArea(const MinQuad2f& a, const MinQuad2f& b, std::size_t& count) {
  std::vector<MinPoint2f> points;
  points.reserve(24);
  CollectQuadsIntersectionPoints(points, a, b);
  count = points.size();
  SortAngularly(points);
  return DoubledArea(points.data(), points.size());
}

}  // namespace

void CollectQuadsIntersectionPoints(std::vector<MinPoint2f>& points, const MinQuad2f& a, const MinQuad2f& b) {
  for (int k = 0; k < 4; ++k) {
    const MinPoint2f& p = QuadCorner(a, k);
    const MinPoint2f d = Minus(QuadCorner(a, k + 1), p);
    for (int m = 0; m < 4; ++m) {
      const MinPoint2f& q = QuadCorner(b, m);
      const MinPoint2f e = Minus(QuadCorner(b, m + 1), q);
      const float den = e.y * d.x - e.x * d.y;
      if (std::abs(den) < kTiny) continue;
      const float s = (e.x * (p.y - q.y) - e.y * (p.x - q.x)) / den;
      if (std::abs(s) < kTiny) continue;
      const float t = ((p.y - q.y) * d.x - (p.x - q.x) * d.y) / den;
      if (std::abs(t) < kTiny) continue;
      // Crossings at the very ends of an edge are left to the corner tests.
      if (s > -kTiny && s < 1 && t > -kTiny && t < 1) points.push_back({p.x + s * d.x, p.y + s * d.y});
    }
  }
  for (int k = 0; k < 4; ++k) {
    if (IsInside(QuadCorner(a, k), b)) points.push_back(QuadCorner(a, k));
  }
  for (int k = 0; k < 4; ++k) {
    if (IsInside(QuadCorner(b, k), a)) points.push_back(QuadCorner(b, k));
  }
}

float ComputeQuadsIoU(const MinQuad2f& a, const MinQuad2f& b) {
  std::size_t count = 0;
  const float intersection = IntersectionDoubledArea(a, b, count);
  const float union_area = DoubledArea(a) + DoubledArea(b) - intersection;
  if (count < 2 || std::abs(union_area) < kTiny) return 0.0f;
  return intersection / union_area;
}

float ComputeQuadsOverlapRatio(const MinQuad2f& a, const MinQuad2f& b) {
  MinQuad2f oriented = b;
  const float a_turn = Cross(Minus(a.b, a.a), Minus(a.d, a.a));
  const float b_turn = Cross(Minus(b.b, b.a), Minus(b.d, b.a));
  if (a_turn * b_turn < 0) std::swap(oriented.b, oriented.d);
  std::size_t count = 0;
  const float intersection = IntersectionDoubledArea(a, oriented, count);
  const float smaller = std::min(DoubledArea(a), DoubledArea(oriented));
  if (smaller < kTiny) return 0.0f;
  return intersection / smaller;
}

float ComputeQuadCoverage(const MinQuad2f& a, const MinQuad2f& b) {
  std::size_t count = 0;
  const float intersection = IntersectionDoubledArea(a, b, count);
  const float area = DoubledArea(a);
  if (count < 2 || area < kTiny) return 0.0f;
  return intersection / area;
}

float MaxCornerDistance(const MinQuad2f& quad, const MinQuad2f& reference, const PlaneTransformF& transform) {
  const MinQuad2f mapped = TransformQuadrangle(transform, quad);
  float largest = 0.0f;
  for (int k = 0; k < 4; ++k) {
    const MinPoint2f delta = Minus(QuadCorner(mapped, k), QuadCorner(reference, k));
    const float distance = std::sqrt(delta.x * delta.x + delta.y * delta.y);
    if (k == 0 || distance > largest) largest = distance;
  }
  return largest;
}

bool CheckQuadCorrespondence(const MinQuad2f& reference, const MinQuad2f& candidate, const MinSize& size, int mode,
                             float tolerance) {
  const float w = static_cast<float>(size.width);
  const float h = static_cast<float>(size.height);
  float deviation = 0.0f;
  if (IsNondegenerateQuad(reference)) {
    ProjectiveTransformF to_rectangle(reference, qz::size2<float>{w, h}, MinPoint2f{0.0f, 0.0f});
    to_rectangle.Invert();
    const MinQuad2f rectangle{{0.0f, 0.0f}, {w, 0.0f}, {w, h}, {0.0f, h}};
    const MinQuad2f& q = candidate;
    deviation = MaxCornerDistance(q, rectangle, to_rectangle);
    if (mode == 1 || mode == 2) {
      deviation = std::min(deviation, MaxCornerDistance(MinQuad2f{q.c, q.d, q.a, q.b}, rectangle, to_rectangle));
    }
    if (mode == 2) {
      deviation = std::min(deviation, MaxCornerDistance(MinQuad2f{q.b, q.c, q.d, q.a}, rectangle, to_rectangle));
      deviation = std::min(deviation, MaxCornerDistance(MinQuad2f{q.d, q.a, q.b, q.c}, rectangle, to_rectangle));
    }
  }
  // The perimeter is summed in integers (in 64 bits, so that no size wraps).
  const float perimeter = static_cast<float>(2 * (std::int64_t{size.width} + size.height));
  return perimeter * tolerance > deviation;
}

}  // namespace qz::geo

#pragma once
// Overlap measures of float quadrangles and the correspondence test of a
// quadrangle against a reference rectangle. Corners run a = top-left,
// b = top-right, c = bottom-right, d = bottom-left in image coordinates: a
// quadrangle listed the other way round contains no point under the inside
// test, so its IoU and coverage are 0 (only the overlap ratio reorients).
// All arithmetic is single precision; degenerate input gives 0, never an error.

#include <cstdint>
#include <vector>

#include "common/plane_transform.h"
#include "piximg/pix_img.h"

namespace qz::geo {

// Appends the vertices of the intersection of a and b, unordered and with
// duplicates: edge crossings, then a's corners inside b, then b's inside a.
void CollectQuadsIntersectionPoints(std::vector<MinPoint2f>& points, const MinQuad2f& a, const MinQuad2f& b);

// Intersection over union.
float ComputeQuadsIoU(const MinQuad2f& a, const MinQuad2f& b);
// Intersection over the smaller area, after b has been given a's corner
// orientation.
float ComputeQuadsOverlapRatio(const MinQuad2f& a, const MinQuad2f& b);
// Intersection over the area of a.
float ComputeQuadCoverage(const MinQuad2f& a, const MinQuad2f& b);

// The largest distance between a corner of quad mapped through transform and
// the corner of reference with the same index.
float MaxCornerDistance(const MinQuad2f& quad, const MinQuad2f& reference, const PlaneTransformF& transform);

// Whether candidate's corners, seen in the frame where reference is the
// rectangle (0, 0)-(width, height), all lie within tolerance * perimeter of
// the rectangle's corners. Mode 1 also accepts the candidate turned by two
// corners, mode 2 by one, two or three; any other mode only its own order.
// A degenerate reference accepts everything (for positive tolerance and size).
bool CheckQuadCorrespondence(const MinQuad2f& reference, const MinQuad2f& candidate, const MinSize& size, int mode,
                             float tolerance);

}  // namespace qz::geo

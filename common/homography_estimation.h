#pragma once
// Homography from point correspondences: both point sets are normalised, the
// 2N x 9 linear system is solved by singular value decomposition, and the
// solution is carried back to the coordinates of the input points.

#include <vector>

#include "common/projective_transform.h"
#include "piximg/pix_img.h"

namespace qz::geo {

// The copy of `points` moved and scaled to centroid (1, 1) and mean distance
// sqrt(2) from it, and in t the transform that does so ([[s, 0, 1 - cx s],
// [0, s, 1 - cy s], [0, 0, 1]]). An empty list leaves t untouched. All points
// equal give an infinite scale and NaN coordinates.
std::vector<qz::pnt2<float>> NormalizePointSet(const std::vector<qz::pnt2<float>>& points, ProjectiveTransformF& t);

// Least-squares homography taking from[i] to to[i], normalised to m22 = 1:
// the identity for lists of different lengths or of fewer than four points.
// Throws std::runtime_error "Division by zero" when the solution cannot be
// normalised and std::invalid_argument "Too big column index" for a
// decomposition without columns. Point sets of any spread are accepted (the
// target normalisation is undone analytically). With exactly four pairs the
// result is not the exact homography; use the ProjectiveTransformF point-list
// constructor for that.
ProjectiveTransformF EstimateHomographyLeastSquares(const std::vector<qz::pnt2<float>>& from,
                                                    const std::vector<qz::pnt2<float>>& to);

}  // namespace qz::geo

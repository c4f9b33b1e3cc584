#pragma once
// Reducing the rectification alternatives of the vanishing-point template
// finder to one per group of similar plane orientations, so that it tries only
// clearly different rectifications.

#include <cstdint>
#include <vector>

#include "common/rectification.h"

namespace qz::geo {

// One greedy pass: each input joins the existing cluster whose mean normal
// has the largest cosine with its normal above cos_threshold (the earlier
// cluster on ties), or founds a new one. The first max_clusters clusters are
// kept, and output is replaced by copies of their founders in creation order.
// Input and output may be the same list.
void ClusterRectificationsByNormal(const std::vector<RectificationTransform>& input,
                                   std::vector<RectificationTransform>& output, std::uint64_t max_clusters,
                                   float cos_threshold);

}  // namespace qz::geo

#pragma once
// The index's distance functions, chosen by (scalar type, metric).

#include <cstdint>

#include "piximg/pix_img.h"

namespace indexing::internal {

// (first descriptor, second descriptor, length in elements; bits for
// TYP_UINT1). A length of 0 gives 0.
using DistanceFunction = float (*)(const std::uint8_t*, const std::uint8_t*, std::int32_t);

// Null for a pair without a distance.
DistanceFunction SelectDistance(PixTyp scalar_type, int metric);

// Bits per element of the index's scalar types (1, 8, 32, 64), 0 otherwise.
int ScalarBits(PixTyp scalar_type);

}  // namespace indexing::internal

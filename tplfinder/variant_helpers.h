#pragma once
// The score of one variant of a finder result and the ordering of a result's
// variants by it, shared by every finder that ranks variants.

#include "tplfinder/tplfinder_result.h"

namespace qz::tplfinder {

// The largest Score() of the variant's templates, and -1 when none is larger
// (an empty variant among them). A score that is not a number never counts.
double BestVariantScore(const TplFinderResultVariant& variant);

// Orders the result's variants by descending BestVariantScore, stably:
// variants of equal score keep their order, and the variants scoring -1 (the
// empty ones) come last. The variants are moved, never copied or changed, and
// the frame features are left alone.
void SortVariantsByScore(TplFinderResult& result);

}  // namespace qz::tplfinder

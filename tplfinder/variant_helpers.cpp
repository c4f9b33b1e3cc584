#include "tplfinder/variant_helpers.h"

#include <algorithm>

namespace qz::tplfinder {

double BestVariantScore(const TplFinderResultVariant& variant) {
  double best = -1.0;
  for (const Template& found : variant) {
    const double score = found.Score();
    if (score > best) best = score;  // false for NaN
  }
  return best;
}

void SortVariantsByScore(TplFinderResult& result) {
  std::stable_sort(result.variants.begin(), result.variants.end(),
                   [](const TplFinderResultVariant& a, const TplFinderResultVariant& b) {
                     return BestVariantScore(a) > BestVariantScore(b);
                   });
}

}  // namespace qz::tplfinder

#pragma once
// The arithmetic that string integrators, stoppers, rejectors and the
// integrators built on them share, so that the odd inputs recognizers and
// callers produce (NaN or infinite confidences, weights of 0 or below, empty
// trails) are treated alike everywhere. An empty trail's last cumulative
// confidence is ConfidenceInfo::GetCumulativeConfidence's 0.0.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/ocr_records.h"

namespace qz::ocr::integration {

// A confidence as orders read it: NaN below every number, so that sorts and
// maxima see a strict weak order whatever the values hold.
inline float Rank(float confidence) { return std::isnan(confidence) ? -INFINITY : confidence; }
// The one order of the module: a before b when a is more confident.
inline bool MoreConfident(float a, float b) { return Rank(a) > Rank(b); }

// A frame weight as integration uses it: negative and non-finite weights
// count as 0.
inline float UsableWeight(float weight) { return std::isfinite(weight) && weight > 0.0f ? weight : 0.0f; }
// A number read from outside as stored in a result: non-finite becomes 0.
inline float Finite(float value) { return std::isfinite(value) ? value : 0.0f; }

// (a wa + b wb) / (wa + wb); when the weights sum to 0 or less the two sides
// weigh as `na` and `nb` instead (frames counted alike), and with those also
// 0 the plain mean.
float WeightedMean(float a, float wa, float b, float wb, float na, float nb);

// Non-finite confidences and scores of every variant, and cell confidences,
// become 0.
void MakeFinite(OcrString& string);
// Non-finite confidences of every entry become 0.
void MakeFinite(ConfidenceInfo& trail);

// Stable, by ascending code.
void SortVariantsByCode(std::vector<OcrVariant>& variants);
// Stable, most confident first (NaN last).
void SortVariantsByConfidence(std::vector<OcrVariant>& variants);
// Divides the confidences by their float sum when that sum is above 0.
void NormaliseConfidences(std::vector<OcrVariant>& variants);

// The highest minus the second highest confidence of every cell that has at
// least two variants, averaged over those cells; 0 when there is none.
float MeanTopMargin(const OcrString& string);

// Running products of the self confidences: entry 0 keeps its own, entry k
// the product of entry k-1's cumulative and its self confidence.
void RecomputeCumulative(std::vector<ConfidenceEntry>& entries);
// Equal lengths and equal class and type names at every position.
bool SameTrailNames(const std::vector<ConfidenceEntry>& a, const std::vector<ConfidenceEntry>& b);

}  // namespace qz::ocr::integration

#pragma once
// Names that many stages of the engine share. The forensic zone names and
// the zone option live with the forensic check switch (ocr/forensic_check.h),
// the segment kinds with the feature matcher's constants; they are gathered
// here with the rest.

#include <string>

#include "common/feature_matcher_constants.h"
#include "ocr/forensic_check.h"

namespace tolvex_internal {

// Separates the items of a list held in one text value; readers split at
// every occurrence.
inline constexpr char kValueListSeparator[] = "; ";

// Barcode symbology masks: every allowed symbology, the one-dimensional ones,
// the two-dimensional ones.
inline constexpr char kAllSymbologiesMask[] = "ALL";
inline constexpr char kAll1DSymbologiesMask[] = "ALL_1D";
inline constexpr char kAll2DSymbologiesMask[] = "ALL_2D";

}  // namespace tolvex_internal

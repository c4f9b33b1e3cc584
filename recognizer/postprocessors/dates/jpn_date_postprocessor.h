#pragma once
// Japanese dates: an era name of two characters, then the year, the month and
// the day in digits, each number followed by its character for year, month
// and day (the day character may be missing). "jpn_date" normalises such
// dates in every field: it chooses the layout (date pattern) that the
// recognised characters follow best, fixes the non-digit characters and
// raises the share of digit readings at every digit position.
//
// Settings, in reading order:
//   "sum_digits_confidence"   number, required ("node not a double"): the
//                             least summed confidence of the digit readings
//                             of every digit position
//   "remove_nonsense_fields"  boolean, default true (present but not a
//                             boolean, null included: "node not a boolean"):
//                             a field that is no date is removed (true) or
//                             kept with a confidence entry of 0 (false)

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/ocr_records.h"
#include "recognizer/postprocessors/declare_postprocessor.h"

namespace tolvex_internal {

struct JpnDateSettings {
  bool remove_nonsense_fields = true;
  double sum_digits_confidence = 0.0;
};

TOLVEX_DECLARE_CONFIGURED_POSTPROCESSOR(JpnDatePostprocessor, "jpn_date", JpnDateSettings)

// The date patterns by length: one letter per character position, "d" for a
// digit and "h" for anything else (the era, the year, month and day
// characters). Built on first use, read-only afterwards.
const std::map<std::uint64_t, std::vector<std::string>>& JpnDatePatterns();

// Cells [first, second) of a run of digit positions.
using DigitRun = std::pair<std::int32_t, std::int32_t>;

// The likelihood that the string follows the pattern: over the pattern's
// positions, the product of the confidence of the cell's first digit reading
// (at a "d") or first non-digit reading (elsewhere), 1e-6 where the cell has
// none. 1 for the empty pattern; cells beyond the pattern are not looked at;
// a string shorter than the pattern is std::out_of_range. Digits are ASCII
// "0" to "9".
double ComputePatternProbability(const qz::ocr::OcrString& string, const std::string& pattern);

// The index of the most likely pattern; a later candidate replaces an
// earlier one only when it is more likely by more than 1e-9, so near-ties
// keep the earlier. Appends the chosen pattern's digit runs to `runs`. An
// empty candidate list chooses nothing: -1, nothing appended.
std::int32_t SelectDatePattern(const qz::ocr::OcrString& string, const std::vector<std::string>& patterns,
                               std::vector<DigitRun>& runs);

// Raises the summed confidence of the cell's digit readings to `share`:
// digit readings are scaled by share / sum and the others by (1 - share) /
// (1 - sum), so the order of the readings stays. Nothing changes when the
// digits already reach the share. A share above 1 counts as 1, so that no
// confidence can turn negative or infinite. False when the position cannot
// reach the share: it has no digit reading (or no reading at all, for a
// positive share), or the share is not a number.
bool RaiseDigitShare(qz::ocr::OcrCell& cell, double share);

}  // namespace tolvex_internal

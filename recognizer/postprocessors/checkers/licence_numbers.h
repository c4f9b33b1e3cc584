#pragma once
// Driving-licence number rules shared by the checkers and the country
// formatters of the same documents.

#include <cstdint>

#include "common/ocr_records.h"

namespace tolvex_internal {

// The German licence number's check character, as the word generator's
// acceptance test of a candidate for the first nine characters: the codes
// weighted 9 down to 1 (a digit its value, any other code minus 55, so "A" is
// 10), the sum's remainder modulo 11 (sign of the sum) must be the digit of
// the check cell's best variant, or "X" for 10. A length other than 9 fails.
// A check cell without variants raises OcrCell::GetBestByConfidence's error.
bool DeuDrivelicCheckCharMatches(const std::int32_t* codes, int length, const qz::ocr::OcrCell& check_cell);

// A British licence number read as 18 cells lacks the space before its
// two-digit issue number: inserts one as cell 16 (one variant, the space at
// confidence 1.0 and score 0, zero quadrangle, cell confidence 1.0). Any
// other cell count is left alone. Answers whether the string changed.
bool InsertGbrIssueNumberSpace(qz::ocr::OcrString& number);

}  // namespace tolvex_internal

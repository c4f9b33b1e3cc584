#pragma once
// Driving-licence number rules shared by the checkers and the country
// formatters of the same documents.

#include <string_view>

#include "common/ocr_records.h"

namespace tolvex_internal {

// The German licence number's check character: the bytes before the last two
// weighted 9, 8, ... (a digit its value, any other byte its signed code minus
// 55, so "A" is 10), the sum's remainder modulo 11 (sign of the sum) is the
// tenth byte's digit, or "X" for 10. A number shorter than ten bytes fails.
bool DeuDrivelicCheckCharMatches(std::string_view number);

// A British licence number read as 18 cells lacks the space before its
// two-digit issue number: inserts one as cell 16 (one variant, the space at
// confidence 1.0 and score 0, zero quadrangle, cell confidence 1.0). Any
// other cell count is left alone. Answers whether the string changed.
bool InsertGbrIssueNumberSpace(qz::ocr::OcrString& number);

}  // namespace tolvex_internal

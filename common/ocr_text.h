#pragma once
// UTF-8 text of an OCR string.

#include <string>

#include "common/ocr_records.h"

namespace qz::common {

// In every cell the variant of highest confidence, the earliest among equals.
// A cell without variants throws std::out_of_range; chosen units that leave a
// surrogate unpaired throw utf8::invalid_utf16. The string is not changed.
std::string OcrStringToUtf8(const qz::ocr::OcrString& string);

}  // namespace qz::common

#pragma once
// The best text of a recognised value for the stage's own decisions ("is it
// undefined?"): a value whose cells cannot be read (a cell without variants)
// reads as "", so that one malformed field never fails a frame.

#include <exception>
#include <string>

#include "common/ocr_records.h"

namespace tolvex_internal::internal {

inline std::string BestTextOrEmpty(const qz::ocr::OcrString& value) {
  try {
    return qz::ocr::OcrString::GetBestString(value);
  } catch (const std::exception&) {
    return std::string();
  }
}

}  // namespace tolvex_internal::internal

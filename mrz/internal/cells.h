#pragma once
// Cell tests and cells shared by the MRZ field postprocessors.

#include <cstdint>

#include "common/ocr_records.h"
#include "mrz/mrz_lines.h"

namespace qz::ocr::internal {

inline constexpr std::uint16_t kFillerCode = static_cast<std::uint16_t>(kMrzFiller);
inline constexpr std::uint16_t kSpaceCode = 0x20;

// The first variant's code is the filler; a blank cell is none.
inline bool LeadsWithFiller(const OcrCell& cell) {
  return !cell.variants.empty() && cell.variants.front().value == kFillerCode;
}

// A cell of one variant {U+0020, 1.0, 0}, no second list, a zero quadrangle,
// confidence 1.0.
inline OcrCell MakeSpaceCell() {
  OcrCell cell;
  cell.variants.push_back(OcrVariant{kSpaceCode, 1.0f, 0.0f});
  cell.confidence = 1.0f;
  return cell;
}

// The best code of every cell; a cell without variants is std::out_of_range.
inline std::vector<std::uint16_t> BestCodes(const OcrString& string) { return OcrString::GetBestUtf16(string); }

}  // namespace qz::ocr::internal

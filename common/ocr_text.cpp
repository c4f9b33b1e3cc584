#include "common/ocr_text.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "common/utf_conversions.h"

namespace qz::ocr {

OcrString::OcrString(const std::string& utf8) {
  std::vector<std::uint16_t> units;
  try {
    units = qz::common::Utf8ToUtf16(utf8);
  } catch (const std::exception&) {
    throw std::invalid_argument("OcrString::Constructor: Invalid UTF-8");
  }
  cells.reserve(units.size());
  for (const std::uint16_t unit : units) {
    OcrCell cell;
    cell.variants.push_back(OcrVariant{unit, 1.0f, 0.0f});
    cell.confidence = 1.0f;
    cells.push_back(std::move(cell));
  }
}

}  // namespace qz::ocr

namespace qz::common {

std::string OcrStringToUtf8(const qz::ocr::OcrString& string) {
  std::vector<std::uint16_t> units;
  units.reserve(string.cells.size());
  for (const qz::ocr::OcrCell& cell : string.cells) {
    // The first variant of a stable sort by descending confidence: the
    // earliest of the best, found without copying the cell.
    if (cell.variants.empty()) throw std::out_of_range("OcrStringToUtf8: cell without variants");
    auto best = cell.variants.begin();
    for (auto it = best + 1; it != cell.variants.end(); ++it) {
      if (it->confidence > best->confidence) best = it;
    }
    units.push_back(best->value);
  }
  return Utf16ToUtf8(units);
}

}  // namespace qz::common

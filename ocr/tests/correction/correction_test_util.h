#pragma once
// Helpers of the text-correction tests: cells written as text, the fixture
// files of tests/data/correction (made by its make_fixtures.py) and bundle
// paths over that folder.

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "arch/component_storage.h"
#include "arch/file_loader.h"
#include "arch/file_path.h"
#include "common/ocr_records.h"
#include "common/string_utils.h"
#include "common/utf_conversions.h"

namespace qz::ocr::testing {

inline const std::string kCorrectionData = std::string(QZ_MODULE_DIR) + "/tests/data/correction/";

// "a:0.6,b:0.4|c:1" -> cells of those variants ("-" is no cell).
inline OcrString CellsOf(const std::string& text) {
  OcrString string;
  if (text == "-" || text.empty()) return string;
  std::vector<std::string> cells;
  utils::SplitString(cells, text, '|');
  for (const std::string& cell_text : cells) {
    OcrCell cell;
    std::vector<std::string> variants;
    if (!cell_text.empty()) utils::SplitString(variants, cell_text, ',');
    for (const std::string& variant : variants) {
      const std::size_t colon = variant.rfind(':');
      const std::vector<std::uint16_t> code = common::Utf8ToUtf16(variant.substr(0, colon));
      cell.variants.push_back({code.at(0), std::stof(variant.substr(colon + 1)), 0.0f});
    }
    cell.confidence = 1.0f;
    string.cells.push_back(cell);
  }
  return string;
}

// The fixture's lines without the header lines ("# ..."), split at tabs.
inline std::vector<std::vector<std::string>> Rows(const std::string& name) {
  std::ifstream in(kCorrectionData + name);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.rfind("# ", 0) == 0) continue;
    std::vector<std::string> parts;
    utils::SplitString(parts, line, '\t');
    rows.push_back(parts);
  }
  return rows;
}

// A path of the folder's bundle with its own component storage.
struct CorrectionBundle {
  CorrectionBundle()
      : storage(std::make_shared<arch::ComponentStorage>()),
        root(new arch::RootedFileLoader(kCorrectionData), "", storage, false, false) {}
  std::shared_ptr<arch::ComponentStorage> storage;
  arch::FilePath root;
};

}  // namespace qz::ocr::testing

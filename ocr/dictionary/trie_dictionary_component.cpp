#include "ocr/trie_dictionary_component.h"

#include <stdexcept>
#include <string>

#include "piximg/result_codes.h"

namespace qz::ocr {

MinOcrCells::MinOcrCells(const OcrString& string) {
  std::size_t total = 0;
  for (const OcrCell& cell : string.cells) {
    if (cell.variants.empty()) throw std::runtime_error("OcrCell: cannot allocate MinOcrCell");
    total += cell.variants.size();
  }
  alternatives_.reserve(total);
  for (const OcrCell& cell : string.cells) {
    for (const OcrVariant& variant : cell.variants) {
      alternatives_.push_back({static_cast<std::int32_t>(variant.value), variant.confidence});
    }
  }
  cells_.reserve(string.cells.size());
  MinOcrAlternative* next = alternatives_.data();
  for (const OcrCell& cell : string.cells) {
    cells_.push_back({next, static_cast<std::int32_t>(cell.variants.size())});
    next += cell.variants.size();
  }
}

}  // namespace qz::ocr

template <>
std::shared_ptr<dedirevev::TrieDictionary> qz::arch::CreateComponent<dedirevev::TrieDictionary>(
    const qz::arch::FilePath& file) {
  const std::string dict_data = file.GetTextFileContent();
  auto dict = std::make_shared<dedirevev::TrieDictionary>();
  const int code = dict->LoadFromString(dict_data);
  if (code < 0) {
    throw std::runtime_error(piximg::FormatFailedCall("dict->LoadFromString(dict_data)", __PRETTY_FUNCTION__,
                                                      __LINE__, CoreResultToString(code)) +
                             ". Extra info: Failed to init dictionary from path: " + file.GetPath());
  }
  return dict;
}

#pragma once
// Trie dictionaries (nn/trie) as shared components: a bundle's component
// storage loads a dictionary file once per path and hands the same read-only
// dictionary to every component naming that path:
//
//   (base_path / "words.dict").GetComponent<dedirevev::TrieDictionary>()
//
// Also the MinOcrCell records the dictionary searches take, built from the
// cells of a recognised string.

#include <memory>
#include <vector>

#include "arch/component_storage.h"
#include "arch/file_path.h"
#include "common/ocr_records.h"
#include "nn/trie/trie_dictionary.h"

namespace qz::ocr {

// One MinOcrCell per cell of the string, its alternatives the cell's variants
// in their present order ({code = value, confidence}); the records point into
// storage owned by this object. A cell without variants throws
// std::runtime_error "OcrCell: cannot allocate MinOcrCell", as the search
// refuses cells of no alternatives.
class MinOcrCells {
 public:
  explicit MinOcrCells(const OcrString& string);
  MinOcrCells(const MinOcrCells&) = delete;
  MinOcrCells& operator=(const MinOcrCells&) = delete;

  const std::vector<MinOcrCell>& Get() const { return cells_; }

 private:
  std::vector<MinOcrAlternative> alternatives_;
  std::vector<MinOcrCell> cells_;
};

}  // namespace qz::ocr

// Reads the file as text and loads it with LoadFromString. A refused text
// throws std::runtime_error "Call of [dict->LoadFromString(dict_data)] from
// [<function>:<line>] failed with error <code name>. Extra info: Failed to
// init dictionary from path: <path>".
template <>
std::shared_ptr<dedirevev::TrieDictionary> qz::arch::CreateComponent<dedirevev::TrieDictionary>(
    const qz::arch::FilePath& file);

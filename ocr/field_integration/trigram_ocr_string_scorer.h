#pragma once
// A character-trigram language model that rates how plausible a recognised
// string is. Loaded once from a trigram dictionary file (through the one
// loader, ocr/trigram/trigram_dictionary.h, which refuses malformed files) and
// then only read, so one instance serves any number of threads; the component
// cache shares one per path:
//
//   path.GetComponent<qz::ocr::TrigramOcrStringScorer>()
//
// The table is dense: 8 N^3 bytes for an alphabet of N characters.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "arch/component_storage.h"
#include "arch/file_path.h"
#include "common/ocr_records.h"

namespace qz::ocr {

class TrigramOcrStringScorer {
 public:
  explicit TrigramOcrStringScorer(const arch::FilePath& path);
  static std::unique_ptr<TrigramOcrStringScorer> CreateFromFile(const arch::FilePath& path);

  // Over every run of three cells, the table value of their first variants'
  // codes (times the product of the three confidences when weighted), summed
  // in float; runs holding a code outside the alphabet are skipped. sum and
  // count are -1.0 and 0 for fewer than three cells, and stay so when a cell
  // without variants throws std::out_of_range.
  void ScoreString(float& sum, int& count, const OcrString& string, bool weighted) const;

  // The alphabet in file order (ascending codes).
  const std::vector<std::uint16_t>& GetAlphabet() const { return alphabet_; }
  // The value of the trigram at alphabet positions (a, b, c); 0 where the file
  // gives none.
  double GetValue(std::size_t a, std::size_t b, std::size_t c) const {
    const std::size_t n = alphabet_.size();
    return table_[(a * n + b) * n + c];
  }

 private:
  std::vector<std::uint16_t> alphabet_;
  std::vector<double> table_;  // [a][b][c], row-major
  // The alphabet position of every UTF-16 code, -1 for codes outside it.
  std::vector<std::int16_t> positions_;
};

}  // namespace qz::ocr

template <>
std::shared_ptr<qz::ocr::TrigramOcrStringScorer> qz::arch::CreateComponent<qz::ocr::TrigramOcrStringScorer>(
    const qz::arch::FilePath& file);

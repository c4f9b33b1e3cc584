#include "ocr/field_integration/trigram_ocr_string_scorer.h"

#include "ocr/trigram/trigram_dictionary.h"

namespace qz::ocr {

TrigramOcrStringScorer::TrigramOcrStringScorer(const arch::FilePath& path) : positions_(65536, -1) {
  TrigramDictionaryModel model = LoadTrigramDictionary(path);
  alphabet_ = std::move(model.alphabet);
  const std::size_t n = alphabet_.size();
  table_.assign(n * n * n, 0.0);
  // Codes are distinct, so the first occurrence is the only one.
  for (std::size_t i = 0; i < n; ++i) positions_[alphabet_[i]] = static_cast<std::int16_t>(i);
  for (std::size_t i = 0; i < model.keys.size(); ++i) {
    // A later key for the same trigram wins; a key of N^3 or more wraps in
    // its highest digit.
    const std::uint64_t key = static_cast<std::uint64_t>(model.keys[i]);
    const std::size_t a = key % n;
    const std::size_t b = (key / n) % n;
    const std::size_t c = (key / n / n) % n;
    table_[(a * n + b) * n + c] = model.values[i];
  }
}

std::unique_ptr<TrigramOcrStringScorer> TrigramOcrStringScorer::CreateFromFile(const arch::FilePath& path) {
  return std::make_unique<TrigramOcrStringScorer>(path);
}

void TrigramOcrStringScorer::ScoreString(float& sum, int& count, const OcrString& string, bool weighted) const {
  sum = -1.0f;
  count = 0;
  const std::vector<OcrCell>& cells = string.cells;
  if (cells.size() < 3) return;
  float total = 0.0f;
  int triples = 0;
  for (std::size_t i = 0; i + 2 < cells.size(); ++i) {
    const OcrVariant& first = cells[i].variants.at(0);
    const OcrVariant& second = cells[i + 1].variants.at(0);
    const OcrVariant& third = cells[i + 2].variants.at(0);
    const std::int16_t a = positions_[first.value];
    const std::int16_t b = positions_[second.value];
    const std::int16_t c = positions_[third.value];
    if (a < 0 || b < 0 || c < 0) continue;
    float value = static_cast<float>(GetValue(static_cast<std::size_t>(a), static_cast<std::size_t>(b),
                                              static_cast<std::size_t>(c)));
    if (weighted) value *= first.confidence * second.confidence * third.confidence;
    total += value;
    ++triples;
  }
  sum = total;
  count = triples;
}

}  // namespace qz::ocr

template <>
std::shared_ptr<qz::ocr::TrigramOcrStringScorer> qz::arch::CreateComponent<qz::ocr::TrigramOcrStringScorer>(
    const qz::arch::FilePath& file) {
  return qz::ocr::TrigramOcrStringScorer::CreateFromFile(file);
}

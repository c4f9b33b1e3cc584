#pragma once
// "trigram": re-ranks the alternatives of uncertain fields of three or more
// cells with a character-trigram model (a trigram dictionary file, read by
// the one loader ocr/trigram/trigram_dictionary.h). Each cell becomes a
// distribution over the model's alphabet; every run of three cells (a
// clique) is scored with the table, coupled with the cliques beside it, and
// each cell's new distribution is read off the clique that starts at it (the
// last clique for the last two cells). The result is blended with the
// field's own alternatives: "postptocessing_weight" w for the model, 1 - w
// for the field. Fields whose lowest first-variant confidence (over cells of
// two or more variants) exceeds "max_input_confidence" (default 1.0) are left
// alone. The Cyrillic letters Е and Ё are folded while the model is applied.
//
// Settings: "dictionary_path" (string, resolved against the base path),
// "postptocessing_weight" (number), "max_input_confidence" (number).
//
// Working memory per field is a few N x N x N blocks, whatever its length:
// the cliques are walked with a sliding window.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ocr/postprocessor.h"

namespace qz::ocr {

class TrigramPostprocessor final : public Postprocessor {
 public:
  TrigramPostprocessor(const yajl::Node& settings, const arch::FilePath& path);

  std::string GetName() const override { return "trigram"; }
  void Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<Postprocessor> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

  // The model's output for the cells alone (steps before the blend): one
  // distribution over the alphabet per cell, normalised, Е/Ё unfolded. Fewer
  // than three cells give the cells unchanged.
  OcrString ApplyModel(const OcrString& value) const;

  const std::vector<std::uint16_t>& GetAlphabet() const { return alphabet_; }

 private:
  float postprocessing_weight_ = 0.0f;
  float max_input_confidence_ = 1.0f;
  std::vector<std::uint16_t> alphabet_;  // ascending codes
  std::vector<float> trigram_table_;     // [a][b][c], c fastest
};

}  // namespace qz::ocr

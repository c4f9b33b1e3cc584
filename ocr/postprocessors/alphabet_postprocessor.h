#pragma once
// "alphabet": confines the character alternatives of fields to configured
// alphabets, one for every cell ("const_alph") or one per cell position of a
// fixed-length field ("univ_alph"). Alternatives outside the alphabet fold
// into a configured look-alike ("matchs": {"0": ["O", "D"]}) or are dropped.
// The smallest in-alphabet mass over the cells is the step's self
// confidence; a field whose cumulative confidence falls below 1e-8 is
// rejected (accepted flag cleared) and, as configured, replaced by
// "nonsense_fields_replacer" or removed.
//
// Two per-cell procedures: the classic projection onto the alphabet (every
// alphabet character becomes one alternative, the cell kept only when its
// mass reaches "min_confidence"), and with "use_new_postprocessor" the
// filtering one (outside alternatives dropped, the rest renormalised or
// softmaxed by their scores; nonsense fields are then only rejected).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ocr/postprocessor.h"

namespace qz::ocr {

class AlphabetPostprocessor final : public Postprocessor {
 public:
  // Errors: the node accessors' texts, and std::invalid_argument or
  // std::runtime_error "Failed to configure AlphabetPostprocessor: ..." for
  // malformed alphabets and substitute tables.
  AlphabetPostprocessor(const yajl::Node& settings, const arch::FilePath& path);

  std::string GetName() const override { return "alphabet"; }
  void Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<Postprocessor> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

 private:
  // The cell's in-alphabet mass; the cell is rewritten onto the alphabet
  // unless the mass is below min_confidence_ (then 0).
  float ProjectCellOntoAlphabet(OcrCell& cell, const std::u32string& alphabet) const;
  // The cell's in-alphabet mass after folding substitutes; alternatives
  // outside the alphabet are removed.
  float FilterCellByAlphabet(OcrCell& cell, const std::u32string& alphabet) const;
  float ProcessCell(OcrCell& cell, const std::u32string& alphabet) const;

  std::string type_app_;
  std::int64_t str_size_ = 1;
  std::vector<std::u32string> masks_;
  std::map<char32_t, std::vector<char32_t>> matches_;
  float min_confidence_ = 0.0f;
  bool has_replacer_ = false;
  std::string nonsense_fields_replacer_;
  bool remove_nonsense_fields_ = true;
  bool remove_empty_fields_ = true;
  float sum_alph_confidence_ = 0.0f;
  bool use_new_postprocessor_ = false;
};

}  // namespace qz::ocr

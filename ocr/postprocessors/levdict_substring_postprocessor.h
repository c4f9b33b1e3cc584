#pragma once
// "levdict_substring": corrects dictionary words inside recognised values.
// The value is framed by separator cells and its separators unified; every
// run of cells gets the best dictionary word of a prefix search from its
// start; runs whose per-cell penalty is a strict local minimum below
// "substring_penalty_threshold", and about which the OCR was unsure (mean
// confidence gap below "substring_confidence_threshold"), compete, the
// disjoint set of greatest weight is chosen and each run is replaced by its
// aligned word (ocr/levenshtein_alignment.h). Separators come back as the
// input had them; spaces are trimmed and runs of spaces reduced to one.
//
// Dictionary ("dictionary": {"type", "data"}): "inline", "file" or "custom"
// (per call: the option "substrDict", words divided by "substrDictDivider",
// default "|", each framed by "separator_replacement"). Search settings in
// "levdict_search". Fields are corrected one task each unless the option
// "enableMultiThreading" is present and does not start with 't'; the results
// are the same. Values longer than "max_value_length" cells (default 128) are
// left unchanged: the work grows faster than the square of the length (160
// cells take seconds), and a hostile value must not hold a frame for long.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "nn/trie/trie_dictionary.h"
#include "ocr/postprocessor.h"

namespace qz::ocr {

class LevDictSubStringPostprocessor final : public Postprocessor {
 public:
  struct CorrectedString {
    OcrString value;
    std::vector<std::int32_t> inserted_positions;  // in pairs: first and last cell of each word
  };

  // Errors: the node accessors' texts; "LevDictSubStringPostprocessor:
  // Unknown dictionary type: <type>"; "LevDictSubStringPostprocessor:
  // separator_replacement must repserent single utf16 char"; a file
  // dictionary's loading error.
  LevDictSubStringPostprocessor(const yajl::Node& settings, const arch::FilePath& path);

  std::string GetName() const override { return "levdict_substring"; }
  // Errors: "Failed to load dictionary\n", "Empty custom dictionary is
  // provided\n", the search's call failure.
  void Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<Postprocessor> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

  // The correction of one value whose variants are sorted by descending
  // confidence.
  CorrectedString CorrectSubstrings(const OcrString& sorted,
                                    const std::shared_ptr<dedirevev::TrieDictionary>& custom_dict) const;

 private:
  struct SubstringCandidate {
    std::int32_t start;
    std::int32_t end;
    float penalty;
    std::int32_t search_start;
    std::int32_t search_end;
  };

  void CorrectField(OcrField& field, const std::shared_ptr<dedirevev::TrieDictionary>& custom_dict) const;
  void SearchStringPrefixesInDict(std::vector<std::vector<std::string>>& found_candidates,
                                  std::vector<std::vector<float>>& found_penalties, const OcrString& cells,
                                  const std::shared_ptr<dedirevev::TrieDictionary>& custom_dict) const;
  bool IsSeparatorCoded(const OcrCell& cell) const;
  bool IsSeparator(const OcrCell& cell) const;
  OcrCell MakeCell(std::uint16_t code) const;

  std::shared_ptr<dedirevev::TrieDictionary> dict_;
  float max_levenshtein_penalty_ = 0.0f;
  float max_relative_levenshtein_penalty_ = 0.0f;
  bool use_relative_penalty_ = false;
  std::int32_t min_change_dict_weight_ = 0;
  std::int32_t max_states_count_ = 0;
  float insertion_base_penalty_ = 0.0f;
  float insertion_streak_penalty_ = 0.0f;
  float deletion_base_penalty_ = 0.0f;
  float deletion_streak_penalty_ = 0.0f;
  float substitution_weight_ = 0.0f;
  float substring_penalty_threshold_ = 0.0f;
  float substring_confidence_threshold_ = 0.0f;
  std::vector<std::uint16_t> separators_alphabet_;
  std::uint16_t separator_replacement_ = 0;
  float separator_replacement_confidence_ = 0.0f;
  float max_input_confidence_ = 1.0f;
  bool keep_inserted_indexes_ = false;
  std::size_t max_value_length_ = 128;
  std::string dictionary_type_;
};

}  // namespace qz::ocr

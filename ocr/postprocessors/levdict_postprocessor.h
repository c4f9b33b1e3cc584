#pragma once
// "levdict": corrects uncertain recognised words against a dictionary. A
// field whose mean confidence gap between first and second variants is at
// most "max_input_confidence", and whose reading's dictionary weight is at
// most "max_input_dict_weight", is replaced by the closest dictionary word
// under the OCR-weighted edit distance (ocr/levenshtein_alignment.h) when its
// penalty P is within the limit L (absolute, or per cell); the step appended
// to the trail scores the change (L - P) / L (1.0 for an exact match under a
// zero limit), or "not_found_confidence_multiplier" when no word is close
// enough.
//
// The dictionary ("dictionary": {"type", "data"}): "inline" (a word list),
// "file" (a trie dictionary file of the bundle, loaded once per path through
// the component storage) or "custom" (none: only per-call lists). The option
// "wordDict" (words divided by "wordDictDivider", default "|") replaces the
// dictionary for one call.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "nn/trie/trie_dictionary.h"
#include "ocr/postprocessor.h"

namespace qz::ocr {

class LevDictPostprocessor final : public Postprocessor {
 public:
  // Errors: the node accessors' texts for missing or mistyped keys; "unknown
  // dictionary type: <type>"; "Failed to load levdict: both absolute and
  // relative max penalties present" / "... neither absolute nor relative max
  // penalty present"; a file dictionary's loading error.
  LevDictPostprocessor(const yajl::Node& settings, const arch::FilePath& path);

  std::string GetName() const override { return "levdict"; }
  // Errors: "Failed to load dictionary\n" (no dictionary and no "wordDict"),
  // "Empty custom dictionary is provided\n", "Failed to dictionary-process the
  // string\n" / "Failed to custom-dictionary-process the string\n" when the
  // search refuses (a word list the dictionary refused never loads). Fields
  // processed before a failure keep their changes; nothing is removed.
  void Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<Postprocessor> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

 private:
  void ProcessField(const std::string& name, OcrField& field, const dedirevev::TrieDictionary& dictionary,
                    bool custom, std::vector<std::string>& to_remove) const;

  std::shared_ptr<dedirevev::TrieDictionary> dictionary_;
  float max_input_confidence_ = 0.0f;
  std::int32_t max_input_dict_weight_ = 0;
  std::int32_t min_change_dict_weight_ = 0;
  float max_levenshtein_penalty_ = 0.0f;
  float max_relative_levenshtein_penalty_ = 0.0f;
  bool use_relative_penalty_ = false;
  float insertion_base_penalty_ = 0.0f;
  float insertion_streak_penalty_ = 0.0f;
  float deletion_base_penalty_ = 0.0f;
  float deletion_streak_penalty_ = 0.0f;
  float substitution_weight_ = 0.0f;
  std::int32_t max_states_count_ = 0;
  bool remove_nonsense_fields_ = false;
  bool remove_empty_fields_ = false;
  float not_found_confidence_multiplier_ = 1.0f;
  bool set_change_status_ = false;
  std::string dictionary_type_;
};

// The words of a "wordDict" list: split at every occurrence of the divider
// (UTF-16 code units; the unit right after a divider always starts the next
// word), empty words dropped.
std::vector<std::string> SplitWordList(const std::string& text, const std::string& divider);

// The dictionary a "dictionary" node names: "inline" builds one from the
// word list "data" (a list the dictionary refuses leaves it unloaded, so
// every search fails), "file" takes the bundle's shared one at path / "data",
// "custom" has none (null). Another type throws std::runtime_error
// unknown_type_message + the type.
std::shared_ptr<dedirevev::TrieDictionary> LoadConfiguredDictionary(const yajl::Node& dictionary,
                                                                    const std::string& type,
                                                                    const arch::FilePath& path,
                                                                    const std::string& unknown_type_message);

// The mean, over the cells that have two variants or more, of the first
// variant's confidence minus the second's (how sure the OCR was); 0 when no
// cell has two.
float MeanConfidenceGap(const OcrString& value);

}  // namespace qz::ocr

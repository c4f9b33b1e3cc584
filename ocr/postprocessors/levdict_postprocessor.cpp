#include "ocr/postprocessors/levdict_postprocessor.h"

#include <stdexcept>

#include "common/utf_conversions.h"
#include "ocr/internal/settings.h"
#include "ocr/levenshtein_alignment.h"
#include "ocr/trie_dictionary_component.h"

namespace qz::ocr {

namespace {

constexpr char kTypeName[] = "levdict";
constexpr char kSpecialChars[] = "~#^";

}  // namespace

float MeanConfidenceGap(const OcrString& value) {
  float sum = 0.0f;
  int count = 0;
  for (const OcrCell& cell : value.cells) {
    if (cell.variants.size() < 2) continue;
    sum += cell.variants[0].confidence - cell.variants[1].confidence;
    ++count;
  }
  return count == 0 ? 0.0f : sum / static_cast<float>(count);
}

std::vector<std::string> SplitWordList(const std::string& text, const std::string& divider) {
  const std::vector<std::uint16_t> units = common::Utf8ToUtf16(text);
  const std::vector<std::uint16_t> separator = common::Utf8ToUtf16(divider);
  std::vector<std::vector<std::uint16_t>> words;
  std::size_t start = 0;
  std::size_t p = 0;
  while (!separator.empty() && p + separator.size() <= units.size()) {
    if (!std::equal(separator.begin(), separator.end(), units.begin() + static_cast<std::ptrdiff_t>(p))) {
      ++p;
      continue;
    }
    if (p != 0) words.emplace_back(units.begin() + static_cast<std::ptrdiff_t>(start), units.begin() + static_cast<std::ptrdiff_t>(p));
    start = p + separator.size();
    p = start + 1;
  }
  if (start < units.size()) words.emplace_back(units.begin() + static_cast<std::ptrdiff_t>(start), units.end());
  std::vector<std::string> result;
  result.reserve(words.size());
  for (const auto& word : words) result.push_back(common::Utf16ToUtf8(word));
  return result;
}

std::shared_ptr<dedirevev::TrieDictionary> LoadConfiguredDictionary(const yajl::Node& dictionary,
                                                                    const std::string& type,
                                                                    const arch::FilePath& path,
                                                                    const std::string& unknown_type_message) {
  if (type == "inline") {
    std::vector<std::string> words;
    dictionary.Child("data").ToVector(words);
    auto loaded = std::make_shared<dedirevev::TrieDictionary>();
    loaded->LoadFromWordList(words, kSpecialChars);
    return loaded;
  }
  if (type == "file") return (path / dictionary.Child("data").AsString()).GetComponent<dedirevev::TrieDictionary>();
  if (type != "custom") throw std::runtime_error(unknown_type_message + type);
  return nullptr;
}

LevDictPostprocessor::LevDictPostprocessor(const yajl::Node& settings, const arch::FilePath& path) {
  const yajl::Node dictionary = internal::Setting(settings, "dictionary");
  dictionary_type_ = internal::Setting(dictionary, "type").AsString();
  dictionary_ = LoadConfiguredDictionary(dictionary, dictionary_type_, path, "unknown dictionary type: ");
  max_input_confidence_ = internal::Setting(settings, "max_input_confidence").AsFloat();
  max_input_dict_weight_ = internal::Setting(settings, "max_input_dict_weight").AsInt();
  min_change_dict_weight_ = internal::Setting(settings, "min_change_dict_weight").AsInt();
  const bool absolute = settings.HasChild("max_levenshtein_penalty");
  const bool relative = settings.HasChild("max_relative_levenshtein_penalty");
  if (absolute && relative) {
    throw std::runtime_error("Failed to load levdict: both absolute and relative max penalties present");
  }
  if (absolute) {
    max_levenshtein_penalty_ = settings.Child("max_levenshtein_penalty").AsFloat();
  } else if (!relative) {
    throw std::runtime_error("Failed to load levdict: neither absolute nor relative max penalty present");
  } else {
    use_relative_penalty_ = true;
    max_relative_levenshtein_penalty_ = settings.Child("max_relative_levenshtein_penalty").AsFloat();
  }
  insertion_base_penalty_ = internal::Setting(settings, "insertion_base_penalty").AsFloat();
  insertion_streak_penalty_ = internal::Setting(settings, "insertion_streak_penalty").AsFloat();
  deletion_base_penalty_ = internal::Setting(settings, "deletion_base_penalty").AsFloat();
  deletion_streak_penalty_ = internal::Setting(settings, "deletion_streak_penalty").AsFloat();
  substitution_weight_ = internal::Setting(settings, "substitution_weight").AsFloat();
  max_states_count_ = internal::Setting(settings, "max_states_count").AsInt();
  if (settings.HasChild("remove_nonsense_fields")) {
    remove_nonsense_fields_ = settings.Child("remove_nonsense_fields").AsBool();
  }
  if (settings.HasChild("remove_empty_fields")) remove_empty_fields_ = settings.Child("remove_empty_fields").AsBool();
  if (settings.HasChild("not_found_confidence_multiplier")) {
    not_found_confidence_multiplier_ = settings.Child("not_found_confidence_multiplier").AsFloat();
  }
  if (settings.HasChild("set_change_status")) set_change_status_ = settings.Child("set_change_status").AsBool();
}

void LevDictPostprocessor::Postprocess(OcrFieldCollection& fields,
                                       const std::map<std::string, std::string>& options) const {
  const auto word_list = options.find("wordDict");
  const bool has_word_list = word_list != options.end();
  const bool custom = dictionary_type_ == "custom";
  if (custom && !has_word_list) return;
  if (!dictionary_ && !custom && !has_word_list) throw std::runtime_error("Failed to load dictionary\n");
  std::shared_ptr<dedirevev::TrieDictionary> per_call;
  if (has_word_list) {
    const auto divider = options.find("wordDictDivider");
    const std::vector<std::string> words =
        SplitWordList(word_list->second, divider != options.end() ? divider->second : std::string("|"));
    if (words.empty()) throw std::runtime_error("Empty custom dictionary is provided\n");
    per_call = std::make_shared<dedirevev::TrieDictionary>();
    per_call->LoadFromWordList(words, kSpecialChars);
  }
  const dedirevev::TrieDictionary& dictionary = per_call ? *per_call : *dictionary_;
  std::vector<std::string> to_remove;
  for (auto& [name, field] : fields) ProcessField(name, field, dictionary, has_word_list, to_remove);
  if (remove_nonsense_fields_) {
    for (const std::string& name : to_remove) fields.erase(name);
  }
}

void LevDictPostprocessor::ProcessField(const std::string& name, OcrField& field,
                                        const dedirevev::TrieDictionary& dictionary, bool custom,
                                        std::vector<std::string>& to_remove) const {
  ConfidenceEntry step(kPostprocessorClassName, kTypeName, 1.0f, field.confidence.GetCumulativeConfidence());
  if (field.value.cells.empty()) {
    if (remove_empty_fields_) {
      field.confidence.entries.emplace_back(kPostprocessorClassName, kTypeName, 0.0f, 0.0f);
      if (remove_nonsense_fields_) to_remove.push_back(name);
    } else {
      field.confidence.entries.push_back(step);
    }
    return;
  }
  OcrString::SortVariantsByConfidence(field.value);
  const auto accept = [&] {
    field.confidence.entries.push_back(step);
    if (set_change_status_) field.attributes["is_good"] = "yes";
  };
  if (MeanConfidenceGap(field.value) > max_input_confidence_) return accept();
  const std::string reading = OcrString::GetBestString(field.value);
  if (dictionary.GetWordWeight(reading) > max_input_dict_weight_) return accept();

  const float limit = use_relative_penalty_
                          ? static_cast<float>(field.value.cells.size()) * max_relative_levenshtein_penalty_
                          : max_levenshtein_penalty_;
  const MinOcrCells cells(field.value);
  std::vector<std::string> candidates;
  std::vector<float> penalties;
  const int code = dictionary.FindLevenshteinCandidates(
      candidates, penalties, cells.Get(), 1, dedirevev::MaxPenalty(limit),
      dedirevev::MinChangeDictWeight(min_change_dict_weight_), dedirevev::MaxStatesCount(max_states_count_),
      insertion_base_penalty_, insertion_streak_penalty_, deletion_base_penalty_, deletion_streak_penalty_);
  if (code < 0) {
    throw std::runtime_error(custom ? "Failed to custom-dictionary-process the string\n"
                                    : "Failed to dictionary-process the string\n");
  }
  if (candidates.empty()) {
    step.self_confidence = not_found_confidence_multiplier_;
    step.cumulative_confidence *= not_found_confidence_multiplier_;
  } else {
    const LevenshteinAlignment alignment =
        AlignToCandidate(field.value, common::Utf8ToUtf32(candidates.front()), substitution_weight_,
                         insertion_base_penalty_, insertion_streak_penalty_, deletion_base_penalty_,
                         deletion_streak_penalty_);
    if (alignment.penalty <= limit) {
      field.value = alignment.corrected;
      // Under a zero limit only an exact match gets here: it is certain.
      step.self_confidence = limit > 0.0f ? (limit - alignment.penalty) / limit : 1.0f;
      step.cumulative_confidence *= step.self_confidence;
      if (set_change_status_) field.attributes["is_good"] = "yes";
    }
  }
  field.confidence.entries.push_back(step);
  if (remove_nonsense_fields_ && step.cumulative_confidence < 1e-8f) to_remove.push_back(name);
}

std::unique_ptr<Postprocessor> LevDictPostprocessor::Create(const yajl::Node& settings,
                                                            const arch::FilePath& path) const {
  return std::make_unique<LevDictPostprocessor>(settings, path);
}

}  // namespace qz::ocr

#include "ocr/postprocessors/levdict_substring_postprocessor.h"

#include <algorithm>
#include <stdexcept>

#include "arch/task_group.h"
#include "common/utf_conversions.h"
#include "ocr/internal/settings.h"
#include "ocr/levenshtein_alignment.h"
#include "ocr/postprocessors/levdict_postprocessor.h"
#include "ocr/trie_dictionary_component.h"
#include "piximg/result_codes.h"

namespace qz::ocr {

namespace {

constexpr char kTypeName[] = "levdict_substring";
constexpr char kSpecialChars[] = "~#^";
constexpr float kNoWord = 1e9f;
constexpr std::uint16_t kSpace = 0x20;

bool FirstIs(const OcrCell& cell, std::uint16_t code) {
  return !cell.variants.empty() && cell.variants.front().value == code;
}

// The inserted positions as a compact JSON array.
std::string JsonArray(const std::vector<std::int32_t>& values) {
  std::string text = "[";
  for (std::size_t i = 0; i < values.size(); ++i) text += (i ? "," : "") + std::to_string(values[i]);
  return text + "]";
}

}  // namespace

LevDictSubStringPostprocessor::LevDictSubStringPostprocessor(const yajl::Node& settings,
                                                             const arch::FilePath& path) {
  const yajl::Node dictionary = internal::Setting(settings, "dictionary");
  dictionary_type_ = internal::Setting(dictionary, "type").AsString();
  dict_ = LoadConfiguredDictionary(dictionary, dictionary_type_, path,
                                   "LevDictSubStringPostprocessor: Unknown dictionary type: ");
  const yajl::Node search = internal::Setting(settings, "levdict_search");
  if (search.HasChild("max_levenshtein_penalty")) {
    max_levenshtein_penalty_ = search.Child("max_levenshtein_penalty").AsFloat();
  } else if (search.HasChild("max_relative_levenshtein_penalty")) {
    max_relative_levenshtein_penalty_ = search.Child("max_relative_levenshtein_penalty").AsFloat();
    use_relative_penalty_ = true;
  }
  min_change_dict_weight_ = internal::Setting(search, "min_change_dict_weight").AsInt();
  max_states_count_ = internal::Setting(search, "max_states_count").AsInt();
  insertion_base_penalty_ = internal::Setting(search, "insertion_base_penalty").AsFloat();
  insertion_streak_penalty_ = internal::Setting(search, "insertion_streak_penalty").AsFloat();
  deletion_base_penalty_ = internal::Setting(search, "deletion_base_penalty").AsFloat();
  deletion_streak_penalty_ = internal::Setting(search, "deletion_streak_penalty").AsFloat();
  substitution_weight_ = internal::Setting(search, "substitution_weight").AsFloat();
  substring_penalty_threshold_ = internal::Setting(settings, "substring_penalty_threshold").AsFloat();
  substring_confidence_threshold_ = internal::Setting(settings, "substring_confidence_threshold").AsFloat();
  if (settings.HasChild("max_input_confidence")) {
    max_input_confidence_ = settings.Child("max_input_confidence").AsFloat();
  }
  separators_alphabet_ = common::Utf8ToUtf16(internal::Setting(settings, "separators_alphabet").AsString());
  const std::vector<std::uint16_t> replacement =
      common::Utf8ToUtf16(internal::Setting(settings, "separator_replacement").AsString());
  if (settings.HasChild("keep_inserted_indexes")) {
    keep_inserted_indexes_ = settings.Child("keep_inserted_indexes").AsBool();
  }
  if (replacement.size() != 1) {
    throw std::runtime_error(
        "LevDictSubStringPostprocessor: separator_replacement must repserent single utf16 char");
  }
  separator_replacement_ = replacement[0];
  separator_replacement_confidence_ = internal::Setting(settings, "separator_replacement_confidence").AsFloat();
  if (settings.HasChild("max_value_length")) {
    const int bound = settings.Child("max_value_length").AsInt();
    max_value_length_ = bound < 0 ? 0 : static_cast<std::size_t>(bound);
  }
}

bool LevDictSubStringPostprocessor::IsSeparatorCoded(const OcrCell& cell) const {
  return FirstIs(cell, separator_replacement_);
}

bool LevDictSubStringPostprocessor::IsSeparator(const OcrCell& cell) const {
  return !cell.variants.empty() && std::find(separators_alphabet_.begin(), separators_alphabet_.end(),
                                             cell.variants.front().value) != separators_alphabet_.end();
}

OcrCell LevDictSubStringPostprocessor::MakeCell(std::uint16_t code) const {
  OcrCell cell;
  cell.variants.push_back({code, separator_replacement_confidence_, 0.0f});
  cell.confidence = 1.0f;
  return cell;
}

void LevDictSubStringPostprocessor::Postprocess(OcrFieldCollection& fields,
                                                const std::map<std::string, std::string>& options) const {
  const auto words_option = options.find("substrDict");
  const bool custom = dictionary_type_ == "custom";
  if (custom && words_option == options.end()) return;
  if (!custom && !dict_) throw std::runtime_error("Failed to load dictionary\n");
  auto custom_dict = std::make_shared<dedirevev::TrieDictionary>();
  if (words_option != options.end()) {
    const auto divider = options.find("substrDictDivider");
    std::vector<std::string> words =
        SplitWordList(words_option->second, divider != options.end() ? divider->second : std::string("|"));
    if (words.empty()) throw std::runtime_error("Empty custom dictionary is provided\n");
    const std::string frame = common::Utf16ToUtf8({separator_replacement_});
    for (std::string& word : words) word = frame + word + frame;
    custom_dict->LoadFromWordList(words, kSpecialChars);
  }
  const auto threading = options.find("enableMultiThreading");
  const bool parallel = threading == options.end() || threading->second.rfind('t', 0) == 0;
  if (parallel) {
    using Utils = arch::parallel_internal::TbbParallelUtils;
    Utils::TaskGroup group(-1, Utils::GetMaxConcurrency(), false);
    for (auto& entry : fields) {
      OcrField* field = &entry.second;
      group.ScheduleTask([this, field, &custom_dict] { CorrectField(*field, custom_dict); });
    }
    group.RunScheduledTasks();
  } else {
    for (auto& entry : fields) CorrectField(entry.second, custom_dict);
  }
}

void LevDictSubStringPostprocessor::CorrectField(OcrField& field,
                                                 const std::shared_ptr<dedirevev::TrieDictionary>& custom_dict) const {
  const OcrString sorted = OcrString::SortedByConfidence(field.value);
  if (MeanConfidenceGap(sorted) > max_input_confidence_) return;
  if (sorted.cells.size() > max_value_length_) return;
  OcrString::GetBestUtf16(sorted);  // a cell without variants: std::out_of_range, nothing changed
  CorrectedString corrected = CorrectSubstrings(sorted, custom_dict);
  field.value = std::move(corrected.value);
  field.confidence.entries.emplace_back(kPostprocessorClassName, kTypeName, 1.0f,
                                        field.confidence.GetCumulativeConfidence());
  if (keep_inserted_indexes_) field.attributes["inserted_indexes"] = JsonArray(corrected.inserted_positions);
}

void LevDictSubStringPostprocessor::SearchStringPrefixesInDict(
    std::vector<std::vector<std::string>>& found_candidates, std::vector<std::vector<float>>& found_penalties,
    const OcrString& cells, const std::shared_ptr<dedirevev::TrieDictionary>& custom_dict) const {
  const MinOcrCells min_ocr_cells(cells);
  const float max_penalty = use_relative_penalty_
                                ? static_cast<float>(cells.cells.size()) * max_relative_levenshtein_penalty_
                                : max_levenshtein_penalty_;
  const bool custom = dictionary_type_ == "custom";
  const dedirevev::TrieDictionary& dictionary = custom ? *custom_dict : *dict_;
  const int code = dictionary.FindLevenshteinCandidatesForPrefixes(
      found_candidates, found_penalties, min_ocr_cells.Get(), 1, dedirevev::MaxPenalty(max_penalty),
      dedirevev::MinChangeDictWeight(min_change_dict_weight_), dedirevev::MaxStatesCount(max_states_count_),
      insertion_base_penalty_, insertion_streak_penalty_, deletion_base_penalty_, deletion_streak_penalty_);
  if (code < 0) {
    const std::string call =
        std::string(custom ? "custom_dict_" : "dict_") +
        "->FindLevenshteinCandidatesForPrefixes( found_candidates, found_penalties, min_ocr_cells, 1, max_penalty, "
        "levdict_search_parameters_.min_change_dict_weight_, levdict_search_parameters_.max_states_count_, "
        "levdict_search_parameters_.insertion_base_penalty_, levdict_search_parameters_.insertion_streak_penalty_, "
        "levdict_search_parameters_.deletion_base_penalty_, levdict_search_parameters_.deletion_streak_penalty_ )";
    throw std::runtime_error(piximg::FormatFailedCall(call.c_str(), __PRETTY_FUNCTION__, __LINE__,
                                                      CoreResultToString(code)) +
                             ". Extra info: ");
  }
}

LevDictSubStringPostprocessor::CorrectedString LevDictSubStringPostprocessor::CorrectSubstrings(
    const OcrString& sorted, const std::shared_ptr<dedirevev::TrieDictionary>& custom_dict) const {
  // 1. The framed working string and what stood at each position.
  OcrString work;
  std::vector<OcrCell> mapping;
  const OcrCell separator = MakeCell(separator_replacement_);
  const OcrCell space = MakeCell(kSpace);
  work.cells.push_back(separator);
  mapping.push_back(space);
  for (const OcrCell& cell : sorted.cells) {
    work.cells.push_back(IsSeparator(cell) ? separator : cell);
    mapping.push_back(cell);
  }
  work.cells.push_back(separator);
  mapping.push_back(space);
  const std::size_t n = work.cells.size();

  // 2. The best word and its per-cell penalty of every run.
  std::vector<std::string> words(n * n);
  std::vector<float> penalties(n * n, kNoWord);
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<std::vector<std::string>> found_candidates;
    std::vector<std::vector<float>> found_penalties;
    SearchStringPrefixesInDict(found_candidates, found_penalties, OcrString::Substr(work, i), custom_dict);
    for (std::size_t k = 0; k < found_candidates.size() && i + k < n; ++k) {
      if (found_candidates[k].empty()) continue;
      words[i * n + i + k] = found_candidates[k][0];
      penalties[i * n + i + k] = found_penalties[k][0];
    }
    for (std::size_t j = i; j < n; ++j) penalties[i * n + j] /= static_cast<float>(j - i + 1);
  }
  const auto at = [&](std::int64_t r, std::int64_t c) {
    if (r < 0 || c < 0 || r >= static_cast<std::int64_t>(n) || c >= static_cast<std::int64_t>(n)) return kNoWord;
    return penalties[static_cast<std::size_t>(r) * n + static_cast<std::size_t>(c)];
  };

  // 3. Runs that are strict local minima, low enough, and uncertain.
  std::vector<SubstringCandidate> candidates;
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(n); ++i) {
    for (std::int64_t j = static_cast<std::int64_t>(n) - 1; j >= 0; --j) {
      const float p = at(i, j);
      if (p >= substring_penalty_threshold_ || p >= kNoWord) continue;
      float gap_sum = 0.0f;
      int gap_count = 0;
      for (std::int64_t x = i; x <= j; ++x) {
        const auto& variants = work.cells[static_cast<std::size_t>(x)].variants;
        if (variants.size() < 2) continue;
        gap_sum += variants[0].confidence - variants[1].confidence;
        ++gap_count;
      }
      const float gap = gap_count == 0 ? 0.0f : gap_sum / static_cast<float>(gap_count);
      if (gap >= substring_confidence_threshold_) continue;
      bool minimum = true;
      for (std::int64_t r = i - 1; r <= i + 1 && minimum; ++r) {
        for (std::int64_t c = j - 1; c <= j + 1; ++c) {
          if ((r != i || c != j) && !(p < at(r, c))) {
            minimum = false;
            break;
          }
        }
      }
      if (!minimum) continue;
      std::int64_t start = i;
      std::int64_t end = j;
      if (j != i) {
        while (start < j && IsSeparatorCoded(work.cells[static_cast<std::size_t>(start)])) ++start;
        end = j;
        while (end > start && IsSeparatorCoded(work.cells[static_cast<std::size_t>(end)])) --end;
      }
      candidates.push_back({static_cast<std::int32_t>(start), static_cast<std::int32_t>(end), p,
                            static_cast<std::int32_t>(i), static_cast<std::int32_t>(j)});
    }
  }

  // 4. The disjoint runs of greatest weight.
  std::vector<SubstringCandidate> chosen;
  if (!candidates.empty()) {
    std::stable_sort(candidates.begin(), candidates.end(), [](const SubstringCandidate& x, const SubstringCandidate& y) {
      return x.end != y.end ? x.end < y.end : x.start > y.start;
    });
    const std::size_t count = candidates.size();
    struct Back {
      std::int64_t index = -1;
      bool take = false;
    };
    std::vector<float> weight(count);
    std::vector<float> take(count);
    std::vector<float> skip(count, 0.0f);
    std::vector<Back> take_back(count);
    std::vector<Back> skip_back(count);
    for (std::size_t k = 0; k < count; ++k) {
      const float length = static_cast<float>(candidates[k].end - candidates[k].start + 1);
      weight[k] = length - candidates[k].penalty * length;
      take[k] = weight[k];
    }
    for (std::size_t k = 1; k < count; ++k) {
      if (skip[k - 1] > skip[k]) {
        skip[k] = skip[k - 1];
        skip_back[k] = {static_cast<std::int64_t>(k - 1), false};
      }
      if (take[k - 1] > skip[k]) {
        skip[k] = take[k - 1];
        skip_back[k] = {static_cast<std::int64_t>(k - 1), true};
      }
      std::int64_t q = static_cast<std::int64_t>(k) - 1;
      while (q >= 0 && !(candidates[static_cast<std::size_t>(q)].end < candidates[k].start)) --q;
      if (q >= 0) {
        const std::size_t uq = static_cast<std::size_t>(q);
        if (skip[uq] + weight[k] > take[k]) {
          take[k] = skip[uq] + weight[k];
          take_back[k] = {q, false};
        }
        if (take[uq] + weight[k] > take[k]) {
          take[k] = take[uq] + weight[k];
          take_back[k] = {q, true};
        }
      }
    }
    std::int64_t k = static_cast<std::int64_t>(count) - 1;
    bool in_take = take[count - 1] >= skip[count - 1];
    while (k >= 0) {
      const std::size_t uk = static_cast<std::size_t>(k);
      if (in_take) chosen.push_back(candidates[uk]);
      const Back back = in_take ? take_back[uk] : skip_back[uk];
      k = back.index;
      in_take = back.take;
    }
    std::stable_sort(chosen.begin(), chosen.end(), [](const SubstringCandidate& x, const SubstringCandidate& y) {
      return x.start != y.start ? x.start < y.start : x.end < y.end;
    });
  }

  // 5. The value rebuilt around the chosen runs.
  OcrString out;
  std::vector<std::int32_t> positions;
  std::size_t next = 0;
  const auto copy_input = [&](std::size_t from, std::size_t to) {
    for (std::size_t x = from; x < to; ++x) {
      out.cells.push_back(IsSeparatorCoded(work.cells[x]) ? mapping[x] : work.cells[x]);
    }
  };
  for (const SubstringCandidate& c : chosen) {
    const std::size_t search_start = static_cast<std::size_t>(c.search_start);
    const std::size_t search_end = static_cast<std::size_t>(c.search_end);
    copy_input(next, search_start);
    const OcrString run = OcrString::Substr(work, search_start, search_end - search_start + 1);
    const LevenshteinAlignment alignment =
        AlignToCandidate(run, common::Utf8ToUtf32(words[search_start * n + search_end]), substitution_weight_,
                         insertion_base_penalty_, insertion_streak_penalty_, deletion_base_penalty_,
                         deletion_streak_penalty_);
    std::vector<OcrCell> cells = alignment.corrected.cells;
    for (const auto& [u, v] : alignment.pairs) {
      if (IsSeparatorCoded(cells[v]) && IsSeparator(mapping[search_start + u])) cells[v] = mapping[search_start + u];
    }
    for (OcrCell& cell : cells) {
      if (IsSeparatorCoded(cell)) cell = space;
    }
    if (search_start < next) {
      cells.erase(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(std::min(next - search_start, cells.size())));
    }
    if (keep_inserted_indexes_) {
      const std::size_t s = std::max(search_start, next);
      positions.push_back(static_cast<std::int32_t>(s == 0 ? 1 : s));
      positions.push_back(static_cast<std::int32_t>(s + cells.size()) - 1);
    }
    out.cells.insert(out.cells.end(), cells.begin(), cells.end());
    next = search_end + 1;
  }
  copy_input(next, n);

  // 6. Spaces trimmed at both ends and runs of spaces reduced to one.
  CorrectedString result;
  result.inserted_positions = positions;
  if (out.cells.empty()) return result;
  std::size_t lead = 0;
  while (lead < out.cells.size() && FirstIs(out.cells[lead], kSpace)) ++lead;
  if (lead == out.cells.size()) {
    for (std::int32_t& value : result.inserted_positions) value = 0;
    return result;
  }
  std::size_t last = out.cells.size() - 1;
  while (last > lead && FirstIs(out.cells[last], kSpace)) --last;
  std::vector<std::size_t> dropped;
  for (std::size_t x = lead; x <= last; ++x) {
    if (x > 0 && FirstIs(out.cells[x], kSpace) && FirstIs(out.cells[x - 1], kSpace)) {
      dropped.push_back(x);
      continue;
    }
    result.value.cells.push_back(out.cells[x]);  // a copy: the next cell looks back at this one
  }
  // Positions follow the cells they named: lead and every dropped space
  // before a position move it left.
  for (std::int32_t& value : result.inserted_positions) {
    const std::int64_t original = static_cast<std::int64_t>(value);
    const std::int64_t before = std::lower_bound(dropped.begin(), dropped.end(), static_cast<std::size_t>(
                                                     std::max<std::int64_t>(original, 0))) - dropped.begin();
    value = static_cast<std::int32_t>(std::max<std::int64_t>(original - static_cast<std::int64_t>(lead) - before, 0));
  }
  const std::int32_t length = static_cast<std::int32_t>(result.value.cells.size());
  if (!result.inserted_positions.empty() && result.inserted_positions.back() >= length) {
    result.inserted_positions.back() = length - 1;
  }
  return result;
}

std::unique_ptr<Postprocessor> LevDictSubStringPostprocessor::Create(const yajl::Node& settings,
                                                                     const arch::FilePath& path) const {
  return std::make_unique<LevDictSubStringPostprocessor>(settings, path);
}

}  // namespace qz::ocr

#include "ocr/postprocessors/alphabet_postprocessor.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "common/json_document.h"
#include "common/utf_conversions.h"
#include "ocr/alphabet_matches.h"
#include "ocr/internal/settings.h"

namespace qz::ocr {

namespace {

constexpr char kTypeName[] = "alphabet";
constexpr char kConfigure[] = "Failed to configure AlphabetPostprocessor: ";

bool InAlphabet(const std::u32string& alphabet, char32_t code) {
  return alphabet.find(code) != std::u32string::npos;
}

char32_t SingleCharacter(const std::string& text, const char* message) {
  const std::u32string decoded = common::Utf8ToUtf32(text);
  if (decoded.size() != 1) throw std::invalid_argument(message);
  return decoded[0];
}

std::map<char32_t, std::vector<char32_t>> ParseMatches(const yajl::Node& node) {
  std::vector<std::string> keys;
  node.GetKeys(keys);
  std::map<char32_t, std::vector<char32_t>> matches;
  for (const std::string& key : keys) {
    const char32_t from = SingleCharacter(key, kMatchesKeysMessage);
    const yajl::Node value = node.Child(key);
    std::vector<char32_t> list;
    if (value.IsArray()) {
      for (std::size_t i = 0; i < value.Length(); ++i) {
        list.push_back(SingleCharacter(value.At(i).AsString(), kMatchesValuesMessage));
      }
    } else {
      list.push_back(SingleCharacter(value.AsString(), kMatchesValuesMessage));
    }
    matches[from] = std::move(list);
  }
  return matches;
}

void SortByCode(OcrCell& cell) {
  std::stable_sort(cell.variants.begin(), cell.variants.end(),
                   [](const OcrVariant& x, const OcrVariant& y) { return x.value < y.value; });
}

void SortByConfidence(OcrCell& cell) {
  std::stable_sort(cell.variants.begin(), cell.variants.end(),
                   [](const OcrVariant& x, const OcrVariant& y) { return x.confidence > y.confidence; });
}

}  // namespace

AlphabetPostprocessor::AlphabetPostprocessor(const yajl::Node& settings, const arch::FilePath& path) {
  type_app_ = internal::Setting(settings, "type_app").AsString();
  const yajl::Node mask = settings.MaybeChild("mask_str");
  if (settings.HasChild("remove_nonsense_fields")) {
    remove_nonsense_fields_ = settings.Child("remove_nonsense_fields").AsBool();
  }
  if (settings.HasChild("nonsense_fields_replacer")) {
    has_replacer_ = true;
    nonsense_fields_replacer_ = settings.Child("nonsense_fields_replacer").AsString();
  }
  if (settings.HasChild("remove_empty_fields")) remove_empty_fields_ = settings.Child("remove_empty_fields").AsBool();
  if (settings.HasChild("use_new_postprocessor")) {
    use_new_postprocessor_ = settings.Child("use_new_postprocessor").AsBool();
  }
  if (type_app_ == "const_alph") {
    str_size_ = 1;
    if (!mask.IsString()) {
      throw std::invalid_argument(std::string(kConfigure) +
                                  "for const_alph type we need exactly 1 pattern (mask_str need to be 1 string)");
    }
    masks_.push_back(common::Utf8ToUtf32(mask.AsString()));
  } else if (type_app_ == "univ_alph") {
    str_size_ = internal::Setting(settings, "str_size").AsInt();
    if (str_size_ == 0) throw std::invalid_argument(std::string(kConfigure) + "str_size must be positives");
    if (!mask.IsArray()) {
      throw std::invalid_argument(std::string(kConfigure) + "mark_str must be an array of string patterns");
    }
    if (str_size_ != static_cast<std::int64_t>(mask.Length())) {
      throw std::invalid_argument(std::string(kConfigure) + "str_size must match with mask_str.size()");
    }
    for (std::size_t i = 0; i < mask.Length(); ++i) masks_.push_back(common::Utf8ToUtf32(mask.At(i).AsString()));
  } else {
    throw std::runtime_error(std::string(kConfigure) + "unknown alphabet postprocessor type: " + type_app_);
  }
  for (std::u32string& alphabet : masks_) std::sort(alphabet.begin(), alphabet.end());
  if (use_new_postprocessor_) {
    sum_alph_confidence_ = internal::Setting(settings, "sum_alph_confidence").AsFloat();
    remove_nonsense_fields_ = false;
    has_replacer_ = false;
  } else {
    min_confidence_ = internal::Setting(settings, "min_confidence").AsFloat();
  }
  const yajl::Node matches = settings.MaybeChild("matchs");
  if (matches.IsString()) {
    const yajl::Document document = yajl::LoadDocument(path / matches.AsString());
    const yajl::Node root(document);
    if (!root.IsObject()) throw std::invalid_argument(std::string(kConfigure) + "Wrong configuration of dictionary");
    matches_ = ParseMatches(root);
  } else {
    matches_ = ParseMatches(matches);
  }
}

float AlphabetPostprocessor::ProjectCellOntoAlphabet(OcrCell& cell, const std::u32string& alphabet) const {
  std::vector<OcrVariant> projected;
  projected.reserve(alphabet.size());
  for (const char32_t code : alphabet) projected.push_back({static_cast<std::uint16_t>(code & 0xFFFFu), 0.0f, 0.0f});
  float mass = 0.0f;
  for (const OcrVariant& variant : cell.variants) {
    std::size_t at = alphabet.find(variant.value);
    if (at == std::u32string::npos) {
      const auto found = matches_.find(variant.value);
      if (found == matches_.end()) continue;
      for (const char32_t substitute : found->second) {
        at = alphabet.find(substitute);
        if (at != std::u32string::npos) break;
      }
      if (at == std::u32string::npos) continue;
    }
    projected[at].confidence += variant.confidence;
    projected[at].score += variant.score;
    mass += variant.confidence;
  }
  if (min_confidence_ > mass) return 0.0f;
  float sum = 0.0f;
  for (const OcrVariant& variant : projected) sum += variant.confidence;
  if (sum > 0.0f) {
    for (OcrVariant& variant : projected) variant.confidence /= sum;
  }
  const MinRect box = cell.GetBoundingRect();
  const std::int32_t right = static_cast<std::int32_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(box.x) + box.width, INT32_MAX));
  const std::int32_t bottom = static_cast<std::int32_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(box.y) + box.height, INT32_MAX));
  cell.variants = std::move(projected);
  cell.aux_values.clear();
  cell.quad = {{box.x, box.y}, {right, box.y}, {right, bottom}, {box.x, bottom}};
  cell.confidence = 1.0f;
  return mass;
}

float AlphabetPostprocessor::FilterCellByAlphabet(OcrCell& cell, const std::u32string& alphabet) const {
  float mass = 0.0f;
  for (const OcrVariant& variant : cell.variants) {
    if (InAlphabet(alphabet, variant.value)) mass += variant.confidence;
  }
  for (OcrVariant& variant : cell.variants) {
    if (InAlphabet(alphabet, variant.value)) continue;
    const auto found = matches_.find(variant.value);
    if (found == matches_.end()) continue;
    OcrVariant* receiver = nullptr;
    for (const char32_t substitute : found->second) {
      for (OcrVariant& other : cell.variants) {
        if (other.value == substitute) {
          receiver = &other;
          break;
        }
      }
      if (receiver != nullptr) break;
    }
    if (receiver == nullptr) continue;
    const float amount = variant.confidence;
    receiver->confidence += amount;
    mass += amount;
  }
  std::erase_if(cell.variants, [&](const OcrVariant& variant) { return !InAlphabet(alphabet, variant.value); });
  if (!cell.variants.empty()) {
    bool scored = false;
    float top = cell.variants.front().score;
    for (const OcrVariant& variant : cell.variants) {
      if (std::fabs(static_cast<double>(variant.score)) > 1e-8) scored = true;
      top = std::max(top, variant.score);
    }
    if (scored) {
      float sum = 0.0f;
      for (OcrVariant& variant : cell.variants) {
        variant.confidence = std::exp(variant.score - top);
        sum += variant.confidence;
      }
      for (OcrVariant& variant : cell.variants) variant.confidence /= sum;
    } else {
      float sum = 0.0f;
      for (const OcrVariant& variant : cell.variants) sum += variant.confidence;
      if (sum > 0.0f) {
        for (OcrVariant& variant : cell.variants) variant.confidence /= sum;
      }
    }
  }
  return mass;
}

float AlphabetPostprocessor::ProcessCell(OcrCell& cell, const std::u32string& alphabet) const {
  return use_new_postprocessor_ ? FilterCellByAlphabet(cell, alphabet) : ProjectCellOntoAlphabet(cell, alphabet);
}

void AlphabetPostprocessor::Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>&) const {
  std::vector<std::string> nonsense;
  const bool note = remove_nonsense_fields_ || has_replacer_;
  const auto reject = [&](const std::string& name, OcrField& field) {
    field.confidence.entries.emplace_back(kPostprocessorClassName, kTypeName, 0.0f, 0.0f);
    field.is_accepted = false;
    if (note) nonsense.push_back(name);
  };
  for (auto& [name, field] : fields) {
    const float previous = field.confidence.GetCumulativeConfidence();
    std::vector<OcrCell>& cells = field.value.cells;
    if (cells.empty()) {
      if (remove_empty_fields_) {
        reject(name, field);
      } else {
        field.confidence.entries.emplace_back(kPostprocessorClassName, kTypeName, 1.0f, previous);
      }
      continue;
    }
    for (OcrCell& cell : cells) SortByCode(cell);
    float self = 1.0f;
    float cumulative = 0.0f;
    if (type_app_ == "const_alph") {
      std::u32string alphabet = masks_[0];
      if (alphabet.empty()) {
        for (const OcrVariant& variant : cells.front().variants) {
          const auto found = matches_.find(variant.value);
          if (found != matches_.end()) {
            alphabet.append(found->second.begin(), found->second.end());
          } else {
            alphabet.push_back(variant.value);
          }
        }
      }
      for (OcrCell& cell : cells) self = std::min(self, ProcessCell(cell, alphabet));
      cumulative = use_new_postprocessor_ ? self : self * previous;
    } else {
      if (static_cast<std::int64_t>(cells.size()) != str_size_) {
        reject(name, field);
        continue;
      }
      for (std::size_t k = 0; k < cells.size(); ++k) self = std::min(self, ProcessCell(cells[k], masks_[k]));
      cumulative = self * previous;
    }
    for (OcrCell& cell : cells) SortByConfidence(cell);
    field.confidence.entries.emplace_back(kPostprocessorClassName, kTypeName, self, cumulative);
    if (cumulative < 1e-8f) {
      if (note) nonsense.push_back(name);
      field.is_accepted = false;
    }
  }
  if (has_replacer_) {
    for (const std::string& name : nonsense) fields.GetField(name).value = OcrString(nonsense_fields_replacer_);
  } else if (remove_nonsense_fields_) {
    for (const std::string& name : nonsense) fields.erase(name);
  }
}

std::unique_ptr<Postprocessor> AlphabetPostprocessor::Create(const yajl::Node& settings,
                                                             const arch::FilePath& path) const {
  return std::make_unique<AlphabetPostprocessor>(settings, path);
}

}  // namespace qz::ocr

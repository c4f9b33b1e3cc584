#include "ocr/string_integration/multimodal_integrator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <stdexcept>

#include "ocr/internal/settings.h"
#include "ocr/string_integration/integration_math.h"

namespace qz::ocr {

namespace {

using integration::Rank;
using Variants = std::vector<OcrVariant>;

// A code that no variant holds: what a cell without variants reads as.
constexpr std::int32_t kNoCharacter = -1;

// The confidence a cell gives each of its codes (the highest among repeats),
// gathered once per cell for the inner loop of the edit distance.
struct Given {
  std::int32_t code;
  float confidence;
};

float EditDistance(const OcrString& cells, const std::vector<std::int32_t>& text) {
  const std::size_t n = text.size();
  std::vector<float> above(n + 1);
  std::vector<float> row(n + 1);
  std::vector<Given> given;
  for (std::size_t j = 0; j <= n; ++j) above[j] = static_cast<float>(j);
  for (std::size_t i = 0; i < cells.cells.size(); ++i) {
    given.clear();
    float top = -INFINITY;
    for (const OcrVariant& variant : cells.cells[i].variants) {
      const float confidence = Rank(variant.confidence);
      top = std::max(top, confidence);
      auto known = std::find_if(given.begin(), given.end(), [&](const Given& g) { return g.code == variant.value; });
      if (known == given.end()) {
        given.push_back(Given{variant.value, confidence});
      } else {
        known->confidence = std::max(known->confidence, confidence);
      }
    }
    row[0] = static_cast<float>(i + 1);
    for (std::size_t j = 0; j < n; ++j) {
      // Substituting the cell by the character costs its best confidence
      // minus the one it gives the character, 1 when it gives none.
      float substitution = 1.0f;
      for (const Given& g : given) {
        if (g.code == text[j]) {
          substitution = top - g.confidence;
          break;
        }
      }
      const float deleted = above[j + 1] + 1.0f;
      const float inserted = row[j] + 1.0f;
      row[j + 1] = std::min(std::min(deleted, inserted), above[j] + substitution);
    }
    std::swap(above, row);
  }
  return above[n];
}

// The code of every cell's most confident variant, kNoCharacter for a cell
// without variants.
std::vector<std::int32_t> BestCodes(const OcrString& string) {
  std::vector<std::int32_t> codes;
  codes.reserve(string.cells.size());
  for (const OcrCell& cell : string.cells) {
    codes.push_back(cell.variants.empty() ? kNoCharacter : cell.GetBestByConfidence().value);
  }
  return codes;
}

// A copy with every cell's variants in code order, as shares of their sum.
OcrString Normalised(const OcrString& value) {
  OcrString copy = value;
  integration::MakeFinite(copy);
  for (OcrCell& cell : copy.cells) {
    integration::SortVariantsByCode(cell.variants);
    integration::NormaliseConfidences(cell.variants);
  }
  return copy;
}

std::vector<std::uint16_t> DistinctCodes(const Variants& variants) {
  std::vector<std::uint16_t> codes;
  for (const OcrVariant& variant : variants) codes.push_back(variant.value);
  std::sort(codes.begin(), codes.end());
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
  return codes;
}

// One variant per code (the later of a repeated one), a zero one for every
// code of `codes` missing, in code order.
Variants Extended(const Variants& variants, const std::vector<std::uint16_t>& codes) {
  std::map<std::uint16_t, OcrVariant> by_code;
  for (const OcrVariant& variant : variants) by_code[variant.value] = variant;
  for (const std::uint16_t code : codes) by_code.emplace(code, OcrVariant{code, 0.0f, 0.0f});
  Variants out;
  out.reserve(by_code.size());
  for (const auto& [code, variant] : by_code) out.push_back(variant);
  return out;
}

float CellL1(Variants input, Variants result) {
  if (DistinctCodes(input) != DistinctCodes(result)) {
    input = Extended(input, DistinctCodes(result));
    result = Extended(result, DistinctCodes(input));
  }
  integration::SortVariantsByCode(input);
  integration::SortVariantsByCode(result);
  float total = 0.0f;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < input.size() && j < result.size()) {
    if (input[i].value < result[j].value) {
      total += std::fabs(input[i++].confidence);
    } else if (result[j].value < input[i].value) {
      total += std::fabs(result[j++].confidence);
    } else {
      total += std::fabs(input[i++].confidence - result[j++].confidence);
    }
  }
  for (; i < input.size(); ++i) total += std::fabs(input[i].confidence);
  for (; j < result.size(); ++j) total += std::fabs(result[j].confidence);
  return total;
}

float Distance(MultimodalIntegrator::Distance kind, const OcrString& input, const OcrString& result) {
  const std::size_t length = input.cells.size();
  switch (kind) {
    case MultimodalIntegrator::Distance::kOnlyLength:
      return length == result.cells.size() ? 0.0f : FLT_MAX;
    case MultimodalIntegrator::Distance::kLengthAndL1: {
      if (length != result.cells.size()) return FLT_MAX;
      float largest = 0.0f;
      for (std::size_t n = 0; n < length; ++n) {
        largest = std::max(largest, Rank(CellL1(input.cells[n].variants, result.cells[n].variants)));
      }
      return largest;
    }
    case MultimodalIntegrator::Distance::kLevenshtein:
    case MultimodalIntegrator::Distance::kPatternSelection:
      break;
  }
  const std::vector<std::int32_t> a = BestCodes(input);
  const std::vector<std::int32_t> b = BestCodes(result);
  return (EditDistance(input, b) + EditDistance(result, a)) / static_cast<float>(a.size() + b.size());
}

// The class result's score by which "confidence" choices rank it.
float ClassScore(MultimodalIntegrator::Distance kind, const OcrStringIntegrationResult& result) {
  if (kind == MultimodalIntegrator::Distance::kPatternSelection) return result.confidence.GetCumulativeConfidence();
  return integration::MeanTopMargin(result.value);
}

class MultimodalIntegratorSession final : public OcrStringIntegratorSession {
 public:
  MultimodalIntegratorSession(const MultimodalIntegrator::Settings& settings,
                              std::shared_ptr<const OcrStringIntegrator> class_integrator,
                              std::shared_ptr<const Postprocessor> pattern_postprocessor)
      : settings_(settings),
        class_integrator_(std::move(class_integrator)),
        pattern_postprocessor_(std::move(pattern_postprocessor)) {}
  MultimodalIntegratorSession(const MultimodalIntegratorSession& other)
      : OcrStringIntegratorSession(other),
        count_(other.count_),
        settings_(other.settings_),
        class_integrator_(other.class_integrator_),
        pattern_postprocessor_(other.pattern_postprocessor_),
        names_(other.names_) {
    classes_.reserve(other.classes_.size());
    for (const auto& session : other.classes_) classes_.push_back(session->Clone());
  }

  void AddField(const OcrField& field, IntegratorReservedList, float weight) override {
    if (settings_.distance == MultimodalIntegrator::Distance::kPatternSelection) {
      AddByPattern(field, weight);
    } else {
      AddByDistance(field, weight);
    }
  }
  std::unique_ptr<OcrStringIntegratorSession> Clone() const override {
    return std::make_unique<MultimodalIntegratorSession>(*this);
  }
  void SetTerminal(bool terminal) override {
    for (const auto& session : classes_) session->SetTerminal(terminal);
  }
  OcrStringIntegrationResult GetResult() const override {
    OcrStringIntegrationResult best;
    float best_score = 0.0f;
    std::uint64_t best_size = 0;
    const std::uint64_t large = LargeClassSize();
    for (const auto& session : classes_) {
      OcrStringIntegrationResult result = session->GetResult();
      const std::uint64_t size = session->GetCount();
      const float score = ClassScore(settings_.distance, result);
      const bool better = score > best_score;
      bool take = false;
      switch (settings_.choice) {
        case MultimodalIntegrator::Choice::kOnlyConfidence:
          take = better;
          break;
        case MultimodalIntegrator::Choice::kSizeThenConfidence:
          take = size > best_size || (size == best_size && better);
          break;
        case MultimodalIntegrator::Choice::kSizeThresholdedThenConfidence:
          take = size >= large ? (best_size < large || better) : (best_size < large && better);
          break;
        case MultimodalIntegrator::Choice::kOnlySize:
          take = size > best_size;
          break;
      }
      if (!take) continue;
      best = std::move(result);
      best_score = score;
      best_size = size;
    }
    return best;
  }
  void Reset() override {
    classes_.clear();
    names_.clear();
    count_ = 0;
  }
  std::uint64_t GetCount() const override { return count_; }

 private:
  // The size from which a class counts as large: frames x threshold,
  // rounded, kept within [0, frames + 1] whatever the threshold.
  std::uint64_t LargeClassSize() const {
    if (settings_.choice != MultimodalIntegrator::Choice::kSizeThresholdedThenConfidence) return 0;
    const float size = static_cast<float>(count_) * settings_.class_size_threshold + 0.5f;
    if (!(size > 0.0f)) return 0;
    if (size >= static_cast<float>(count_) + 1.0f) return count_ + 1;
    return std::min<std::uint64_t>(static_cast<std::uint64_t>(size), count_ + 1);
  }

  // Opens a class with its first frame; it is kept only when that frame was
  // integrated.
  void OpenClass(const OcrField& field, float weight, const std::string* name) {
    std::unique_ptr<OcrStringIntegratorSession> session = class_integrator_->CreateSession({});
    session->AddField(field, {}, weight);
    classes_.push_back(std::move(session));
    if (name != nullptr) names_.push_back(*name);
  }

  void AddByDistance(const OcrField& field, float weight) {
    const OcrString input = Normalised(field.value);
    if (settings_.distance == MultimodalIntegrator::Distance::kLevenshtein) {
      for (const OcrCell& cell : input.cells) {
        if (cell.variants.empty()) throw std::out_of_range("a cell without variants has no best reading");
      }
    }
    float best = FLT_MAX;
    std::size_t nearest = 0;
    for (std::size_t i = 0; i < classes_.size(); ++i) {
      const float distance = Distance(settings_.distance, input, classes_[i]->GetResult().value);
      if (distance < best) {
        best = distance;
        nearest = i;
      }
    }
    if (!classes_.empty() && settings_.class_distance_threshold > best) {
      classes_[nearest]->AddField(field, {}, weight);
    } else {
      OpenClass(field, weight, nullptr);
    }
    ++count_;
  }

  void AddByPattern(const OcrField& field, float weight) {
    OcrField frame = field;
    frame.value = Normalised(field.value);
    OcrFieldCollection fields;
    fields.emplace(settings_.pattern_input_name, std::move(frame));
    pattern_postprocessor_->Postprocess(fields, {});
    fields.erase(settings_.pattern_input_name);
    float best_score = -1e10f;
    const std::string* best_name = nullptr;
    for (const auto& [name, candidate] : fields) {
      const float score = candidate.confidence.GetCumulativeConfidence();
      if (score > best_score) {
        best_score = score;
        best_name = &name;
      }
    }
    if (best_name == nullptr || best_name->empty()) return;
    OcrField chosen = fields.at(*best_name);
    chosen.confidence = field.confidence;
    const auto known = std::find(names_.begin(), names_.end(), *best_name);
    if (known != names_.end()) {
      classes_[static_cast<std::size_t>(known - names_.begin())]->AddField(chosen, {}, weight);
    } else {
      OpenClass(chosen, weight, best_name);
    }
    ++count_;
  }

  std::uint64_t count_ = 0;
  MultimodalIntegrator::Settings settings_;
  std::vector<std::unique_ptr<OcrStringIntegratorSession>> classes_;
  std::shared_ptr<const OcrStringIntegrator> class_integrator_;
  std::shared_ptr<const Postprocessor> pattern_postprocessor_;
  std::vector<std::string> names_;  // parallel to classes_ with patterns
};

MultimodalIntegrator::Distance ReadDistance(const std::string& name) {
  if (name == "only_length") return MultimodalIntegrator::Distance::kOnlyLength;
  if (name == "length_and_l1") return MultimodalIntegrator::Distance::kLengthAndL1;
  if (name == "levenshtein") return MultimodalIntegrator::Distance::kLevenshtein;
  if (name == "pattern_selection") return MultimodalIntegrator::Distance::kPatternSelection;
  throw std::invalid_argument("unsupported class distance type: " + name);
}

MultimodalIntegrator::Choice ReadChoice(const std::string& name) {
  if (name == "only_confidence") return MultimodalIntegrator::Choice::kOnlyConfidence;
  if (name == "size_then_confidence") return MultimodalIntegrator::Choice::kSizeThenConfidence;
  if (name == "size_thresholded_then_confidence") return MultimodalIntegrator::Choice::kSizeThresholdedThenConfidence;
  if (name == "only_size") return MultimodalIntegrator::Choice::kOnlySize;
  throw std::invalid_argument("unsupported class choice type: " + name);
}

}  // namespace

float WeightedEditDistance(const OcrString& cells, const std::vector<std::uint16_t>& text) {
  return EditDistance(cells, std::vector<std::int32_t>(text.begin(), text.end()));
}

MultimodalIntegrator::MultimodalIntegrator(const yajl::Node& settings, const arch::FilePath& path) {
  const yajl::Node nested = internal::Setting(settings, "class_integrator");
  if (nested.IsString()) {
    class_integrator_ = OcrStringIntegrator::CreateFromFile(path / nested.AsString());
  } else {
    class_integrator_ = OcrStringIntegrator::CreateFromConfig(nested, path);
  }
  settings_.distance = ReadDistance(settings.Child("class_distance_type").AsString());
  if (settings_.distance == Distance::kPatternSelection) {
    pattern_postprocessor_ = (path / settings.Child("pattern_postprocessor").AsString()).GetComponent<Postprocessor>();
    settings_.pattern_input_name = settings.Child("pattern_postprocessor_input_name").AsString();
  }
  settings_.choice = ReadChoice(settings.Child("class_choice_type").AsString());
  if (settings_.choice == Choice::kSizeThresholdedThenConfidence) {
    settings_.class_size_threshold = static_cast<float>(settings.Child("class_size_threshold").AsDouble());
  }
  settings_.class_distance_threshold =
      static_cast<float>(internal::Setting(settings, "class_distance_threshold").AsDouble(2.0));
}

std::unique_ptr<OcrStringIntegratorSession> MultimodalIntegrator::CreateSession(
    const std::map<std::string, std::string>&) const {
  return std::make_unique<MultimodalIntegratorSession>(settings_, class_integrator_, pattern_postprocessor_);
}

std::unique_ptr<OcrStringIntegrator> MultimodalIntegrator::Create(const yajl::Node& settings,
                                                                  const arch::FilePath& path) const {
  return std::make_unique<MultimodalIntegrator>(settings, path);
}

}  // namespace qz::ocr

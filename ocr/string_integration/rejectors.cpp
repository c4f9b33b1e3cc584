#include "ocr/string_integration/rejectors.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "ocr/internal/settings.h"
#include "ocr/string_integration/integration_math.h"

namespace qz::ocr {

namespace {

void Append(OcrField& field, const char* key, float self, float cumulative) {
  field.confidence.entries.emplace_back(kRejectorClassName, key, integration::Finite(self),
                                        integration::Finite(cumulative));
}

// NaN is below every threshold.
bool Passes(float confidence, float threshold) { return confidence >= threshold; }

}  // namespace

CommonRejector::CommonRejector(const yajl::Node& settings, const arch::FilePath&)
    : threshold_(static_cast<float>(settings.Child("cumulative_confidence_threshold").AsDouble())) {
  if (settings.HasChild("confidence_providers")) {
    std::vector<std::string> providers;
    settings.Child("confidence_providers").ToVector(providers);
    providers_.insert(providers.begin(), providers.end());
  }
}

void CommonRejector::Reject(OcrField& field) const {
  float confidence = field.confidence.GetCumulativeConfidence();
  if (!providers_.empty()) {
    confidence = 1.0f;
    for (const ConfidenceEntry& entry : field.confidence.entries) {
      if (providers_.count(entry.class_name) != 0) confidence *= entry.self_confidence;
    }
  }
  if (!Passes(confidence, threshold_)) field.is_accepted = false;
  Append(field, "common", 1.0f, confidence);
}

std::unique_ptr<Rejector> CommonRejector::Create(const yajl::Node& settings, const arch::FilePath& path) const {
  return std::make_unique<CommonRejector>(settings, path);
}

WorstCharacterRejector::WorstCharacterRejector(const yajl::Node& settings, const arch::FilePath&)
    : offset_(internal::Setting(settings, "worst_character_offset").AsInt(0)),
      relevance_level_(
          static_cast<float>(internal::Setting(settings, "recompute_softmax_relevance_level").AsDouble(1.0))),
      recompute_softmax_(internal::Setting(settings, "recompute_softmax").AsBool(false)),
      reject_empty_strings_(internal::Setting(settings, "reject_empty_strings").AsBool(true)),
      set_accept_flag_(internal::Setting(settings, "set_accept_flag").AsBool(false)),
      threshold_(static_cast<float>(internal::Setting(settings, "cumulative_confidence_threshold").AsDouble(1.0))) {}

void WorstCharacterRejector::Reject(OcrField& field) const {
  const float last = field.confidence.GetCumulativeConfidence();
  if (field.value.cells.empty()) {
    const float self = reject_empty_strings_ ? 0.0f : 1.0f;
    const float cumulative = last * self;
    Append(field, "worst_character", self, cumulative);
    field.is_accepted = Passes(cumulative, threshold_);
    return;
  }
  // Everything that can throw comes before the field changes.
  std::vector<float> best;
  best.reserve(field.value.cells.size());
  for (const OcrCell& cell : field.value.cells) {
    if (!recompute_softmax_) {
      best.push_back(cell.GetBestByConfidence().confidence);
      continue;
    }
    OcrCell copy = cell;
    SoftmaxCellConfidences(copy, relevance_level_);
    best.push_back(copy.GetBestByConfidence().confidence);
  }
  std::sort(best.begin(), best.end(), [](float a, float b) { return integration::MoreConfident(b, a); });
  const std::uint64_t offset = static_cast<std::uint64_t>(offset_);
  const float worst = offset < best.size() ? best[offset] : best.back();
  const float cumulative = last * worst;
  Append(field, "worst_character", worst, cumulative);
  if (set_accept_flag_) field.is_accepted = Passes(cumulative, threshold_);
}

std::unique_ptr<Rejector> WorstCharacterRejector::Create(const yajl::Node& settings, const arch::FilePath& path) const {
  return std::make_unique<WorstCharacterRejector>(settings, path);
}

MultiSequenceRejector::MultiSequenceRejector(const yajl::Node& settings, const arch::FilePath& path) {
  const yajl::Node list = settings.Child("rejectors");
  const std::size_t count = list.Length();
  for (std::size_t i = 0; i < count; ++i) {
    const yajl::Node element = list.At(i);
    if (element.IsString()) {
      rejectors_.push_back(Rejector::CreateFromFile(path.GetDirectory() / element.AsString()));
    } else {
      rejectors_.push_back(Rejector::CreateFromConfig(element, path));
    }
  }
}

void MultiSequenceRejector::Reject(OcrField& field) const {
  for (const std::unique_ptr<Rejector>& rejector : rejectors_) rejector->Reject(field);
}

std::unique_ptr<Rejector> MultiSequenceRejector::Create(const yajl::Node& settings, const arch::FilePath& path) const {
  return std::make_unique<MultiSequenceRejector>(settings, path);
}

AttributeRejector::AttributeRejector(const yajl::Node& settings, const arch::FilePath&)
    : key_attribute_(settings.Child("key_attribute").AsString()),
      success_value_(settings.Child("success_value").AsString()) {}

void AttributeRejector::Reject(OcrField& field) const {
  const auto found = field.attributes.find(key_attribute_);
  if (found == field.attributes.end()) return;
  float self = 1.0f;
  if (found->second != success_value_) {
    self = 0.0f;
    field.is_accepted = false;
  }
  Append(field, "attributes", self, field.confidence.GetCumulativeConfidence() * self);
}

std::unique_ptr<Rejector> AttributeRejector::Create(const yajl::Node& settings, const arch::FilePath& path) const {
  return std::make_unique<AttributeRejector>(settings, path);
}

}  // namespace qz::ocr

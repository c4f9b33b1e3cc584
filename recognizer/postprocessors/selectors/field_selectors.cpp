#include "recognizer/postprocessors/selectors/field_selectors.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "arch/component_registry.h"

namespace tolvex_internal {

FieldSelectorPostprocessor::FieldSelectorPostprocessor(const qz::yajl::Node& settings, const qz::arch::FilePath&) {
  allow_incomplete_field_groups_ = settings.Child("allow_incomplete_field_groups").AsBool();
  const qz::yajl::Node groups = settings.Child("exclusive_field_groups");
  exclusive_field_groups_.resize(groups.Length());
  for (std::size_t n = 0; n < exclusive_field_groups_.size(); ++n) {
    groups.At(n).ToVector(exclusive_field_groups_[n]);
    if (exclusive_field_groups_[n].empty()) {
      throw std::runtime_error("FieldSelectorPostprocessor: field group at position " + std::to_string(n) +
                               " cannot be empty");
    }
  }
}

std::unique_ptr<qz::ocr::Postprocessor> FieldSelectorPostprocessor::Create(const qz::yajl::Node& settings,
                                                                           const qz::arch::FilePath& path) const {
  return std::make_unique<FieldSelectorPostprocessor>(settings, path);
}

FieldAlternativesSelectorPostprocessor::FieldAlternativesSelectorPostprocessor(const qz::yajl::Node& settings,
                                                                               const qz::arch::FilePath& path)
    : postprocessor_(qz::arch::CreateFromConfig<qz::ocr::Postprocessor>(settings.MaybeChild("postprocessor"), path)),
      output_field_name_(settings.MaybeChild("output_field_name").AsString()) {
  if (!settings.HasChild("field_scorer")) return;
  const std::string scorer = settings.MaybeChild("field_scorer").AsString();
  if (scorer == "overall") {
    field_scorer_ = FieldScorer::kOverall;
  } else if (scorer == "min_best_cell_variant") {
    field_scorer_ = FieldScorer::kMinBestCellVariant;
  } else {
    throw std::runtime_error(
        "Failed to create FieldAlternativesSelectorPostprocessor. field_scorer node supports overall and "
        "min_best_cell_variant only");
  }
}

std::unique_ptr<qz::ocr::Postprocessor> FieldAlternativesSelectorPostprocessor::Create(
    const qz::yajl::Node& settings, const qz::arch::FilePath& path) const {
  return std::make_unique<FieldAlternativesSelectorPostprocessor>(settings, path);
}

std::string FieldAlternativesSelectorPostprocessor::SelectBestField(const qz::ocr::OcrFieldCollection& fields) const {
  float best = std::numeric_limits<float>::lowest();
  const std::string* chosen = nullptr;
  for (const auto& [name, field] : fields) {
    if (field.value.cells.empty()) continue;
    float score = 0.0f;
    if (field_scorer_ == FieldScorer::kOverall) {
      score = field.confidence.GetCumulativeConfidence();
    } else {
      score = std::numeric_limits<float>::max();
      for (const qz::ocr::OcrCell& cell : field.value.cells) {
        score = std::min(score, cell.GetBestByConfidence().confidence);
      }
    }
    if (score > best) {
      best = score;
      chosen = &name;
    }
  }
  return chosen != nullptr ? *chosen : std::string();
}

CheckboxPostprocessor::CheckboxPostprocessor(const qz::yajl::Node& settings, const qz::arch::FilePath&)
    : output_field_name_(settings.Child("output_field_name").AsString()),
      target_value_(settings.Child("target_value").AsString()) {
  const qz::yajl::Node values = settings.Child("field_name_to_value");
  std::vector<std::string> names;
  values.GetKeys(names);
  for (const std::string& name : names) field_name_to_value_[name] = values.Child(name).AsString();
}

std::unique_ptr<qz::ocr::Postprocessor> CheckboxPostprocessor::Create(const qz::yajl::Node& settings,
                                                                      const qz::arch::FilePath& path) const {
  return std::make_unique<CheckboxPostprocessor>(settings, path);
}

}  // namespace tolvex_internal

#include "recognizer/postprocessors/selectors/field_selectors.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "arch/component_registry.h"

namespace tolvex_internal {

FieldSelectorPostprocessor::FieldSelectorPostprocessor(const qz::yajl::Node& settings, const qz::arch::FilePath&) {
  settings_.allow_incomplete_field_groups = settings.Child("allow_incomplete_field_groups").AsBool();
  const qz::yajl::Node groups = settings.Child("exclusive_field_groups");
  std::vector<std::vector<std::string>>& read = settings_.exclusive_field_groups;
  read.resize(groups.Length());
  for (std::size_t n = 0; n < read.size(); ++n) {
    groups.At(n).ToVector(read[n]);
    if (read[n].empty()) {
      throw std::runtime_error("FieldSelectorPostprocessor: field group at position " + std::to_string(n) +
                               " cannot be empty");
    }
  }
}

FieldAlternativesSelectorPostprocessor::FieldAlternativesSelectorPostprocessor(const qz::yajl::Node& settings,
                                                                               const qz::arch::FilePath& path) {
  settings_.postprocessor = qz::arch::CreateFromConfig<qz::ocr::Postprocessor>(settings.MaybeChild("postprocessor"), path);
  settings_.output_field_name = settings.MaybeChild("output_field_name").AsString();
  if (!settings.HasChild("field_scorer")) return;
  const std::string scorer = settings.MaybeChild("field_scorer").AsString();
  if (scorer == "overall") {
    settings_.field_scorer = FieldScorer::kOverall;
  } else if (scorer == "min_best_cell_variant") {
    settings_.field_scorer = FieldScorer::kMinBestCellVariant;
  } else {
    throw std::runtime_error(
        "Failed to create FieldAlternativesSelectorPostprocessor. field_scorer node supports overall and "
        "min_best_cell_variant only");
  }
}

std::string FieldAlternativesSelectorPostprocessor::SelectBestField(const qz::ocr::OcrFieldCollection& fields) const {
  float best = std::numeric_limits<float>::lowest();
  const std::string* chosen = nullptr;
  for (const auto& [name, field] : fields) {
    if (field.value.cells.empty()) continue;
    float score = 0.0f;
    if (settings_.field_scorer == FieldScorer::kOverall) {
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

CheckboxPostprocessor::CheckboxPostprocessor(const qz::yajl::Node& settings, const qz::arch::FilePath&) {
  settings_.output_field_name = settings.Child("output_field_name").AsString();
  settings_.target_value = settings.Child("target_value").AsString();
  const qz::yajl::Node values = settings.Child("field_name_to_value");
  std::vector<std::string> names;
  values.GetKeys(names);
  for (const std::string& name : names) settings_.field_name_to_value[name] = values.Child(name).AsString();
}

}  // namespace tolvex_internal

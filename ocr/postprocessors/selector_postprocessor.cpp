#include "ocr/postprocessors/selector_postprocessor.h"

namespace qz::ocr {

SelectorPostprocessor::SelectorPostprocessor(const yajl::Node& settings, const arch::FilePath&)
    : settings_(internal::ReadSelectorSettings(settings, internal::SettingsOrder::kRemovalFirst)) {}

void SelectorPostprocessor::Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>&) const {
  // Ranking by mean confidence leaves every ranked value sorted by
  // confidence, chosen or not.
  if (settings_.selection_method == internal::SelectionMethod::by_mean_confidence) {
    for (auto& [name, field] : fields) {
      if (!field.value.cells.empty()) OcrString::SortVariantsByConfidence(field.value);
    }
  }
  const std::string chosen = internal::SelectField(fields, settings_.selection_method);
  if (chosen.empty()) return;
  internal::StoreSelectedField(fields, fields.at(chosen), settings_);
}

std::unique_ptr<Postprocessor> SelectorPostprocessor::Create(const yajl::Node& settings,
                                                             const arch::FilePath& path) const {
  return std::make_unique<SelectorPostprocessor>(settings, path);
}

}  // namespace qz::ocr

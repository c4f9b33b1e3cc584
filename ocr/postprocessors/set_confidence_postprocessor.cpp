#include "ocr/postprocessors/set_confidence_postprocessor.h"

#include "ocr/internal/settings.h"

namespace qz::ocr {

SetConfidencePostprocessor::SetConfidencePostprocessor(const yajl::Node& settings, const arch::FilePath&) {
  if (settings.HasChild("if_field_empty")) if_field_empty_ = settings.Child("if_field_empty").AsBool();
  confidence_ = static_cast<float>(internal::Setting(settings, "confidence").AsDouble());
}

void SetConfidencePostprocessor::Postprocess(OcrFieldCollection& fields,
                                             const std::map<std::string, std::string>&) const {
  for (auto& [name, field] : fields) {
    if (if_field_empty_ && !field.value.cells.empty()) continue;
    field.confidence.entries.assign(1, ConfidenceEntry("", "", confidence_, confidence_));
  }
}

std::unique_ptr<Postprocessor> SetConfidencePostprocessor::Create(const yajl::Node& settings,
                                                                  const arch::FilePath& path) const {
  return std::make_unique<SetConfidencePostprocessor>(settings, path);
}

}  // namespace qz::ocr

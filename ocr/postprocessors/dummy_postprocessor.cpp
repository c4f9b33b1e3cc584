#include "ocr/postprocessors/dummy_postprocessor.h"

#include <utility>

#include "ocr/internal/settings.h"

namespace qz::ocr {

DummyPostprocessor::DummyPostprocessor(const yajl::Node& settings, const arch::FilePath&) {
  const yajl::Node insert_fields = internal::Setting(settings, "insert_fields");
  if (insert_fields.IsObject()) insert_fields_ = internal::ReadStringMembers(insert_fields);
}

void DummyPostprocessor::Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>&) const {
  for (auto& [name, field] : fields) field.confidence.Append(kPostprocessorClassName, "dummy", 1.0);
  for (const auto& [name, text] : insert_fields_) {
    OcrField& field = fields[name];
    OcrString value(text);
    field.value = std::move(value);
    field.attributes["CorrespondingRawFieldNames"] = "NO_RAW_FIELDS";
  }
}

std::unique_ptr<Postprocessor> DummyPostprocessor::Create(const yajl::Node& settings,
                                                          const arch::FilePath& path) const {
  return std::make_unique<DummyPostprocessor>(settings, path);
}

}  // namespace qz::ocr

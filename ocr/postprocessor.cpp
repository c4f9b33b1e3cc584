#include "ocr/postprocessor.h"

#include <utility>

namespace qz::ocr {

namespace {

// Runs `run` on a field made of the value and a default trail; the value
// comes back (changed, or as it was when `run` throws) whatever happens.
template <typename Run>
void RunOnValue(OcrString& value, Run&& run) {
  OcrField field(std::move(value), ConfidenceInfo(), true, false);
  struct GiveBack {
    OcrString& value;
    OcrField& field;
    ~GiveBack() { value = std::move(field.value); }
  } give_back{value, field};
  run(field);
}

}  // namespace

void Postprocessor::PostprocessAlone(OcrField& field, const std::string& name,
                                     const std::map<std::string, std::string>& options) const {
  OcrFieldCollection fields;
  fields.emplace(name, field);
  Postprocess(fields, options);
  // The collection is dropped, so its entry moves rather than being copied.
  const auto found = fields.find(name);
  field = found != fields.end() ? std::move(found->second) : OcrField();
}

void Postprocessor::PostprocessField(OcrField& field, const std::map<std::string, std::string>& options) const {
  PostprocessAlone(field, kSingleFieldName, options);
}

void Postprocessor::PostprocessNamedField(OcrField& field, const std::string& name,
                                          const std::map<std::string, std::string>& options) const {
  PostprocessAlone(field, name, options);
}

void Postprocessor::PostprocessString(OcrString& value, const std::map<std::string, std::string>& options) const {
  // The base wrapper itself, whatever an implementation made of its own.
  RunOnValue(value, [&](OcrField& field) { Postprocessor::PostprocessField(field, options); });
}

void Postprocessor::PostprocessNamedString(OcrString& value, const std::string& name,
                                           const std::map<std::string, std::string>& options) const {
  RunOnValue(value, [&](OcrField& field) { Postprocessor::PostprocessNamedField(field, name, options); });
}

}  // namespace qz::ocr

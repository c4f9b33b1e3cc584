#include <stdexcept>

#include "mrz/postprocessors/mrz_field_postprocessors.h"

namespace qz::ocr {

ValidateFieldsPostprocessor::ValidateFieldsPostprocessor(const yajl::Node& settings, const arch::FilePath&)
    : type_field_name_(settings.Child("type_field_name").AsString()) {
  const yajl::Node sets = settings.Child("dictionary_sets");
  std::vector<std::string> types;
  sets.GetKeys(types);
  for (std::size_t i = 0; i < types.size(); ++i) {
    const yajl::Node set = sets.At(i);
    ParameterSet parameters;
    const yajl::Node list = set.Child("fields_list");
    std::vector<std::string> names;
    list.GetKeys(names);
    for (std::size_t j = 0; j < names.size(); ++j) parameters.salient_fields.emplace_back(names[j], list.At(j).AsDouble());
    parameters.salient_fields_threshold = set.Child("salient_fields_threshold").AsInt();
    if (!parameter_sets_.emplace(types[i], std::move(parameters)).second) {
      throw std::runtime_error("Mrz_type: " + types[i] + " is already exists");
    }
  }
}

void ValidateFieldsPostprocessor::Postprocess(OcrFieldCollection& fields,
                                              const std::map<std::string, std::string>&) const {
  const auto type_field = fields.find(type_field_name_);
  if (type_field == fields.end()) throw std::invalid_argument("Missing field: " + type_field_name_);
  const std::string type = OcrString::GetBestString(type_field->second.value);
  const auto parameters = parameter_sets_.find(type);
  if (parameters == parameter_sets_.end()) throw std::runtime_error("Parameters are not defined for type: " + type);

  int count = 0;
  for (const auto& [name, threshold] : parameters->second.salient_fields) {
    const auto field = fields.find(name);
    if (field == fields.end()) continue;
    // An empty trail reads as 0; a NaN confidence never reaches a threshold.
    const auto confidence = static_cast<double>(field->second.confidence.GetCumulativeConfidence());
    if (confidence >= threshold) ++count;
  }
  if (count >= parameters->second.salient_fields_threshold) return;

  OcrField status;
  const auto previous = fields.find("mrz_status");
  if (previous != fields.end()) status = previous->second;
  fields.clear();
  if (status.value.cells.empty()) return;
  status.attributes.clear();
  status.value = OcrString("rejected");
  status.attributes["reason"] = "rejected by low mrz fields confidence";
  fields.emplace("mrz_status", std::move(status));
}

std::unique_ptr<Postprocessor> ValidateFieldsPostprocessor::Create(const yajl::Node& settings,
                                                                   const arch::FilePath& path) const {
  return std::make_unique<ValidateFieldsPostprocessor>(settings, path);
}

}  // namespace qz::ocr

#include "recognizer/postprocessing/tmpl_postprocessor.h"

#include <algorithm>
#include <vector>

#include "recognizer/postprocessing/internal/name_sets.h"

namespace tolvex_internal {

TemplateIntegrationResources::TemplateIntegrationResources(const qz::yajl::Node& node, qz::common::Size size,
                                                           const qz::arch::FilePath& base)
    : template_size(size) {
  integrator.SetPath(base / node.Child("integrator").AsString());
  config_path = base / node.Child("config").AsString();
  params = integrator.Get()->LoadFieldRequirements(config_path);
}

TmplPostprocessor::TmplPostprocessor(const qz::yajl::Node& node, const qz::arch::FilePath& base,
                                     const std::string& document_name,
                                     const std::unique_ptr<DocumentTemplate>* document_template_entry)
    : name(document_name), document_template(document_template_entry) {
  // Arrays are one alternative each; the strings together make one more,
  // last.
  expected_fields = internal::ReadNameSets(node.Child("expected_fields"));

  const qz::yajl::Node formatter_list = node.Child("formatters");
  formatters = std::make_unique<PostprocessorSlotList<qz::ocr::Postprocessor>>();
  ReadPostprocessorSlots(*formatters, base, formatter_list, "");

  SetComponentPaths(node.Child("integrators"), base, integrators);
  SetComponentPaths(node.Child("image_integrators"), base, image_integrators);

  if (node.HasChild("template_integrator")) {
    template_integrator = std::make_shared<TemplateIntegrationResources>(
        node.Child("template_integrator"), (*document_template)->GetSize(), base);
  }

  std::vector<std::string> keys;
  node.Child("fields").GetKeys(keys);
  fields.insert(keys.begin(), keys.end());

  const ExternalForensicConfig external(node, base, "external_forensic");
  if (!external.missing) {
    external.ReadFormatters(*formatters);
    external.ReadIntegrators(integrators);
    external.ReadImageIntegrators(image_integrators);
    external.ReadFields(fields);
  }
}

TmplPostprocessor::~TmplPostprocessor() = default;

std::set<std::string> TmplPostprocessor::GetRequiredFields(const std::set<std::string>& document_fields) const {
  std::set<std::string> known = fields;
  for (const auto& slot : formatters->slots) {
    known.insert(slot->input_fields.begin(), slot->input_fields.end());
    known.insert(slot->output_fields.begin(), slot->output_fields.end());
  }
  std::set<std::string> result;
  for (const std::string& name : known) {
    if (document_fields.count(name) != 0) result.insert(name);
  }
  for (auto slot = formatters->slots.rbegin(); slot != formatters->slots.rend(); ++slot) {
    bool produces = false;
    for (const std::string& output : (*slot)->output_fields) produces = produces || result.count(output) != 0;
    const std::vector<std::string>& inputs = (*slot)->input_fields;
    if (produces) {
      result.insert(inputs.begin(), inputs.end());
    } else if (std::find(inputs.begin(), inputs.end(), kDocumentTypeField) != inputs.end()) {
      result.insert(kDocumentTypeField);
    }
  }
  return result;
}

}  // namespace tolvex_internal

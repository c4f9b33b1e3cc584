// "multi_attributes": one child session per attribute name of the found
// template, and their attributes gathered.

#include <stdexcept>

#include "arch/component_storage.h"
#include "recognizer/template_image/attributes_integrators.h"

namespace tolvex_internal {

MultiAttributesTemplateImageIntegrator::MultiAttributesTemplateImageIntegrator(const qz::yajl::Node& settings,
                                                                               const qz::arch::FilePath& path) {
  const qz::yajl::Node list = settings.Child("attributes_list");
  for (std::size_t i = 0; i < list.Length(); ++i) {
    const qz::yajl::Node entry = list.At(i);
    if (!entry.IsString()) throw std::runtime_error("Node 'attributes_list' must contain path to attribute integrator");
    children_[entry.GetName()].SetPath(path / entry.AsString());
  }
}

std::unique_ptr<TemplateImageIntegratorSession> MultiAttributesTemplateImageIntegrator::SpawnSession(
    std::shared_ptr<const TemplateFieldRequirements> /*requirements*/, qz::common::Size /*tpl_size*/) const {
  return std::make_unique<MultiAttributesTemplateImageIntegratorSession>(children_);
}

std::unique_ptr<TemplateImageIntegrator> MultiAttributesTemplateImageIntegrator::Create(
    const qz::yajl::Node& settings, const qz::arch::FilePath& path) const {
  return std::make_unique<MultiAttributesTemplateImageIntegrator>(settings, path);
}

MultiAttributesTemplateImageIntegratorSession::MultiAttributesTemplateImageIntegratorSession(
    MultiAttributesTemplateImageIntegrator::Children& children)
    : children_(children) {}

void MultiAttributesTemplateImageIntegratorSession::PushImage(
    qz::tplfinder::Template& tpl, const PixImg& image, real32_t focus_scale,
    const std::map<std::string, bool>& terminal_fields, const qz::fpw::PhysicalFieldMap& physical_fields,
    const std::map<std::string, StringField>& string_fields, const std::string& name,
    const std::map<std::string, std::string>& options) {
  // The names are taken first: a child may change the template's attributes.
  std::vector<std::string> names;
  for (const auto& attribute : tpl.attributes) names.push_back(attribute.first);
  for (const std::string& attribute : names) {
    auto session = sessions_.find(attribute);
    if (session == sessions_.end()) {
      auto child = children_.find(attribute);
      if (child == children_.end()) child = children_.find("__default__");
      if (child == children_.end()) continue;
      session = sessions_.emplace(attribute, child->second.Get()->SpawnSession(nullptr, qz::common::Size())).first;
    }
    session->second->PushImage(tpl, image, focus_scale, terminal_fields, physical_fields, string_fields, name,
                               options);
  }
  for (const auto& [attribute, session] : sessions_) {
    const std::map<std::string, std::string> attributes = session->GetResult().attributes;
    for (const auto& [key, value] : attributes) {
      const auto present = result_.attributes.find(key);
      if (present == result_.attributes.end()) {
        result_.attributes.emplace(key, value);
      } else if (key == attribute) {
        present->second = value;
      }
    }
  }
  result_.weight += 1.0;
}

void MultiAttributesTemplateImageIntegratorSession::Reset() { result_ = ImageIntegrationResult(); }

}  // namespace tolvex_internal

#include "ocr/field_integration/text_fields_integrator.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "arch/load_guard.h"
#include "common/json_document.h"

namespace qz::ocr {

TextFieldsIntegratorSession::~TextFieldsIntegratorSession() = default;

void TextFieldsIntegratorSession::AddFields(const OcrFieldCollection& fields) {
  for (const auto& [name, field] : fields) {
    auto session = sessions_.find(name);
    if (session == sessions_.end()) {
      auto entry = entries_->find(name);
      if (entry == entries_->end()) entry = entries_->find("__default__");
      session = sessions_.emplace(name, entry->second.Get()->CreateSession({}, {})).first;
    }
    session->second->AddField(field, {}, {});
  }
}

void TextFieldsIntegratorSession::GetResult(std::map<std::string, OcrFieldIntegrationResult>& out) const {
  for (const auto& [name, session] : sessions_) {
    if (out.find(name) == out.end()) out.emplace(name, session->GetResult());
  }
}

void TextFieldsIntegratorSession::Reset() {
  for (auto& entry : sessions_) entry.second->Reset();
}

TextFieldsIntegrator::TextFieldsIntegrator(const yajl::Node& node, const arch::FilePath& base) {
  std::vector<std::string> names;
  node.GetKeys(names);
  for (const std::string& name : names) {
    entries_[name].SetPath(base / node.MaybeChild(name).AsString());
  }
  if (entries_.find("__default__") == entries_.end()) {
    throw std::runtime_error("Failed to configure TextFieldsIntegrator. Default integrator should be specified");
  }
}

TextFieldsIntegrator::~TextFieldsIntegrator() = default;

std::unique_ptr<TextFieldsIntegratorSession> TextFieldsIntegrator::CreateSession() const {
  return std::make_unique<TextFieldsIntegratorSession>(entries_);
}

OcrFieldRejectorsMap::OcrFieldRejectorsMap(const yajl::Node& node, const arch::FilePath& base) {
  std::vector<std::string> names;
  node.GetKeys(names);
  if (std::find(names.begin(), names.end(), "__default__") == names.end()) {
    throw std::runtime_error("FieldRejector: \"__default__\" rejector not found.");
  }
  for (const std::string& name : names) {
    const yajl::Node member = node.MaybeChild(name);
    if (!member.IsString()) throw std::runtime_error("FieldRejector: config_node[key] isn't string");
    entries_[name].SetPath(base / member.AsString());
  }
}

std::unique_ptr<OcrFieldRejectorsMap> OcrFieldRejectorsMap::CreateFromFile(const arch::FilePath& path) {
  const arch::LoadGuard guard(arch::kConfigurationFileLoad, path.GetLoader().get(), path.GetPath());
  const yajl::Document document = yajl::LoadDocument(path);
  return std::make_unique<OcrFieldRejectorsMap>(yajl::Node(document), path.GetDirectory());
}

void OcrFieldRejectorsMap::Reject(const std::string& field_name, OcrField& field) const {
  auto entry = entries_.find(field_name);
  if (entry == entries_.end()) entry = entries_.find("__default__");
  entry->second.Get()->Reject(field);
}

}  // namespace qz::ocr

template <>
std::shared_ptr<qz::ocr::OcrFieldRejectorsMap> qz::arch::CreateComponent<qz::ocr::OcrFieldRejectorsMap>(
    const qz::arch::FilePath& file) {
  return qz::ocr::OcrFieldRejectorsMap::CreateFromFile(file);
}

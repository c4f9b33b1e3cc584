#include "id/engine/document_info_impl.h"

#include <utility>

#include "id/engine/api_text.h"

namespace qz::id {

IdDocumentInfoImpl::IdDocumentInfoImpl() : has_rfid_(-1) {}

IdDocumentInfoImpl::IdDocumentInfoImpl(std::string name, std::string description,
                                       std::int32_t has_rfid,
                                       std::set<std::string>&& prado_links,
                                       std::set<std::string>&& template_names,
                                       std::map<std::string, float>&& field_thresholds)
    : name_(std::move(name)),
      description_(std::move(description)),
      has_rfid_(has_rfid),
      prado_links_(std::move(prado_links)),
      template_names_(std::move(template_names)),
      field_thresholds_(std::move(field_thresholds)) {}

IdDocumentInfoImpl::~IdDocumentInfoImpl() = default;

const char* IdDocumentInfoImpl::GetDocumentName() const { return name_.c_str(); }
const char* IdDocumentInfoImpl::GetDocumentDescription() const { return description_.c_str(); }
std::int32_t IdDocumentInfoImpl::GetHasRfid() const { return has_rfid_; }
const common::StringsSet& IdDocumentInfoImpl::GetPradoLinks() const { return prado_links_; }
const common::StringsSet& IdDocumentInfoImpl::GetTemplateNames() const { return template_names_; }

float IdDocumentInfoImpl::GetFieldConfidenceThreshold(const char* field_name) const {
  const auto found = field_thresholds_.find(ApiText(field_name));
  return found == field_thresholds_.end() ? -1.0f : found->second;
}

}  // namespace qz::id

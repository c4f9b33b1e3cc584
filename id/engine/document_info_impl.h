#pragma once
// The engine's description of one document type, built by an internal engine
// from the recognizer's document model when it initialises.

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "common/strings_set.h"
#include "id/id_document_info.h"

namespace qz::id {

class IdDocumentInfoImpl : public IdDocumentInfo {
 public:
  // Empty strings and sets, has-rfid -1: only a target of an assignment.
  IdDocumentInfoImpl();
  IdDocumentInfoImpl(std::string name, std::string description, std::int32_t has_rfid,
                     std::set<std::string>&& prado_links, std::set<std::string>&& template_names,
                     std::map<std::string, float>&& field_thresholds);
  IdDocumentInfoImpl(const IdDocumentInfoImpl& other) = default;
  IdDocumentInfoImpl& operator=(const IdDocumentInfoImpl& other) = default;
  ~IdDocumentInfoImpl() override;

  const char* GetDocumentName() const override;
  const char* GetDocumentDescription() const override;
  std::int32_t GetHasRfid() const override;
  const common::StringsSet& GetPradoLinks() const override;
  const common::StringsSet& GetTemplateNames() const override;
  float GetFieldConfidenceThreshold(const char* field_name) const override;

 private:
  std::string name_;
  std::string description_;
  std::int32_t has_rfid_;
  common::StringsSetImpl prado_links_;
  common::StringsSetImpl template_names_;
  std::map<std::string, float> field_thresholds_;
};

}  // namespace qz::id

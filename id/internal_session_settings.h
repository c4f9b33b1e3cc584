#pragma once
// The settings of one recognizer session, and how a document session's public
// settings fill them: which document types the recognizer may recognise,
// which of their fields and forensic fields it must not produce, its options
// and the forensic checks it may report.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "id/engine/persistent_session_settings_impl.h"
#include "id/id_session_settings.h"

namespace tolvex_internal {

// What the recognizer's document collection answers about the fields of a
// document type; an unknown type raises the collection's error.
class DocumentFieldQueries {
 public:
  virtual ~DocumentFieldQueries() = default;
  virtual const std::set<std::string>& GetSupportedOutputFields(
      const std::string& document_type) const = 0;
  virtual const std::set<std::string>& GetSupportedForensicFields(
      const std::string& document_type) const = 0;
};

struct InternalSessionSettings {
  std::map<std::string, std::string> options;
  std::vector<std::string> enabled_document_types;
  std::shared_ptr<const DocumentFieldQueries> document_collection;
  std::map<std::string, std::set<std::string>> disabled_fields;
  std::map<std::string, std::set<std::string>> disabled_forensic_fields;
  std::map<std::string, std::set<std::string>> other_field_sets;
  qz::id::ForensicCheckTable forensic_checks;
};

}  // namespace tolvex_internal

namespace qz::id {

// `settings` must be an IdSessionSettingsImpl (else std::bad_cast before
// anything changes). The enabled document types of the current mode, and the
// supported minus enabled fields of each, replace those of `internal` only
// when all are known; the forensic check table is copied; every option of
// `settings` is set over the recognizer's defaults.
void FillInternalSessionSettings(IdSessionSettings& settings,
                                 tolvex_internal::InternalSessionSettings& internal);

}  // namespace qz::id

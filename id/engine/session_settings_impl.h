#pragma once
// The engine's session settings. Options, the current mode, the enabled
// document types of every mode, the field choices of every mode and document
// type, and the forensics switch belong to each object; the engine-wide tables
// are shared by every copy.

#include <map>
#include <memory>
#include <set>
#include <string>

#include "id/engine/file_analysis_session_settings_impl.h"
#include "id/engine/persistent_session_settings_impl.h"
#include "id/id_session_settings.h"

namespace qz::id {

class IdSessionSettingsImpl : public IdSessionSettings {
 public:
  using NameSet = std::set<std::string>;
  using OptionMap = std::map<std::string, std::string>;

  IdSessionSettingsImpl();
  // Deep copies, except the shared tables; a companion is copied too.
  IdSessionSettingsImpl(const IdSessionSettingsImpl& other);
  IdSessionSettingsImpl& operator=(const IdSessionSettingsImpl& other) = delete;
  ~IdSessionSettingsImpl() override;

  IdSessionSettingsImpl* Clone() const override;

  std::int64_t GetOptionsCount() const override;
  const char* GetOption(const char* name) const override;
  bool HasOption(const char* name) const override;
  void SetOption(const char* name, const char* value) override;
  void RemoveOption(const char* name) override;
  common::StringsMapIterator OptionsBegin() const override;
  common::StringsMapIterator OptionsEnd() const override;

  std::int64_t GetSupportedModesCount() const override;
  bool HasSupportedMode(const char* mode) const override;
  common::StringsSetIterator SupportedModesBegin() const override;
  common::StringsSetIterator SupportedModesEnd() const override;
  const char* GetCurrentMode() const override;
  void SetCurrentMode(const char* mode) override;

  std::int64_t GetInternalEnginesCount() const override;
  bool HasInternalEngine(const char* engine_name) const override;
  common::StringsSetIterator InternalEnginesBegin() const override;
  common::StringsSetIterator InternalEnginesEnd() const override;

  std::int64_t GetSupportedDocumentTypesCount(const char* engine_name) const override;
  bool HasSupportedDocumentType(const char* engine_name, const char* document_type) const override;
  common::StringsSetIterator SupportedDocumentTypesBegin(const char* engine_name) const override;
  common::StringsSetIterator SupportedDocumentTypesEnd(const char* engine_name) const override;

  std::int64_t GetEnabledDocumentTypesCount() const override;
  bool HasEnabledDocumentType(const char* document_type) const override;
  common::StringsSetIterator EnabledDocumentTypesBegin() const override;
  common::StringsSetIterator EnabledDocumentTypesEnd() const override;
  void AddEnabledDocumentTypes(const char* mask) override;
  void RemoveEnabledDocumentTypes(const char* mask) override;
  const IdDocumentInfo& GetDocumentInfo(const char* document_type) const override;

  std::int64_t GetSupportedFieldsCount(const char* document_type) const override;
  bool HasSupportedField(const char* document_type, const char* field_name) const override;
  common::StringsSetIterator SupportedFieldsBegin(const char* document_type) const override;
  common::StringsSetIterator SupportedFieldsEnd(const char* document_type) const override;
  IdFieldType GetFieldType(const char* document_type, const char* field_name) const override;
  std::int64_t GetEnabledFieldsCount(const char* document_type) const override;
  bool HasEnabledField(const char* document_type, const char* field_name) const override;
  common::StringsSetIterator EnabledFieldsBegin(const char* document_type) const override;
  common::StringsSetIterator EnabledFieldsEnd(const char* document_type) const override;
  void EnableField(const char* document_type, const char* field_name) override;
  void DisableField(const char* document_type, const char* field_name) override;

  bool IsForensicsEnabled() const override;
  void EnableForensics() override;
  void DisableForensics() override;

  std::int64_t GetSupportedForensicFieldsCount(const char* document_type) const override;
  bool HasSupportedForensicField(const char* document_type, const char* field_name) const override;
  common::StringsSetIterator SupportedForensicFieldsBegin(const char* document_type) const override;
  common::StringsSetIterator SupportedForensicFieldsEnd(const char* document_type) const override;
  IdFieldType GetForensicFieldType(const char* document_type,
                                   const char* field_name) const override;
  std::int64_t GetEnabledForensicFieldsCount(const char* document_type) const override;
  bool HasEnabledForensicField(const char* document_type, const char* field_name) const override;
  common::StringsSetIterator EnabledForensicFieldsBegin(const char* document_type) const override;
  common::StringsSetIterator EnabledForensicFieldsEnd(const char* document_type) const override;
  void EnableForensicField(const char* document_type, const char* field_name) override;
  void DisableForensicField(const char* document_type, const char* field_name) override;

  common::StringsSetIterator DocumentTypeMasksBegin() const override;
  common::StringsSetIterator DocumentTypeMasksEnd() const override;

  // ---- for the engine and the sessions ----------------------------------------------
  const OptionMap& GetOptions() const { return options_; }
  // The engine adds option defaults here; the rules of SetOption do not apply.
  OptionMap& GetOptions() { return options_; }
  // Replaces the whole option map (no SetOption rules, the switch untouched),
  // then hands every given option that the companion knows to the companion.
  void SetOptions(const OptionMap& options);
  // Sets the lock; nothing clears it. While it is set the switch cannot change.
  void LockForensics();
  // Installs a copy of `prototype` as the image-QA companion and copies its
  // options in as "common." + name.
  void SetImageqaSettings(const IdFileAnalysisSessionSettingsImpl& prototype);
  // InternalException when there is no companion.
  IdFileAnalysisSessionSettingsImpl& GetImageqaSettings() const;
  const ForensicCheckTable& GetForensicChecks() const;
  // Shares the tables and empties the enabled document types of every
  // supported mode.
  void AttachPersistentSettings(std::shared_ptr<IdPersistentSessionSettingsImpl> tables);

  // The enabled document types of the current mode.
  const NameSet& GetEnabledDocumentTypesSet() const;
  const NameSet& GetEnabledFieldsSet(const char* document_type) const;
  const NameSet& GetEnabledForensicFieldsSet(const char* document_type) const;

 private:
  using FieldOverrides = std::map<std::string, std::map<std::string, NameSet>>;

  const IdPersistentSessionSettingsImpl& Tables() const;
  const NameSet& EnginesOfCurrentMode() const;
  const NameSet& DocumentTypesOfEngine(const char* operation, const std::string& engine) const;
  const IdInternalEngine& ResolveDocumentType(const char* operation,
                                              const std::string& document_type) const;
  const NameSet& SupportedSet(const char* operation, const std::string& document_type,
                              bool forensic) const;
  const NameSet& EnabledSet(const char* operation, const std::string& document_type,
                            bool forensic) const;
  void ChangeField(const char* operation, const std::string& document_type,
                   const std::string& field, bool forensic, bool enable);
  bool RoutesToCompanion(const std::string& document_type) const;
  void SetForensicsSwitch(const char* operation, const char* verb, bool enabled);

  OptionMap options_;
  std::string current_mode_;
  std::map<std::string, NameSet> enabled_document_types_;
  FieldOverrides enabled_fields_;
  FieldOverrides enabled_forensic_fields_;
  bool forensics_enabled_;
  bool forensics_locked_;
  std::shared_ptr<IdPersistentSessionSettingsImpl> tables_;
  std::unique_ptr<IdFileAnalysisSessionSettingsImpl> imageqa_;
};

}  // namespace qz::id

#pragma once
// Settings of the image-file analysis. The same class is the image-QA
// companion that document session settings may carry.

#include <map>
#include <set>
#include <string>

#include "id/id_file_analysis_session_settings.h"

namespace qz::id {

class IdFileAnalysisSessionSettingsImpl : public IdFileAnalysisSessionSettings {
 public:
  IdFileAnalysisSessionSettingsImpl();
  IdFileAnalysisSessionSettingsImpl(std::map<std::string, std::string> options,
                                    std::set<std::string> supported_fields,
                                    std::set<std::string> enabled_fields);
  IdFileAnalysisSessionSettingsImpl(const IdFileAnalysisSessionSettingsImpl& other) = default;
  IdFileAnalysisSessionSettingsImpl& operator=(const IdFileAnalysisSessionSettingsImpl& other) =
      default;
  ~IdFileAnalysisSessionSettingsImpl() override;

  IdFileAnalysisSessionSettingsImpl* Clone() const override;

  std::int64_t GetOptionsCount() const override;
  const char* GetOption(const char* name) const override;
  bool HasOption(const char* name) const override;
  void SetOption(const char* name, const char* value) override;
  void RemoveOption(const char* name) override;
  common::StringsMapIterator OptionsBegin() const override;
  common::StringsMapIterator OptionsEnd() const override;

  std::int64_t GetSupportedFieldsCount() const override;
  bool HasSupportedField(const char* name) const override;
  common::StringsSetIterator SupportedFieldsBegin() const override;
  common::StringsSetIterator SupportedFieldsEnd() const override;

  std::int64_t GetEnabledFieldsCount() const override;
  bool HasEnabledField(const char* name) const override;
  common::StringsSetIterator EnabledFieldsBegin() const override;
  common::StringsSetIterator EnabledFieldsEnd() const override;
  void EnableField(const char* name) override;
  void DisableField(const char* name) override;

  const std::map<std::string, std::string>& GetOptions() const { return options_; }
  const std::set<std::string>& GetSupportedFields() const { return supported_fields_; }
  const std::set<std::string>& GetEnabledFields() const { return enabled_fields_; }

 private:
  std::map<std::string, std::string> options_;
  std::set<std::string> supported_fields_;
  std::set<std::string> enabled_fields_;
};

}  // namespace qz::id

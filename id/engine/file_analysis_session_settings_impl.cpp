#include "id/engine/file_analysis_session_settings_impl.h"

#include <utility>

#include "common/exceptions.h"
#include "id/engine/api_text.h"

namespace qz::id {

IdFileAnalysisSessionSettingsImpl::IdFileAnalysisSessionSettingsImpl() = default;

IdFileAnalysisSessionSettingsImpl::IdFileAnalysisSessionSettingsImpl(
    std::map<std::string, std::string> options, std::set<std::string> supported_fields,
    std::set<std::string> enabled_fields)
    : options_(std::move(options)),
      supported_fields_(std::move(supported_fields)),
      enabled_fields_(std::move(enabled_fields)) {}

IdFileAnalysisSessionSettingsImpl::~IdFileAnalysisSessionSettingsImpl() = default;

IdFileAnalysisSessionSettingsImpl* IdFileAnalysisSessionSettingsImpl::Clone() const {
  return new IdFileAnalysisSessionSettingsImpl(*this);
}

std::int64_t IdFileAnalysisSessionSettingsImpl::GetOptionsCount() const {
  return static_cast<std::int64_t>(options_.size());
}

const char* IdFileAnalysisSessionSettingsImpl::GetOption(const char* name) const {
  const std::string key = ApiText(name);
  const auto found = options_.find(key);
  if (found == options_.end()) {
    Raise<common::InvalidKeyException>("ImageqaSessionSettings::GetOption: no option with name " +
                                       key);
  }
  return found->second.c_str();
}

bool IdFileAnalysisSessionSettingsImpl::HasOption(const char* name) const {
  return options_.count(ApiText(name)) != 0;
}

void IdFileAnalysisSessionSettingsImpl::SetOption(const char* name, const char* value) {
  const std::string key = ApiText(name);
  std::string text = ApiText(value);
  const auto found = options_.find(key);
  if (found == options_.end()) {
    Raise<common::InvalidKeyException>("ImageqaSessionSettings::SetOption: no option with name " +
                                       key);
  }
  found->second.swap(text);
}

void IdFileAnalysisSessionSettingsImpl::RemoveOption(const char* name) {
  const std::string key = ApiText(name);
  if (options_.erase(key) == 0) {
    Raise<common::InvalidKeyException>(
        "ImageqaSessionSettings::RemoveOption: no option with name " + key);
  }
}

common::StringsMapIterator IdFileAnalysisSessionSettingsImpl::OptionsBegin() const {
  return common::StringsMapIterator(options_.cbegin(), options_.cend());
}
common::StringsMapIterator IdFileAnalysisSessionSettingsImpl::OptionsEnd() const {
  return common::StringsMapIterator(options_.cend(), options_.cend());
}

std::int64_t IdFileAnalysisSessionSettingsImpl::GetSupportedFieldsCount() const {
  return static_cast<std::int64_t>(supported_fields_.size());
}
bool IdFileAnalysisSessionSettingsImpl::HasSupportedField(const char* name) const {
  return supported_fields_.count(ApiText(name)) != 0;
}
common::StringsSetIterator IdFileAnalysisSessionSettingsImpl::SupportedFieldsBegin() const {
  return common::StringsSetIterator(supported_fields_.cbegin(), supported_fields_.cend());
}
common::StringsSetIterator IdFileAnalysisSessionSettingsImpl::SupportedFieldsEnd() const {
  return common::StringsSetIterator(supported_fields_.cend(), supported_fields_.cend());
}

std::int64_t IdFileAnalysisSessionSettingsImpl::GetEnabledFieldsCount() const {
  return static_cast<std::int64_t>(enabled_fields_.size());
}
bool IdFileAnalysisSessionSettingsImpl::HasEnabledField(const char* name) const {
  return enabled_fields_.count(ApiText(name)) != 0;
}
common::StringsSetIterator IdFileAnalysisSessionSettingsImpl::EnabledFieldsBegin() const {
  return common::StringsSetIterator(enabled_fields_.cbegin(), enabled_fields_.cend());
}
common::StringsSetIterator IdFileAnalysisSessionSettingsImpl::EnabledFieldsEnd() const {
  return common::StringsSetIterator(enabled_fields_.cend(), enabled_fields_.cend());
}

void IdFileAnalysisSessionSettingsImpl::EnableField(const char* name) {
  std::string field = ApiText(name);
  if (supported_fields_.count(field) == 0) {
    // No blank between the name and "is": the text clients have always seen.
    Raise<common::InvalidArgumentException>("Field " + field + "is not supported");
  }
  enabled_fields_.insert(std::move(field));
}

void IdFileAnalysisSessionSettingsImpl::DisableField(const char* name) {
  const std::string field = ApiText(name);
  if (supported_fields_.count(field) == 0) {
    Raise<common::InvalidArgumentException>("Field " + field + "is not supported");
  }
  enabled_fields_.erase(field);
}

}  // namespace qz::id

#include "id/internal_session_settings.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <typeinfo>

#include "id/engine/session_settings_impl.h"

namespace qz::id {

namespace {

std::set<std::string> Difference(const std::set<std::string>& all,
                                 const std::set<std::string>& enabled) {
  std::set<std::string> out;
  std::set_difference(all.begin(), all.end(), enabled.begin(), enabled.end(),
                      std::inserter(out, out.end()));
  return out;
}

}  // namespace

void FillInternalSessionSettings(IdSessionSettings& settings,
                                 tolvex_internal::InternalSessionSettings& internal) {
  auto& impl = dynamic_cast<IdSessionSettingsImpl&>(settings);

  const std::int64_t count = impl.GetEnabledDocumentTypesCount();
  if (count < 0) throw std::length_error("vector::reserve");
  std::vector<std::string> types;
  types.reserve(static_cast<std::size_t>(count));
  std::map<std::string, std::set<std::string>> disabled;
  std::map<std::string, std::set<std::string>> disabled_forensic;

  for (const std::string& type : impl.GetEnabledDocumentTypesSet()) {
    types.push_back(type);
    if (!internal.document_collection) {
      throw std::invalid_argument("No such document in document collection: " + type);
    }
    const auto& collection = *internal.document_collection;
    disabled[type] = Difference(collection.GetSupportedOutputFields(type),
                                impl.GetEnabledFieldsSet(type.c_str()));
    disabled_forensic[type] = Difference(collection.GetSupportedForensicFields(type),
                                         impl.GetEnabledForensicFieldsSet(type.c_str()));
  }

  ForensicCheckTable checks = impl.GetForensicChecks();
  std::map<std::string, std::string> options = internal.options;
  for (const auto& [name, value] : impl.GetOptions()) options.insert_or_assign(name, value);

  internal.enabled_document_types.swap(types);
  internal.disabled_fields.swap(disabled);
  internal.disabled_forensic_fields.swap(disabled_forensic);
  internal.forensic_checks.swap(checks);
  internal.options.swap(options);
}

}  // namespace qz::id

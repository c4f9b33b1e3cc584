#include "id/engine/session_settings_impl.h"

#include <utility>

#include "common/exceptions.h"
#include "id/engine/api_text.h"
#include "id/engine/document_type_matcher.h"
#include "id/engine/internal_engine.h"

namespace qz::id {

namespace {

using NameSet = IdSessionSettingsImpl::NameSet;

const NameSet& EmptySet() {
  static const NameSet empty;
  return empty;
}

common::StringsSetIterator BeginOf(const NameSet& names) {
  return common::StringsSetIterator(names.cbegin(), names.cend());
}

common::StringsSetIterator EndOf(const NameSet& names) {
  return common::StringsSetIterator(names.cend(), names.cend());
}

template <typename Map>
const typename Map::mapped_type* Find(const Map& map, const std::string& key) {
  const auto found = map.find(key);
  return found == map.end() ? nullptr : &found->second;
}

std::string Prefixed(const char* operation) { return std::string("IdSessionSettings::") + operation; }

// A refused mask is named in the message; an overlong one only by its start,
// so that a hostile request cannot make the message arbitrarily large.
std::string ShownMask(const std::string& mask) {
  if (mask.size() <= kMaxDocumentTypeMaskLength) return mask;
  return mask.substr(0, kMaxDocumentTypeMaskLength) + "...";
}

[[noreturn]] void RaiseInvalidMask(const char* operation, const std::string& mask) {
  Raise<common::InvalidArgumentException>(Prefixed(operation) + ": invalid mask " + ShownMask(mask));
}

constexpr const char* kForensicsOption = "common.enableForensics";
constexpr const char* kImageqaDocumentType = "imageqa";

}  // namespace

IdSessionSettingsImpl::IdSessionSettingsImpl() : forensics_enabled_(false), forensics_locked_(false) {}

IdSessionSettingsImpl::IdSessionSettingsImpl(const IdSessionSettingsImpl& other)
    : options_(other.options_),
      current_mode_(other.current_mode_),
      enabled_document_types_(other.enabled_document_types_),
      enabled_fields_(other.enabled_fields_),
      enabled_forensic_fields_(other.enabled_forensic_fields_),
      forensics_enabled_(other.forensics_enabled_),
      forensics_locked_(other.forensics_locked_),
      tables_(other.tables_),
      imageqa_(other.imageqa_ ? std::make_unique<IdFileAnalysisSessionSettingsImpl>(*other.imageqa_)
                              : nullptr) {}

IdSessionSettingsImpl::~IdSessionSettingsImpl() = default;

IdSessionSettingsImpl* IdSessionSettingsImpl::Clone() const {
  return new IdSessionSettingsImpl(*this);
}

const IdPersistentSessionSettingsImpl& IdSessionSettingsImpl::Tables() const {
  static const IdPersistentSessionSettingsImpl empty;
  return tables_ ? *tables_ : empty;
}

// ---- options ------------------------------------------------------------------------

std::int64_t IdSessionSettingsImpl::GetOptionsCount() const {
  return static_cast<std::int64_t>(options_.size());
}

const char* IdSessionSettingsImpl::GetOption(const char* name) const {
  const std::string key = ApiText(name);
  if (!HasOption(name)) {
    Raise<common::InvalidKeyException>("IdSessionSettings::GetOption: no option with name " + key);
  }
  return options_.find(key)->second.c_str();
}

bool IdSessionSettingsImpl::HasOption(const char* name) const {
  return options_.count(ApiText(name)) != 0;
}

void IdSessionSettingsImpl::SetOption(const char* name, const char* value) {
  std::string key = ApiText(name);
  std::string text = ApiText(value);
  // Individual checks are switched by the bundle, never by a client.
  if (key.find("enableCheck") != std::string::npos) return;
  if (key == "common.enabledHandwrittenRegistration") {
    Raise<common::InvalidArgumentException>("IdSessionSettings::SetOption: option " + key +
                                            " is not supported");
  }
  if (key == kForensicsOption) {
    if (text == "true") {
      EnableForensics();
    } else if (text == "false") {
      DisableForensics();
    }
  }
  options_.insert_or_assign(std::move(key), std::move(text));
}

void IdSessionSettingsImpl::RemoveOption(const char* name) {
  const std::string key = ApiText(name);
  if (!HasOption(name)) {
    Raise<common::InvalidKeyException>("IdSessionSettings::RemoveOption: no option with name " +
                                       key);
  }
  options_.erase(key);
}

common::StringsMapIterator IdSessionSettingsImpl::OptionsBegin() const {
  return common::StringsMapIterator(options_.cbegin(), options_.cend());
}

common::StringsMapIterator IdSessionSettingsImpl::OptionsEnd() const {
  return common::StringsMapIterator(options_.cend(), options_.cend());
}

void IdSessionSettingsImpl::SetOptions(const OptionMap& options) {
  OptionMap copy(options);
  options_.swap(copy);
  if (!imageqa_) return;
  for (const auto& [name, value] : options) {
    if (imageqa_->HasOption(name.c_str())) imageqa_->SetOption(name.c_str(), value.c_str());
  }
}

// ---- modes and internal engines --------------------------------------------------------

std::int64_t IdSessionSettingsImpl::GetSupportedModesCount() const {
  return static_cast<std::int64_t>(Tables().GetSupportedModes().size());
}

bool IdSessionSettingsImpl::HasSupportedMode(const char* mode) const {
  return Tables().GetSupportedModes().count(ApiText(mode)) != 0;
}

common::StringsSetIterator IdSessionSettingsImpl::SupportedModesBegin() const {
  return BeginOf(Tables().GetSupportedModes());
}

common::StringsSetIterator IdSessionSettingsImpl::SupportedModesEnd() const {
  return EndOf(Tables().GetSupportedModes());
}

const char* IdSessionSettingsImpl::GetCurrentMode() const { return current_mode_.c_str(); }

void IdSessionSettingsImpl::SetCurrentMode(const char* mode) {
  std::string name = ApiText(mode);
  if (!HasSupportedMode(mode)) {
    Raise<common::InvalidArgumentException>("IdSessionSettings::SetCurrentMode: mode " + name +
                                            " is not supported");
  }
  current_mode_.swap(name);
}

const NameSet& IdSessionSettingsImpl::EnginesOfCurrentMode() const {
  const NameSet* engines = Find(Tables().GetInternalEngines(), current_mode_);
  return engines != nullptr ? *engines : EmptySet();
}

std::int64_t IdSessionSettingsImpl::GetInternalEnginesCount() const {
  return static_cast<std::int64_t>(EnginesOfCurrentMode().size());
}

bool IdSessionSettingsImpl::HasInternalEngine(const char* engine_name) const {
  return EnginesOfCurrentMode().count(ApiText(engine_name)) != 0;
}

common::StringsSetIterator IdSessionSettingsImpl::InternalEnginesBegin() const {
  return BeginOf(EnginesOfCurrentMode());
}

common::StringsSetIterator IdSessionSettingsImpl::InternalEnginesEnd() const {
  return EndOf(EnginesOfCurrentMode());
}

// ---- document types -------------------------------------------------------------------

const NameSet& IdSessionSettingsImpl::DocumentTypesOfEngine(const char* operation,
                                                            const std::string& engine) const {
  if (!HasInternalEngine(engine.c_str())) {
    Raise<common::InvalidKeyException>(Prefixed(operation) + ": no internal engine with name " +
                                       engine);
  }
  const auto* engines = Find(Tables().GetEngineDocumentTypes(), current_mode_);
  const NameSet* types = engines != nullptr ? Find(*engines, engine) : nullptr;
  if (types == nullptr) {
    Raise<common::InvalidStateException>(Prefixed(operation) + ": engine " + engine +
                                         " registered but without doc types");
  }
  return *types;
}

std::int64_t IdSessionSettingsImpl::GetSupportedDocumentTypesCount(const char* engine_name) const {
  return static_cast<std::int64_t>(
      DocumentTypesOfEngine("GetSupportedDocumentTypesCount", ApiText(engine_name)).size());
}

bool IdSessionSettingsImpl::HasSupportedDocumentType(const char* engine_name,
                                                     const char* document_type) const {
  const std::string type = ApiText(document_type);
  return DocumentTypesOfEngine("HasSupportedDocumentType", ApiText(engine_name)).count(type) != 0;
}

common::StringsSetIterator IdSessionSettingsImpl::SupportedDocumentTypesBegin(
    const char* engine_name) const {
  return BeginOf(DocumentTypesOfEngine("SupportedDocumentTypesBegin", ApiText(engine_name)));
}

common::StringsSetIterator IdSessionSettingsImpl::SupportedDocumentTypesEnd(
    const char* engine_name) const {
  return EndOf(DocumentTypesOfEngine("SupportedDocumentTypesEnd", ApiText(engine_name)));
}

const NameSet& IdSessionSettingsImpl::GetEnabledDocumentTypesSet() const {
  const NameSet* enabled = Find(enabled_document_types_, current_mode_);
  return enabled != nullptr ? *enabled : EmptySet();
}

std::int64_t IdSessionSettingsImpl::GetEnabledDocumentTypesCount() const {
  return static_cast<std::int64_t>(GetEnabledDocumentTypesSet().size());
}

bool IdSessionSettingsImpl::HasEnabledDocumentType(const char* document_type) const {
  return GetEnabledDocumentTypesSet().count(ApiText(document_type)) != 0;
}

common::StringsSetIterator IdSessionSettingsImpl::EnabledDocumentTypesBegin() const {
  return BeginOf(GetEnabledDocumentTypesSet());
}

common::StringsSetIterator IdSessionSettingsImpl::EnabledDocumentTypesEnd() const {
  return EndOf(GetEnabledDocumentTypesSet());
}

void IdSessionSettingsImpl::AddEnabledDocumentTypes(const char* mask) {
  const std::string text = ApiText(mask);
  // Matching can be refused half-way (a mask too costly for some name), so
  // the new sets are built aside and installed only when all are complete.
  std::map<std::string, NameSet> updated = enabled_document_types_;
  try {
    const std::unique_ptr<AbstractDocumentTypeMatcher> matcher = CreateDocumentTypeMatcher(text);
    const auto& types_by_mode = Tables().GetEngineDocumentTypes();
    for (auto& [mode, enabled] : updated) {
      const auto* engines = Find(types_by_mode, mode);
      if (engines == nullptr) continue;
      for (const auto& [engine, types] : *engines) {
        for (const std::string& type : types) {
          if (matcher->Matches(type)) enabled.insert(type);
        }
      }
    }
  } catch (const DocumentTypeMaskError&) {
    RaiseInvalidMask("AddEnabledDocumentTypes", text);
  }
  enabled_document_types_.swap(updated);
}

void IdSessionSettingsImpl::RemoveEnabledDocumentTypes(const char* mask) {
  const std::string text = ApiText(mask);
  std::map<std::string, NameSet> updated = enabled_document_types_;
  try {
    const std::unique_ptr<AbstractDocumentTypeMatcher> matcher = CreateDocumentTypeMatcher(text);
    for (auto& [mode, enabled] : updated) {
      for (auto it = enabled.begin(); it != enabled.end();) {
        it = matcher->Matches(*it) ? enabled.erase(it) : std::next(it);
      }
    }
  } catch (const DocumentTypeMaskError&) {
    RaiseInvalidMask("RemoveEnabledDocumentTypes", text);
  }
  enabled_document_types_.swap(updated);
}

const IdInternalEngine& IdSessionSettingsImpl::ResolveDocumentType(
    const char* operation, const std::string& document_type) const {
  const auto* engines = Find(Tables().GetDocumentTypeEngines(), current_mode_);
  const IdInternalEngine* const* engine = engines != nullptr ? Find(*engines, document_type)
                                                             : nullptr;
  if (engine == nullptr) {
    const std::string shown = std::string(operation) == "GetDocumentInfo"
                                  ? "\"" + document_type + "\""
                                  : document_type;
    Raise<common::InvalidKeyException>(Prefixed(operation) + ": no document type " + shown +
                                       " in the current mode");
  }
  if (*engine == nullptr || !(*engine)->IsInitialized()) {
    Raise<common::InvalidStateException>(Prefixed(operation) + ": engine for document type " +
                                         document_type +
                                         " has not yet been initialized (delayed initialization "
                                         "mode)");
  }
  return **engine;
}

const IdDocumentInfo& IdSessionSettingsImpl::GetDocumentInfo(const char* document_type) const {
  const std::string type = ApiText(document_type);
  return ResolveDocumentType("GetDocumentInfo", type).GetDocInfo(type);
}

// ---- fields and forensic fields -------------------------------------------------------

bool IdSessionSettingsImpl::RoutesToCompanion(const std::string& document_type) const {
  return imageqa_ != nullptr && document_type == kImageqaDocumentType;
}

const NameSet& IdSessionSettingsImpl::SupportedSet(const char* operation,
                                                   const std::string& document_type,
                                                   bool forensic) const {
  const IdInternalEngine& engine = ResolveDocumentType(operation, document_type);
  return forensic ? engine.GetSupportedForensicFields(document_type)
                  : engine.GetSupportedFields(document_type);
}

const NameSet& IdSessionSettingsImpl::EnabledSet(const char* operation,
                                                 const std::string& document_type,
                                                 bool forensic) const {
  const FieldOverrides& overrides = forensic ? enabled_forensic_fields_ : enabled_fields_;
  const auto* of_mode = Find(overrides, current_mode_);
  const NameSet* enabled = of_mode != nullptr ? Find(*of_mode, document_type) : nullptr;
  return enabled != nullptr ? *enabled : SupportedSet(operation, document_type, forensic);
}

std::int64_t IdSessionSettingsImpl::GetSupportedFieldsCount(const char* document_type) const {
  return static_cast<std::int64_t>(
      SupportedSet("GetSupportedFieldsCount", ApiText(document_type), false).size());
}

bool IdSessionSettingsImpl::HasSupportedField(const char* document_type,
                                              const char* field_name) const {
  const std::string field = ApiText(field_name);
  return SupportedSet("HasSupportedField", ApiText(document_type), false).count(field) != 0;
}

common::StringsSetIterator IdSessionSettingsImpl::SupportedFieldsBegin(
    const char* document_type) const {
  return BeginOf(SupportedSet("SupportedFieldsBegin", ApiText(document_type), false));
}

common::StringsSetIterator IdSessionSettingsImpl::SupportedFieldsEnd(
    const char* document_type) const {
  return EndOf(SupportedSet("SupportedFieldsEnd", ApiText(document_type), false));
}

IdFieldType IdSessionSettingsImpl::GetFieldType(const char* document_type,
                                                const char* field_name) const {
  ApiText(document_type);
  ApiText(field_name);
  throw common::NotSupportedException("IdSessionSettings::GetFieldType not yet implemented");
}

const NameSet& IdSessionSettingsImpl::GetEnabledFieldsSet(const char* document_type) const {
  return EnabledSet("GetEnabledFieldsSet", ApiText(document_type), false);
}

std::int64_t IdSessionSettingsImpl::GetEnabledFieldsCount(const char* document_type) const {
  return static_cast<std::int64_t>(
      EnabledSet("GetEnabledFieldsCount", ApiText(document_type), false).size());
}

bool IdSessionSettingsImpl::HasEnabledField(const char* document_type,
                                            const char* field_name) const {
  const std::string field = ApiText(field_name);
  return EnabledSet("HasEnabledField", ApiText(document_type), false).count(field) != 0;
}

common::StringsSetIterator IdSessionSettingsImpl::EnabledFieldsBegin(
    const char* document_type) const {
  return BeginOf(EnabledSet("EnabledFieldsBegin", ApiText(document_type), false));
}

common::StringsSetIterator IdSessionSettingsImpl::EnabledFieldsEnd(
    const char* document_type) const {
  return EndOf(EnabledSet("EnabledFieldsEnd", ApiText(document_type), false));
}

void IdSessionSettingsImpl::ChangeField(const char* operation, const std::string& document_type,
                                        const std::string& field, bool forensic, bool enable) {
  // A document type the current mode lacks is a plain lookup failure here.
  const IdInternalEngine* engine =
      Tables().GetDocumentTypeEngines().at(current_mode_).at(document_type);
  if (engine == nullptr || !engine->IsInitialized()) {
    Raise<common::InvalidStateException>(Prefixed(operation) + ": engine for document type " +
                                         document_type +
                                         " has not yet been initialized (delayed initialization "
                                         "mode)");
  }
  const NameSet& supported = forensic ? engine->GetSupportedForensicFields(document_type)
                                      : engine->GetSupportedFields(document_type);
  FieldOverrides& overrides = forensic ? enabled_forensic_fields_ : enabled_fields_;
  // From the first change on, the override entry is the enabled set; it
  // starts equal to the default, so making it changes nothing observable.
  NameSet& enabled = overrides[current_mode_].try_emplace(document_type, supported).first->second;
  if (enable) {
    if (supported.count(field) == 0) {
      Raise<common::InvalidKeyException>(Prefixed(operation) + ": field " + field +
                                         " not supported for document " + document_type);
    }
    enabled.insert(field);
  } else {
    if (enabled.count(field) == 0) {
      Raise<common::InvalidKeyException>(Prefixed(operation) + ": field " + field +
                                         " is not enabled for document " + document_type);
    }
    enabled.erase(field);
  }
}

void IdSessionSettingsImpl::EnableField(const char* document_type, const char* field_name) {
  const std::string type = ApiText(document_type);
  ChangeField("EnableField", type, ApiText(field_name), false, true);
}

void IdSessionSettingsImpl::DisableField(const char* document_type, const char* field_name) {
  const std::string type = ApiText(document_type);
  ChangeField("DisableField", type, ApiText(field_name), false, false);
}

// ---- forensics ------------------------------------------------------------------------

bool IdSessionSettingsImpl::IsForensicsEnabled() const { return forensics_enabled_; }

void IdSessionSettingsImpl::SetForensicsSwitch(const char* operation, const char* verb,
                                               bool enabled) {
  if (forensics_locked_) {
    Raise<common::InvalidStateException>(Prefixed(operation) + ": can not " + verb +
                                         " forensics, forensics is not available in the "
                                         "configuration bundle");
  }
  options_.insert_or_assign(kForensicsOption, enabled ? "true" : "false");
  forensics_enabled_ = enabled;
}

void IdSessionSettingsImpl::EnableForensics() { SetForensicsSwitch("EnableForensics", "enable", true); }

void IdSessionSettingsImpl::DisableForensics() {
  SetForensicsSwitch("DisableForensics", "disable", false);
}

void IdSessionSettingsImpl::LockForensics() { forensics_locked_ = true; }

std::int64_t IdSessionSettingsImpl::GetSupportedForensicFieldsCount(
    const char* document_type) const {
  const std::string type = ApiText(document_type);
  if (RoutesToCompanion(type)) return imageqa_->GetSupportedFieldsCount();
  return static_cast<std::int64_t>(SupportedSet("GetSupportedForensicFieldsCount", type, true).size());
}

bool IdSessionSettingsImpl::HasSupportedForensicField(const char* document_type,
                                                      const char* field_name) const {
  const std::string type = ApiText(document_type);
  const std::string field = ApiText(field_name);
  if (RoutesToCompanion(type)) return imageqa_->HasSupportedField(field_name);
  return SupportedSet("HasSupportedForensicField", type, true).count(field) != 0;
}

common::StringsSetIterator IdSessionSettingsImpl::SupportedForensicFieldsBegin(
    const char* document_type) const {
  const std::string type = ApiText(document_type);
  if (RoutesToCompanion(type)) return imageqa_->SupportedFieldsBegin();
  return BeginOf(SupportedSet("SupportedForensicFieldsBegin", type, true));
}

common::StringsSetIterator IdSessionSettingsImpl::SupportedForensicFieldsEnd(
    const char* document_type) const {
  const std::string type = ApiText(document_type);
  if (RoutesToCompanion(type)) return imageqa_->SupportedFieldsEnd();
  return EndOf(SupportedSet("SupportedForensicFieldsEnd", type, true));
}

IdFieldType IdSessionSettingsImpl::GetForensicFieldType(const char* document_type,
                                                        const char* field_name) const {
  const std::string type = ApiText(document_type);
  const std::string field = ApiText(field_name);
  if (!IsForensicsEnabled()) {
    throw common::InvalidStateException(
        "IdSessionSettings::GetForensicFieldType: can not determine forensic field type, "
        "forensics is disabled");
  }
  if (HasSupportedForensicField(document_type, field_name)) {
    throw common::NotSupportedException(
        "IdSessionSettings::GetForensicFieldType not yet implemented");
  }
  Raise<common::InvalidKeyException>("IdSessionSettings::GetForensicFieldType: no forensic field " +
                                     field + " in the document " + type);
}

const NameSet& IdSessionSettingsImpl::GetEnabledForensicFieldsSet(
    const char* document_type) const {
  return EnabledSet("GetEnabledForensicFieldsSet", ApiText(document_type), true);
}

std::int64_t IdSessionSettingsImpl::GetEnabledForensicFieldsCount(
    const char* document_type) const {
  const std::string type = ApiText(document_type);
  if (RoutesToCompanion(type)) return imageqa_->GetEnabledFieldsCount();
  return static_cast<std::int64_t>(EnabledSet("GetEnabledForensicFieldsCount", type, true).size());
}

bool IdSessionSettingsImpl::HasEnabledForensicField(const char* document_type,
                                                    const char* field_name) const {
  const std::string type = ApiText(document_type);
  const std::string field = ApiText(field_name);
  if (RoutesToCompanion(type)) return imageqa_->HasEnabledField(field_name);
  return EnabledSet("HasEnabledForensicField", type, true).count(field) != 0;
}

common::StringsSetIterator IdSessionSettingsImpl::EnabledForensicFieldsBegin(
    const char* document_type) const {
  const std::string type = ApiText(document_type);
  if (RoutesToCompanion(type)) return imageqa_->EnabledFieldsBegin();
  return BeginOf(EnabledSet("EnabledForensicFieldsBegin", type, true));
}

common::StringsSetIterator IdSessionSettingsImpl::EnabledForensicFieldsEnd(
    const char* document_type) const {
  const std::string type = ApiText(document_type);
  if (RoutesToCompanion(type)) return imageqa_->EnabledFieldsEnd();
  return EndOf(EnabledSet("EnabledForensicFieldsEnd", type, true));
}

void IdSessionSettingsImpl::EnableForensicField(const char* document_type,
                                                const char* field_name) {
  const std::string type = ApiText(document_type);
  const std::string field = ApiText(field_name);
  if (RoutesToCompanion(type)) return imageqa_->EnableField(field_name);
  ChangeField("EnableForensicField", type, field, true, true);
}

void IdSessionSettingsImpl::DisableForensicField(const char* document_type,
                                                 const char* field_name) {
  const std::string type = ApiText(document_type);
  const std::string field = ApiText(field_name);
  if (RoutesToCompanion(type)) return imageqa_->DisableField(field_name);
  ChangeField("DisableForensicField", type, field, true, false);
}

// ---- masks, companion and shared tables -------------------------------------------------

common::StringsSetIterator IdSessionSettingsImpl::DocumentTypeMasksBegin() const {
  const NameSet* masks = Find(Tables().GetDocumentTypeMasks(), current_mode_);
  return BeginOf(masks != nullptr ? *masks : EmptySet());
}

common::StringsSetIterator IdSessionSettingsImpl::DocumentTypeMasksEnd() const {
  const NameSet* masks = Find(Tables().GetDocumentTypeMasks(), current_mode_);
  return EndOf(masks != nullptr ? *masks : EmptySet());
}

void IdSessionSettingsImpl::SetImageqaSettings(const IdFileAnalysisSessionSettingsImpl& prototype) {
  auto companion = std::make_unique<IdFileAnalysisSessionSettingsImpl>(prototype);
  OptionMap options = options_;
  for (const auto& [name, value] : companion->GetOptions()) {
    options.insert_or_assign("common." + name, value);
  }
  imageqa_.swap(companion);
  options_.swap(options);
}

IdFileAnalysisSessionSettingsImpl& IdSessionSettingsImpl::GetImageqaSettings() const {
  if (!imageqa_) {
    throw common::InternalException(
        "IdImageqaSessionSettingsImpl::GetImageqaSettings: invalid pointer");
  }
  return *imageqa_;
}

const ForensicCheckTable& IdSessionSettingsImpl::GetForensicChecks() const {
  return Tables().GetForensicChecks();
}

void IdSessionSettingsImpl::AttachPersistentSettings(
    std::shared_ptr<IdPersistentSessionSettingsImpl> tables) {
  tables_ = std::move(tables);
  for (const std::string& mode : Tables().GetSupportedModes()) {
    enabled_document_types_[mode].clear();
  }
}

}  // namespace qz::id

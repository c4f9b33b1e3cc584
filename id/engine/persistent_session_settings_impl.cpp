#include "id/engine/persistent_session_settings_impl.h"

namespace qz::id {

IdPersistentSessionSettingsImpl::IdPersistentSessionSettingsImpl() = default;
IdPersistentSessionSettingsImpl::~IdPersistentSessionSettingsImpl() = default;

void IdPersistentSessionSettingsImpl::SetModes(const NameSet& modes) {
  for (const std::string& mode : modes_) {
    if (modes.count(mode) != 0) continue;
    engines_.erase(mode);
    engine_document_types_.erase(mode);
    document_type_engines_.erase(mode);
  }
  modes_ = modes;
  for (const std::string& mode : modes_) {
    if (engines_.count(mode) != 0) continue;
    engines_[mode].clear();
    engine_document_types_[mode].clear();
    document_type_engines_[mode].clear();
  }
}

void IdPersistentSessionSettingsImpl::AddInternalEngine(const std::string& engine_name,
                                                        const NameSet& document_types,
                                                        const std::string& mode) {
  NameSet& engines = engines_.at(mode);
  std::map<std::string, NameSet>& types = engine_document_types_.at(mode);
  NameSet copy(document_types);
  engines.insert(engine_name);
  types[engine_name].swap(copy);
}

void IdPersistentSessionSettingsImpl::SetDocumentTypeEngine(const std::string& document_type,
                                                            const std::string& mode,
                                                            const IdInternalEngine* engine) {
  document_type_engines_.at(mode)[document_type] = engine;
}

void IdPersistentSessionSettingsImpl::SetForensicChecks(const ForensicCheckTable& checks) {
  if (&checks == &forensic_checks_) return;
  forensic_checks_ = checks;
}

void IdPersistentSessionSettingsImpl::ComputeDocumentTypeMasks() {
  for (const std::string& mode : modes_) {
    const auto engines = engines_.find(mode);
    if (engines == engines_.end() || engines->second.size() <= 1) {
      masks_[mode] = NameSet{"*"};
      continue;
    }

    // Every prefix of a document type that ends before a dot becomes a
    // candidate mask "prefix.*" owned by the engines whose types have it.
    std::map<std::string, NameSet> owners;
    const auto& types_of_mode = engine_document_types_[mode];
    for (const std::string& engine : engines->second) {
      const auto types = types_of_mode.find(engine);
      if (types == types_of_mode.end()) continue;
      for (const std::string& type : types->second) {
        for (std::size_t i = 0; i < type.size(); ++i) {
          if (type[i] == '.') owners[type.substr(0, i) + ".*"].insert(engine);
        }
        owners[type] = NameSet{engine};
      }
    }

    // A mask must select the types of one engine only.
    for (auto it = owners.begin(); it != owners.end();) {
      it = it->second.size() > 1 ? owners.erase(it) : std::next(it);
    }

    // A mask already covered by a shorter prefix mask is redundant.
    NameSet redundant;
    for (const auto& [key, unused] : owners) {
      for (std::size_t i = 0; i + 2 < key.size(); ++i) {
        if (key[i] == '.' && owners.count(key.substr(0, i) + ".*") != 0) {
          redundant.insert(key);
          break;
        }
      }
    }
    NameSet masks;
    for (const auto& [key, unused] : owners) {
      if (redundant.count(key) == 0) masks.insert(key);
    }
    masks_[mode].swap(masks);
  }
}

}  // namespace qz::id

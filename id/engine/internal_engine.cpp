#include "id/engine/internal_engine.h"

#include "common/exceptions.h"
#include "id/engine/api_text.h"
#include "id/engine/concrete_internal_engine.h"
#include "id/recognizer_engine.h"

namespace qz::id {

namespace {

template <typename Value>
const Value& Query(const IdInternalEngine& engine, const std::map<std::string, Value>& table,
                   const std::string& document_type, const char* prefix) {
  if (!engine.IsInitialized()) {
    // No blank between the name and "is": the text clients have always seen.
    Raise<common::UninitializedObjectException>(std::string(prefix) + engine.GetName() +
                                                "is not yet initialized");
  }
  const auto found = table.find(document_type);
  if (found == table.end()) {
    Raise<common::InvalidKeyException>(std::string(prefix) + engine.GetName() +
                                       " does not have doctype " + document_type);
  }
  return found->second;
}

}  // namespace

IdInternalEngine::IdInternalEngine(const BundleEngineConfiguration& configuration,
                                   std::shared_ptr<BundleForensicsConfiguration> forensics)
    : supported_doctypes_(configuration.doctypes.begin(), configuration.doctypes.end()),
      configuration_(configuration),
      forensics_(std::move(forensics)) {}

std::unique_ptr<IdInternalEngine> IdInternalEngine::Create(
    const BundleEngineConfiguration& configuration, const std::shared_ptr<BundleForensicsConfiguration>& forensics,
    bool defer_init) {
  if (configuration.type != tolvex_internal::kTolvexEngineType) {
    Raise<common::InvalidStateException>("IdInternalEngine::Create: unknown type of internal engine: " +
                                         configuration.type);
  }
  return std::make_unique<IdConcreteInternalEngine>(configuration, forensics, defer_init);
}

IdInternalEngine::~IdInternalEngine() = default;

const IdDocumentInfoImpl& IdInternalEngine::GetDocInfo(const std::string& document_type) const {
  return Query(*this, document_infos_, document_type, "GetDocInfo(): internal engine ");
}

const std::set<std::string>& IdInternalEngine::GetSupportedFields(
    const std::string& document_type) const {
  return Query(*this, supported_fields_, document_type, "GetSupportedFields(): internal engine ");
}

const std::set<std::string>& IdInternalEngine::GetSupportedForensicFields(
    const std::string& document_type) const {
  return Query(*this, enabled_forensic_checks_, document_type,
               "GetSupportedForensicFields(): internal engine ");
}

}  // namespace qz::id

#include "id/engine/concrete_internal_engine.h"

#include <exception>

#include "common/exceptions.h"
#include "id/engine/api_text.h"
#include "id/engine/concrete_session.h"
#include "id/engine/feedback_adapter.h"
#include "id/internal_session_settings.h"

namespace qz::id {

IdConcreteInternalEngine::IdConcreteInternalEngine(const BundleEngineConfiguration& configuration,
                                                   std::shared_ptr<BundleForensicsConfiguration> forensics,
                                                   bool defer_initialization)
    : IdInternalEngine(configuration, std::move(forensics)) {
  if (!defer_initialization) Initialize();
}

IdConcreteInternalEngine::~IdConcreteInternalEngine() { recognizer_.reset(); }

void IdConcreteInternalEngine::Initialize() {
  if (initialized_.load()) return;
  try {
    recognizer_.reset();
    recognizer_ = arch::CreateRegistered<tolvex_internal::TolvexRecognizerEngine>(
        tolvex_internal::kTolvexEngineType, yajl::Node(), configuration_.path);
    for (const std::string& document_type : supported_doctypes_) {
      tolvex_internal::DocumentInfo info = recognizer_->GetDocumentInfo(document_type);
      document_infos_[document_type] =
          IdDocumentInfoImpl(std::move(info.name), std::move(info.description), info.has_rfid,
                             std::move(info.prado_links), std::move(info.template_names),
                             std::move(info.field_thresholds));
      supported_fields_[document_type] = recognizer_->GetSupportedOutputFields(document_type);
      std::set<std::string>& checks = enabled_forensic_checks_[document_type];
      checks.clear();
      if (forensics_) {
        forensics_->GetEnabledChecks(checks, document_type, recognizer_->GetSupportedForensicFields(document_type));
      }
    }
  } catch (const std::exception& error) {
    Raise<common::InternalException>("Initialize() of engine" + GetName() +
                                     ": exception caught after initialization: " + error.what());
  }
  initialized_.store(true);
}

std::unique_ptr<IdSession> IdConcreteInternalEngine::SpawnSession(
    std::unique_ptr<IdSessionSettings> settings, IdFeedback* feedback,
    std::shared_ptr<qz::tolvex::FileAnalysisSettings> file_analysis_settings,
    std::unique_ptr<FileAnalysisSession> file_analysis_session) {
  if (!initialized_.load()) {
    Raise<common::UninitializedObjectException>("SpawnSession(): engine " + GetName() + " is not initialized");
  }
  auto reporter = std::make_unique<i2e::Feedback>(feedback);
  tolvex_internal::InternalSessionSettings internal = recognizer_->GetDefaultSessionSettings();
  FillInternalSessionSettings(*settings, internal);
  std::unique_ptr<tolvex_internal::TolvexRecognizerSession> session = recognizer_->SpawnSession(internal, reporter.get());
  return std::make_unique<IdConcreteSession>(std::move(session), std::move(settings), feedback, std::move(reporter),
                                             file_analysis_settings, std::move(file_analysis_session));
}

}  // namespace qz::id

#pragma once
// The document recognizer of one bundle, registered under "tolvex_engine":
// built once from the recognizer's configuration file (see
// engine_resources.h for its members), it shares its resources (document
// collection, template finder, tracker, detectors, template index) with every
// session it spawns, so a session outlives its engine. Default session
// options: "extractRawFields" and "extractTemplateImages" "false"; default
// document types: every type of the collection, in byte-wise order.

#include <memory>
#include <set>
#include <string>

#include "arch/file_path.h"
#include "common/json_node.h"
#include "id/recognizer_engine.h"
#include "recognizer/session/engine_resources.h"
#include "recognizer/session/postprocessing_steps.h"

namespace tolvex_internal {

class TolvexRecognizerConcreteEngine : public TolvexRecognizerEngine {
 public:
  // `settings` is not read. Errors of reading the file and of building the
  // resources propagate; no engine is made.
  TolvexRecognizerConcreteEngine(const qz::yajl::Node& settings, const qz::arch::FilePath& description);

  DocumentInfo GetDocumentInfo(const std::string& document_type) const override;
  std::set<std::string> GetSupportedOutputFields(const std::string& document_type) const override;
  std::set<std::string> GetSupportedForensicFields(const std::string& document_type) const override;
  const InternalSessionSettings& GetDefaultSessionSettings() const override { return default_settings_; }
  std::unique_ptr<TolvexRecognizerSession> SpawnSession(const InternalSessionSettings& settings,
                                                        ResultReporterInterface* reporter) const override;

  const std::shared_ptr<EngineResources>& GetResources() const { return resources_; }
  // How sessions spawned from now on spawn their postprocessing sessions
  // (the stage's own by default).
  void SetPostprocessingSpawner(std::shared_ptr<const PostprocessingSessionSpawner> spawner) {
    spawner_ = std::move(spawner);
  }

 private:
  InternalSessionSettings default_settings_;
  std::shared_ptr<EngineResources> resources_;
  std::shared_ptr<const PostprocessingSessionSpawner> spawner_;
};

}  // namespace tolvex_internal

#include "id/engine/engine_impl.h"

#include <cstdio>
#include <exception>
#include <set>
#include <stdexcept>
#include <vector>

#include "arch/file_loader.h"
#include "arch/task_group.h"
#include "arch/zip_file_loader.h"
#include "common/exceptions.h"
#include "common/json_document.h"
#include "common/json_node.h"
#include "id/engine/api_text.h"
#include "id/engine/bundle_configuration.h"
#include "id/engine_components.h"

namespace qz::id {

namespace {

using TaskGroup = arch::parallel_internal::TbbParallelUtils::TaskGroup;

const char kArchiveDescriptor[] = "tolvex.json";

[[noreturn]] void NotSupported(const char* operation, const char* what) {
  Raise<common::NotSupportedException>(std::string("IdEngine::") + operation + ": no " + what +
                                       " in the engine's configuration bundle");
}

std::string NamesInBrackets(const std::set<std::string>& names) {
  std::string text = "[ ";
  for (const std::string& name : names) text += name + " ";
  return text + "]";
}

}  // namespace

IdEngineImpl::IdEngineImpl(const char* config_path, bool lazy, int init_concurrency, bool defer_init,
                           bool with_file_analysis) {
  const std::string path = ApiText(config_path);
  const arch::FilePath file(new arch::FileLoader(), path, {}, true, true);
  if (file.GetExtension() == "json") {
    component_storage_ = std::make_shared<arch::ComponentStorage>();
    const auto loader = std::make_shared<arch::RootedFileLoader>(arch::GetDirectoryName(path));
    const arch::FilePath bundle_file(loader, arch::GetFileNameOf(path), component_storage_, true, false);
    try {
      Init(bundle_file, lazy, init_concurrency, defer_init, with_file_analysis);
    } catch (const std::exception& error) {
      throw std::runtime_error(std::string("Failed to initialize IdEngine: ") + error.what());
    }
    return;
  }

  // A bundle packed in one archive: a read failure of the file itself is the
  // loader's own error.
  arch::BinaryFileContent bytes = file.GetBinaryFileContent();
  if (!bytes.data || bytes.size == 0) {
    Raise<common::InternalException>("Failed to initialize IdEngine: invalid internal buffer");
  }
  try {
    const auto archive = std::make_shared<arch::ZipFileLoader>(std::move(bytes), 0, "");
    component_storage_ = std::make_shared<arch::ComponentStorage>();
    const arch::FilePath descriptor(archive, kArchiveDescriptor, component_storage_, true, false);
    const std::string main_file = GetBundleMainFileName(descriptor);
    arch::FilePath bundle_file = descriptor.GetDirectory();
    bundle_file /= main_file;
    Init(bundle_file, lazy, init_concurrency, defer_init, with_file_analysis);
    // Everything was loaded: the archive's memory goes back at once.
    if (!lazy && !defer_init) archive->Release();
  } catch (const std::exception& error) {
    Raise<common::InternalException>(std::string("Failed to initialize IdEngine: ") + error.what());
  }
}

IdEngineImpl::~IdEngineImpl() {
  // The engines release the components they obtained before the cache drops
  // its own references (the cache is declared first, so it goes last).
  internal_engines_.clear();
}

std::string IdEngineImpl::GetBundleMainFileName(const arch::FilePath& descriptor) {
  try {
    const yajl::Document document = yajl::LoadDocument(descriptor);
    return yajl::Node(document).Child("bundle_filename").AsString();
  } catch (const std::exception& error) {
    Raise<common::InternalException>("Failed to configure IdEngine: failed to get bundle mainfile name from " +
                                     descriptor.GetPath() + ": " + error.what());
  }
}

void IdEngineImpl::Init(const arch::FilePath& bundle_file, bool lazy, int init_concurrency, bool defer_init,
                        bool with_file_analysis) {
  RegisterEngineComponents();

  if (!bundle_file.GlobalVariablesLocked()) {
    bundle_file.SetGlobalVariable("BUNDLE_PATH", bundle_file.GetPath());
    char concurrency[16];
    std::snprintf(concurrency, sizeof(concurrency), "%d", init_concurrency);
    bundle_file.SetGlobalVariable("INIT_CONCURRENCY", concurrency);
    bundle_file.LockGlobalVariables();
  }

  // The copy carries the bundle's lazy preference into the engines' paths.
  arch::FilePath description = bundle_file;
  const BundleConfiguration configuration(description, lazy, true);

  std::set<std::string> mode_names;
  for (const auto& entry : configuration.modes) mode_names.insert(entry.first);
  if (mode_names.empty()) mode_names.insert("default");
  const auto persistent_settings = std::make_shared<IdPersistentSessionSettingsImpl>();
  persistent_settings->SetModes(mode_names);

  // Every slot exists before any engine is built: concurrent builders write
  // only their own.
  std::map<std::string, std::vector<std::unique_ptr<IdInternalEngine>>> engines_by_mode;
  for (const auto& [mode, configurations] : configuration.modes) engines_by_mode[mode].resize(configurations.size());
  TaskGroup task_group(init_concurrency > 0 ? init_concurrency : -1, 0, true);
  const auto build_mode = [&](const std::string& mode) {
    const std::vector<BundleEngineConfiguration>& configurations = configuration.modes.at(mode);
    std::vector<std::unique_ptr<IdInternalEngine>>& slots = engines_by_mode.at(mode);
    for (std::size_t i = 0; i < configurations.size(); ++i) {
      const auto build = [&, i] { slots[i] = IdInternalEngine::Create(configurations[i], configuration.forensics, defer_init); };
      if (init_concurrency == 1) {
        build();
      } else {
        task_group.ScheduleTask(build);
      }
    }
    if (init_concurrency != 1) task_group.RunScheduledTasks();
  };
  // The default mode is complete before any other starts.
  if (configuration.modes.count("default") != 0) build_mode("default");
  for (const auto& entry : configuration.modes) {
    if (entry.first != "default") build_mode(entry.first);
  }

  const auto option = [&](const char* key) {
    const auto found = configuration.common_options.find(key);
    return found != configuration.common_options.end() ? found->second : std::string();
  };
  if (option("common.enableForensics") == "true") default_session_settings_.EnableForensics();
  if (option("common.lockForensics") == "true") default_session_settings_.LockForensics();

  for (auto& [mode, slots] : engines_by_mode) {
    for (std::unique_ptr<IdInternalEngine>& engine : slots) {
      if (!engine) continue;
      const std::string name = engine->GetName();
      // A name given twice keeps its first engine; the second is not
      // recorded anywhere, so no table points at an engine that goes.
      if (internal_engines_.count(name) != 0) continue;
      persistent_settings->AddInternalEngine(name, engine->GetSupportedDocumentTypes(), mode);
      for (const std::string& document_type : engine->GetSupportedDocumentTypes()) {
        persistent_settings->SetDocumentTypeEngine(document_type, mode, engine.get());
      }
      for (const auto& [key, value] : engine->GetConfiguration().options) {
        default_session_settings_.GetOptions().emplace(key, value);
      }
      internal_engines_.emplace(name, std::move(engine));
    }
  }

  if (configuration.forensics) persistent_settings->SetForensicChecks(configuration.forensics->GetAttributes());
  persistent_settings->ComputeDocumentTypeMasks();
  default_session_settings_.AttachPersistentSettings(persistent_settings);
  default_session_settings_.SetCurrentMode("default");
  file_analysis_settings_ = configuration.file_analysis_settings;

  InitOptionalResources(bundle_file, with_file_analysis);
}

void IdEngineImpl::InitOptionalResources(const arch::FilePath& bundle_file, bool with_file_analysis) {
  const yajl::Document document = yajl::LoadDocument(bundle_file);
  const yajl::Node root(document);

  // Image-file analysis, field processors, face matching and video
  // authentication are sessions of modules that this library does not hold
  // yet: their sections are checked as they will be read, and the engine
  // reports those kinds of session as not configured.
  if (with_file_analysis && root.HasChild("imageqa_config")) root.Child("imageqa_config").AsString();

  if (root.HasChild("processors")) {
    const yajl::Node processors = root.Child("processors");
    std::vector<std::string> names;
    processors.GetKeys(names);
    for (const std::string& name : names) {
      if (!processors.Child(name).IsString()) {
        Raise<common::InternalException>("Bundle initialization: processor configs must be paths");
      }
    }
    std::string default_name = names.empty() ? std::string() : names.front();
    if (root.HasChild("default_processor")) {
      default_name = root.Child("default_processor").AsString();
      bool known = false;
      for (const std::string& name : names) known = known || name == default_name;
      if (!known) Raise<common::InternalException>("Bundle initialization: there is no such default processor");
    }
    if (names.empty()) {
      Raise<common::InvalidKeyException>("IdFieldProcessingSessionSettings::SetCurrentFieldProcessor: processor " +
                                         default_name + " is not supported");
    }
  }

  if (root.HasChild("face_config")) root.Child("face_config").AsString();

  if (root.HasChild("video_auth")) {
    if (internal_engines_.empty()) {
      Raise<common::InternalException>("IdEngine: trying to initialize bundle with video auth, but without engines");
    }
    const yajl::Node scenarios = root.Child("video_auth");
    std::vector<std::string> modes;
    scenarios.GetKeys(modes);
    for (const std::string& mode : modes) {
      if (!scenarios.Child(mode).IsString()) {
        Raise<common::InternalException>("Bundle initialization: video_auth configs must be paths");
      }
    }
  }
}

IdInternalEngine& IdEngineImpl::SelectInternalEngine(const IdSessionSettings& settings) const {
  try {
    const auto& impl = dynamic_cast<const IdSessionSettingsImpl&>(settings);
    const std::string mode = impl.GetCurrentMode();
    const std::set<std::string>& enabled = impl.GetEnabledDocumentTypesSet();
    if (enabled.empty()) Raise<common::InvalidStateException>("At least one document type must be enabled in settings");
    for (const auto& [name, engine] : internal_engines_) {
      if (!engine) {
        Raise<common::InternalException>("Engine " + name +
                                         " is not allocated, probably exception was thrown during internal engine "
                                         "construction");
      }
      if (engine->GetConfiguration().mode != mode) continue;
      bool serves_all = true;
      for (const std::string& document_type : enabled) {
        if (engine->GetSupportedDocumentTypes().count(document_type) == 0) {
          serves_all = false;
          break;
        }
      }
      if (serves_all) return *engine;
    }
    std::string text = "Found no single engine that supports settings-enabled document types:\n" +
                       NamesInBrackets(enabled) +
                       "\nYou can't specify document types that belong to different internal engines.\n"
                       "Engines and their supported document types for your bundle:\n";
    for (const auto& [name, engine] : internal_engines_) {
      text += name + " (mode " + engine->GetConfiguration().mode + "): " +
              NamesInBrackets(engine->GetSupportedDocumentTypes()) + "\n";
    }
    Raise<common::NotSupportedException>(text);
  } catch (const std::exception& error) {
    Raise<common::InternalException>(std::string("Error while trying to select suitable internal engine: ") +
                                     error.what());
  }
}

IdSessionSettings* IdEngineImpl::CreateSessionSettings() const {
  if (internal_engines_.empty()) NotSupported("CreateSessionSettings", "document recognition internal engines");
  return default_session_settings_.Clone();
}

IdSession* IdEngineImpl::SpawnSession(const IdSessionSettings& settings, IdFeedback* feedback) const {
  if (internal_engines_.empty()) NotSupported("SpawnSession", "document recognition internal engines");
  try {
    IdInternalEngine& chosen = SelectInternalEngine(settings);
    if (!chosen.IsInitialized()) {
      std::lock_guard<std::mutex> lock(chosen.GetInitMutex());
      if (!chosen.IsInitialized()) chosen.Initialize();
    }
    const auto& impl = dynamic_cast<const IdSessionSettingsImpl&>(settings);
    const OptionMap options = ExtractEngineOptions(chosen.GetConfiguration(), impl.GetOptions());
    std::unique_ptr<IdSessionSettingsImpl> session_settings(impl.Clone());
    session_settings->SetOptions(options);
    // No image-file analysis is configured in this library (see
    // InitOptionalResources): the session gets none.
    std::unique_ptr<FileAnalysisSession> file_analysis;
    return chosen
        .SpawnSession(std::move(session_settings), feedback, file_analysis_settings_, std::move(file_analysis))
        .release();
  } catch (const common::BaseException& error) {
    Raise<common::InternalException>(std::string("IdEngine::SpawnSession: ") + error.what());
  }
}

IdFileAnalysisSessionSettings* IdEngineImpl::CreateFileAnalysisSessionSettings() const {
  NotSupported("CreateFileAnalysisSessionSettings", "file analysis configuration");
}

IdFileAnalysisSession* IdEngineImpl::SpawnFileAnalysisSession(const IdFileAnalysisSessionSettings&) const {
  NotSupported("SpawnFileAnalysisSession", "file analysis configuration");
}

IdFaceSessionSettings* IdEngineImpl::CreateFaceSessionSettings() const {
  NotSupported("CreateFaceSessionSettings", "face matching configuration");
}

IdFaceSession* IdEngineImpl::SpawnFaceSession(const IdFaceSessionSettings&, IdFaceFeedback*) const {
  NotSupported("SpawnFaceSession", "face matching configuration");
}

IdFieldProcessingSessionSettings* IdEngineImpl::CreateFieldProcessingSessionSettings() const {
  NotSupported("CreateFieldProcessingSessionSettings", "field processing configuration");
}

IdFieldProcessingSession* IdEngineImpl::SpawnFieldProcessingSession(const IdFieldProcessingSessionSettings&) const {
  NotSupported("SpawnFieldProcessingSession", "field processing configuration");
}

IdVideoAuthenticationSessionSettings* IdEngineImpl::CreateVideoAuthenticationSessionSettings() const {
  NotSupported("CreateVideoAuthenticationSessionSettings", "video authentication configuration");
}

IdVideoAuthenticationSession* IdEngineImpl::SpawnVideoAuthenticationSession(
    const IdVideoAuthenticationSessionSettings&, IdVideoAuthenticationCallbacks*, IdFeedback*, IdFaceFeedback*) const {
  NotSupported("SpawnVideoAuthenticationSession", "video authentication configuration");
}

}  // namespace qz::id

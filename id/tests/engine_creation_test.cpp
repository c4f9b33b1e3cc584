// Creating engines from bundle fixtures made with the zip tool
// (data/make_bundles.py), as folders and as archives.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "arch/component_registry.h"
#include "common/exceptions.h"
#include "id/engine/engine_impl.h"
#include "id/engine_components.h"
#include "id/id_engine.h"
#include "id/recognizer_engine.h"
#include "id/testing/fake_recognizer.h"
#include "common/testing/thrown.h"

namespace qz::id {
namespace {

using common::testing::ThrownError;

const std::string kBundles = "data/bundles/";

// "<class>: <message>" of what creating the engine throws, or "created".
std::string Outcome(const std::string& path, bool lazy = true, int init_concurrency = 0, bool defer_init = true) {
  try {
    std::unique_ptr<IdEngine> engine(IdEngine::Create(path.c_str(), lazy, init_concurrency, defer_init));
    return engine ? "created" : "<null engine>";
  } catch (const common::BaseException& error) {
    return std::string(error.ExceptionClassName()) + ": " + error.what();
  } catch (const std::runtime_error& error) {
    return std::string("runtime_error: ") + error.what();
  }
}

std::unique_ptr<IdEngineImpl> Load(const std::string& path, bool lazy = true, int init_concurrency = 0,
                                   bool defer_init = true) {
  return std::make_unique<IdEngineImpl>(path.c_str(), lazy, init_concurrency, defer_init, true);
}

TEST(EngineCreationTest, BrokenBundlesGiveTheirErrorInBothForms) {
  const std::string parse = "Failed to parse bundle config: ";
  const struct {
    const char* bundle;
    std::string cause;   // a standard exception's text, wrapped per form
    bool engine_family;  // the engine's own exception: passes unchanged
    std::string zip_cause;
  } cases[] = {
      {"no_doctypes", parse + "BundleEngineConfiguration: unsupported format of \"doctypes\" section", false, ""},
      {"doctypes_string", parse + "BundleEngineConfiguration: unsupported format of \"doctypes\" section", false, ""},
      {"empty_engines", parse + "For multiple-mode bundle there must be a default mode", false, ""},
      {"foreign_engines_only", parse + "For multiple-mode bundle there must be a default mode", false, ""},
      {"no_default_mode", parse + "For multiple-mode bundle there must be a default mode", false, ""},
      {"no_options", parse + "[bundle.json][engines][e]: no such child: options", false, ""},
      {"lazy_not_boolean", parse + "[bundle.json][prefers_lazy_component_loading]: node not a boolean", false, ""},
      {"non_prefix_wildcard",
       parse + "Failed to configure BF configuration: non-prefix wildcards for doctype identifier are not supported",
       false, ""},
      {"bad_check_identifier", parse + "Failed to configure BF configuration: only catch-all wildcards are supported",
       false, ""},
      {"missing_engine_description", parse + "Failed to load " + kBundles + "missing_engine_description/none.json",
       false, parse + "Failed to load none.json from archive "},
      {"processor_not_path", "InternalException: Bundle initialization: processor configs must be paths", true, ""},
      {"no_such_default_processor", "InternalException: Bundle initialization: there is no such default processor",
       true, ""},
      {"video_auth_not_path", "InternalException: Bundle initialization: video_auth configs must be paths", true, ""},
      {"video_auth_without_engines",
       "InternalException: IdEngine: trying to initialize bundle with video auth, but without engines", true, ""},
  };
  for (const auto& c : cases) {
    const std::string folder = Outcome(kBundles + c.bundle + "/bundle.json");
    const std::string archive = Outcome(kBundles + c.bundle + ".zip");
    if (c.engine_family) {
      EXPECT_EQ(folder, c.cause) << c.bundle;
      EXPECT_EQ(archive, c.cause) << c.bundle;
    } else {
      EXPECT_EQ(folder, "runtime_error: Failed to initialize IdEngine: " + c.cause) << c.bundle;
      EXPECT_EQ(archive, "InternalException: Failed to initialize IdEngine: " +
                             (c.zip_cause.empty() ? c.cause : c.zip_cause))
          << c.bundle;
    }
  }
}

TEST(EngineCreationTest, TheExtensionDecidesBetweenFolderAndArchive) {
  const struct {
    std::string path;
    std::string outcome;
  } cases[] = {
      {kBundles + "Bundle.JSON", "InternalException: Failed to initialize IdEngine: Failed to open archive from buffer"},
      {kBundles + "good/bundle.json", "created"},
      {kBundles + "empty.zip", "InternalException: Failed to initialize IdEngine: invalid internal buffer"},
      {kBundles + "none.zip", "runtime_error: Failed to load " + kBundles + "none.zip"},
      {kBundles + "none/bundle.json",
       "runtime_error: Failed to initialize IdEngine: Failed to parse bundle config: Failed to load " + kBundles +
           "none/bundle.json"},
      {kBundles + "no_descriptor.zip",
       "InternalException: Failed to configure IdEngine: failed to get bundle mainfile name from tolvex.json: Failed "
       "to load tolvex.json from archive "},
      {kBundles + "descriptor_without_name.zip",
       "InternalException: Failed to configure IdEngine: failed to get bundle mainfile name from tolvex.json: "
       "[tolvex.json][bundle_filename]: node not a string"},
      // No dot in the file name, one in a directory name: an archive.
      {"data.old/bundle", "runtime_error: Failed to load data.old/bundle"},
  };
  for (const auto& c : cases) EXPECT_EQ(Outcome(c.path), c.outcome) << c.path;
}

TEST(EngineCreationTest, ADeferredBundleLoadsWithoutARecognizer) {
  for (const std::string& path : {kBundles + "good/bundle.json", kBundles + "good.zip"}) {
    const auto engine = Load(path);
    const auto& engines = engine->GetInternalEngines();
    ASSERT_EQ(engines.size(), 3u) << path;
    EXPECT_EQ(engines.at("fast")->GetConfiguration().mode, "fast");
    EXPECT_EQ(engines.at("reader")->GetSupportedDocumentTypes(),
              (std::set<std::string>{"deu.id", "deu.passport", "rus.passport.national"}));
    for (const auto& entry : engines) EXPECT_FALSE(entry.second->IsInitialized()) << entry.first;

    const IdSessionSettingsImpl& prototype = engine->GetDefaultSessionSettings();
    EXPECT_STREQ(prototype.GetCurrentMode(), "default");
    EXPECT_EQ(prototype.GetSupportedModesCount(), 2);
    EXPECT_TRUE(prototype.IsForensicsEnabled());
    const auto& options = prototype.GetOptions();
    EXPECT_EQ(options.at("common.lang"), "a");
    EXPECT_EQ(options.at("passport.lang"), "b");
    // The forensics section alone decides the forensic options.
    EXPECT_EQ(options.at("common.enableForensics"), "true");
    EXPECT_EQ(options.at("common.lockForensics"), "false");
    EXPECT_EQ(options.at("common.enableCheck*"), "true");
    EXPECT_EQ(options.at("common.enableCheck1000000006001@rus.passport.*"), "true");

    // The bundle variables are set and locked.
    const arch::FilePath& path_of_engine = engines.at("passport")->GetConfiguration().path;
    EXPECT_EQ(path_of_engine.GetGlobalVariables().at("BUNDLE_PATH"), "bundle.json");
    EXPECT_EQ(path_of_engine.GetGlobalVariables().at("INIT_CONCURRENCY"), "0");
    EXPECT_TRUE(path_of_engine.GlobalVariablesLocked());
  }
}

TEST(EngineCreationTest, SelectionNamesEveryEngineWhenNoneServesAllTypes) {
  const auto engine = Load(kBundles + "good.zip");
  std::unique_ptr<IdSessionSettings> settings(engine->CreateSessionSettings());
  settings->AddEnabledDocumentTypes("deu.id");
  settings->AddEnabledDocumentTypes("rus.passport.registration");
  EXPECT_EQ(ThrownError([&] { delete engine->SpawnSession(*settings, nullptr); }),
            "InternalException: IdEngine::SpawnSession: Found no single engine that supports settings-enabled "
            "document types:\n"
            "[ deu.id rus.passport.registration ]\n"
            "You can't specify document types that belong to different internal engines.\n"
            "Engines and their supported document types for your bundle:\n"
            "fast (mode fast): [ rus.passport.national ]\n"
            "passport (mode default): [ rus.passport.national rus.passport.registration ]\n"
            "reader (mode default): [ deu.id deu.passport rus.passport.national ]\n");

  std::unique_ptr<IdSessionSettings> none(engine->CreateSessionSettings());
  EXPECT_EQ(ThrownError([&] { delete engine->SpawnSession(*none, nullptr); }),
            "InternalException: IdEngine::SpawnSession: At least one document type must be enabled in settings");

  // Two engines serve rus.passport.national in "default": the first by name.
  std::unique_ptr<IdSessionSettings> one(engine->CreateSessionSettings());
  one->AddEnabledDocumentTypes("rus.passport.national");
  EXPECT_EQ(&engine->SelectInternalEngine(*one), engine->GetInternalEngines().at("passport").get());
  one->SetCurrentMode("fast");
  EXPECT_EQ(&engine->SelectInternalEngine(*one), engine->GetInternalEngines().at("fast").get());
}

TEST(EngineCreationTest, TheRecognizerReportsItsLoadFailureOnTheFirstSpawn) {
  // The engine's registration list holds the document recognizer; a process
  // that registered the test recognizer first keeps that one.
  RegisterEngineComponents();
  const auto* token = arch::GetRegistry<tolvex_internal::TolvexRecognizerEngine>().Find(
      tolvex_internal::kTolvexEngineType);
  ASSERT_NE(token, nullptr);
  if (dynamic_cast<const arch::ImplToken<tolvex_internal::TolvexRecognizerEngine, testing::FakeRecognizer>*>(token) !=
      nullptr) {
    GTEST_SKIP() << "the test recognizer is registered in this process";
  }
  // The test bundle's recognizer description names a documents file that is
  // no document description.
  const std::string failure =
      "exception caught after initialization: Failed to load component from path \"engines/e/docs.json\" : "
      "Creating Document as a component from engines/e/docs.json: only one root document is supported";
  const auto engine = Load(kBundles + "good/bundle.json");
  std::unique_ptr<IdSessionSettings> settings(engine->CreateSessionSettings());
  settings->AddEnabledDocumentTypes("deu.*");
  EXPECT_EQ(ThrownError([&] { delete engine->SpawnSession(*settings, nullptr); }),
            "InternalException: IdEngine::SpawnSession: Initialize() of enginereader: " + failure);
  EXPECT_FALSE(engine->GetInternalEngines().at("reader")->IsInitialized());
  // Built one after the other, the first engine of the default mode fails.
  EXPECT_EQ(Outcome(kBundles + "good.zip", true, 1, false), "InternalException: Initialize() of enginepassport: " + failure);
}

TEST(EngineCreationTest, OtherKindsOfSessionNeedTheirConfiguration) {
  const auto engine = Load(kBundles + "no_engines/bundle.json");
  EXPECT_TRUE(engine->GetInternalEngines().empty());
  EXPECT_STREQ(engine->GetDefaultSessionSettings().GetCurrentMode(), "default");
  const std::string tail = " in the engine's configuration bundle";
  const struct {
    std::function<void()> call;
    std::string error;
  } cases[] = {
      {[&] { engine->CreateSessionSettings(); },
       "IdEngine::CreateSessionSettings: no document recognition internal engines" + tail},
      {[&] { engine->SpawnSession(engine->GetDefaultSessionSettings(), nullptr); },
       "IdEngine::SpawnSession: no document recognition internal engines" + tail},
      {[&] { engine->CreateFileAnalysisSessionSettings(); },
       "IdEngine::CreateFileAnalysisSessionSettings: no file analysis configuration" + tail},
      {[&] { engine->CreateFaceSessionSettings(); },
       "IdEngine::CreateFaceSessionSettings: no face matching configuration" + tail},
      {[&] { engine->CreateFieldProcessingSessionSettings(); },
       "IdEngine::CreateFieldProcessingSessionSettings: no field processing configuration" + tail},
      {[&] { engine->CreateVideoAuthenticationSessionSettings(); },
       "IdEngine::CreateVideoAuthenticationSessionSettings: no video authentication configuration" + tail},
  };
  for (const auto& c : cases) EXPECT_EQ(ThrownError(c.call), "NotSupportedException: " + c.error);
}

TEST(EngineCreationTest, TheSampleBundleLoadsAsFolderAndArchive) {
  for (const std::string& path : {std::string("../../data/bundle/bundle.json"), std::string("../../data/bundle.zip")}) {
    const auto engine = Load(path);
    const auto& engines = engine->GetInternalEngines();
    ASSERT_EQ(engines.size(), 2u) << path;
    EXPECT_EQ(engines.at("mrz")->GetSupportedDocumentTypes(),
              (std::set<std::string>{"mrz.mrp", "mrz.td1", "mrz.td2"}));
    EXPECT_EQ(engines.at("passport")->GetSupportedDocumentTypes(),
              (std::set<std::string>{"rus.passport.national", "rus.passport.registration"}));
    std::unique_ptr<IdSessionSettings> settings(engine->CreateSessionSettings());
    settings->AddEnabledDocumentTypes("mrz.*");
    EXPECT_EQ(settings->GetEnabledDocumentTypesCount(), 3);
    EXPECT_EQ(&engine->SelectInternalEngine(*settings), engines.at("mrz").get());
  }
}

TEST(EngineCreationTest, ImageAnalysisWithoutForensicsLoads) {
  EXPECT_EQ(Outcome(kBundles + "imageqa_without_forensics/bundle.json"), "created");
  EXPECT_EQ(Outcome(kBundles + "imageqa_without_forensics.zip"), "created");
}

TEST(EngineCreationTest, AnArchivesDescriptionMayLieBelowItsRoot) {
  const auto engine = Load(kBundles + "main_in_subdirectory.zip");
  const IdInternalEngine& e = *engine->GetInternalEngines().at("e");
  EXPECT_EQ(e.GetConfiguration().path.GetPath(), "docs/engines/e/engine.json");
  EXPECT_EQ(e.GetSupportedDocumentTypes(), (std::set<std::string>{"deu.id", "deu.passport", "rus.passport.national"}));
}

TEST(EngineCreationTest, MasksFromOutsideAreBoundedAndChecked) {
  const auto engine = Load(kBundles + "good.zip");
  std::unique_ptr<IdSessionSettings> settings(engine->CreateSessionSettings());
  for (const std::string& mask : {std::string(10000, 'a'), std::string("(rus"), std::string("[a")}) {
    const std::string error = ThrownError([&] { settings->AddEnabledDocumentTypes(mask.c_str()); });
    EXPECT_EQ(error.rfind("InvalidArgumentException: IdSessionSettings::AddEnabledDocumentTypes: invalid mask ", 0),
              0u)
        << error.substr(0, 120);
  }
  EXPECT_EQ(settings->GetEnabledDocumentTypesCount(), 0);
}

// ---- with a recognizer -----------------------------------------------------------------------

class EngineWithRecognizerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::RegisterFakeRecognizer();
    testing::FakeRecognizer::loads = 0;
  }
};

TEST_F(EngineWithRecognizerTest, EveryConcurrencyBuildsEveryEngineOnce) {
  for (const int concurrency : {1, 0, -5, 4}) {
    testing::FakeRecognizer::loads = 0;
    const auto engine = Load(kBundles + "good.zip", true, concurrency, false);
    EXPECT_EQ(testing::FakeRecognizer::loads.load(), 3) << concurrency;
    for (const auto& entry : engine->GetInternalEngines()) {
      EXPECT_TRUE(entry.second->IsInitialized()) << entry.first;
    }
    EXPECT_EQ(engine->GetInternalEngines().at("reader")->GetDocInfo("deu.id").GetDocumentDescription(),
              std::string("about deu.id"));
  }
}

TEST_F(EngineWithRecognizerTest, ADeferredEngineLoadsOnItsFirstSpawnOnly) {
  const auto engine = Load(kBundles + "good/bundle.json");
  std::unique_ptr<IdSessionSettings> settings(engine->CreateSessionSettings());
  settings->AddEnabledDocumentTypes("rus.passport.registration");
  settings->SetOption("common.timeout", "5");
  settings->SetOption("passport.timeout", "7");
  std::vector<std::thread> threads;
  std::vector<std::unique_ptr<IdSession>> sessions(4);
  for (std::size_t t = 0; t < sessions.size(); ++t) {
    threads.emplace_back([&, t] { sessions[t].reset(engine->SpawnSession(*settings, nullptr)); });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(testing::FakeRecognizer::loads.load(), 1);
  for (const auto& session : sessions) EXPECT_NE(session, nullptr);
  EXPECT_TRUE(engine->GetInternalEngines().at("passport")->IsInitialized());
  EXPECT_FALSE(engine->GetInternalEngines().at("reader")->IsInitialized());
  // The session sees its engine's options without prefixes.
  const auto& options = testing::FakeRecognizer::last_settings.options;
  EXPECT_EQ(options.at("timeout"), "7");
  EXPECT_EQ(options.at("lang"), "b");
  EXPECT_EQ(options.count("passport.timeout"), 0u);
  EXPECT_EQ(options.at("recognizerDefault"), "on");
}

TEST_F(EngineWithRecognizerTest, AnArchiveLoadedWholeIsReleased) {
  {
    const auto engine = Load(kBundles + "good.zip", false, 1, false);
    const arch::FilePath& description = engine->GetInternalEngines().at("reader")->GetConfiguration().path;
    EXPECT_EQ(testing::ThrownText<std::exception>([&] { description.GetTextFileContent(); }),
              "Failed to load engines/e/engine.json. Archive is deleted");
  }
  {
    const auto engine = Load(kBundles + "good.zip", true, 1, false);
    const arch::FilePath& description = engine->GetInternalEngines().at("reader")->GetConfiguration().path;
    EXPECT_NE(description.GetTextFileContent().find("documents"), std::string::npos);
  }
}

}  // namespace
}  // namespace qz::id

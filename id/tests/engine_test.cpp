#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/exceptions.h"
#include "id/engine/session_settings_impl.h"
#include "id/id_engine.h"
#include "id/internal_session_settings.h"
#include "id/testing/test_doubles.h"
#include "common/testing/thrown.h"

namespace qz::id {
namespace {

using namespace testing;
using common::testing::ThrownError;

TEST(IdEngineTest, VersionIsAConstantTextThatNeedsNoEngine) {
  EXPECT_STREQ(IdEngine::GetVersion(), "2.5.0");
  EXPECT_EQ(IdEngine::GetVersion(), IdEngine::GetVersion());
}

TEST(IdEngineTest, NoBundleIsCompiledIn) {
  const std::string expected =
      "InternalException: Failed to initialize IdEngine From Embedded Bundle: no embedded bundle "
      "in this library";
  EXPECT_EQ(ThrownError([] { delete IdEngine::CreateFromEmbeddedBundle(false, 0, false); }), expected);
  EXPECT_EQ(ThrownError([] { delete IdEngine::CreateFromEmbeddedBundle(true, 4, true); }), expected);
}

TEST(IdEngineTest, ACreateThatCannotLoadReturnsNoEngine) {
  IdEngine* engine = nullptr;
  EXPECT_THROW(engine = IdEngine::Create("/nonexistent/bundle.json", true, 0, false), std::runtime_error);
  EXPECT_EQ(engine, nullptr);
  EXPECT_THROW(engine = IdEngine::Create("/nonexistent/bundle.zip", true, 0, false), std::runtime_error);
  EXPECT_EQ(engine, nullptr);
}

// ---- a client of the engine ------------------------------------------------------------------

// What the scripted recognizer of a spawned session will answer, and where
// its log goes.
struct Script {
  std::vector<tolvex_internal::RecognitionResult> results;
  std::shared_ptr<RecognizerLog> log = std::make_shared<RecognizerLog>();
  tolvex_internal::InternalSessionSettings filled;
};

// The document collection of the scripted recognizer.
class Collection : public tolvex_internal::DocumentFieldQueries {
 public:
  const std::set<std::string>& GetSupportedOutputFields(const std::string&) const override {
    return fields_;
  }
  const std::set<std::string>& GetSupportedForensicFields(const std::string&) const override {
    return forensic_;
  }

 private:
  std::set<std::string> fields_{"name", "number", "photo", "surname"};
  std::set<std::string> forensic_{"check_1000000006001", "check_1000000010001"};
};

// An internal engine whose sessions run over the scripted recognizer, spawned
// the way the engine core spawns them.
class ScriptedInternalEngine : public StubInternalEngine {
 public:
  ScriptedInternalEngine(const std::string& name, const std::vector<std::string>& types,
                         Script& script)
      : StubInternalEngine(name, types, {"name", "number", "photo", "surname"},
                           {"check_1000000006001", "check_1000000010001"}),
        script_(script) {}

  std::unique_ptr<IdSession> SpawnSession(
      std::unique_ptr<IdSessionSettings> settings, IdFeedback* feedback,
      std::shared_ptr<qz::tolvex::FileAnalysisSettings> file_analysis_settings,
      std::unique_ptr<FileAnalysisSession> file_analysis_session) override {
    auto reporter = std::make_unique<i2e::Feedback>(feedback);
    tolvex_internal::InternalSessionSettings internal;
    internal.document_collection = std::make_shared<Collection>();
    internal.options = {{"recognizerDefault", "on"}};
    FillInternalSessionSettings(*settings, internal);
    script_.filled = internal;
    auto recognizer = std::make_unique<ScriptedRecognizerSession>(script_.log, reporter.get());
    for (const auto& result : script_.results) recognizer->script.push_back(result);
    return std::make_unique<IdConcreteSession>(std::move(recognizer), std::move(settings), feedback,
                                               std::move(reporter), file_analysis_settings,
                                               std::move(file_analysis_session));
  }

 private:
  Script& script_;
};

// An engine with one mode "default" and two internal engines, prepared as a
// bundle load prepares it.
class ScriptedEngine : public IdEngine {
 public:
  explicit ScriptedEngine(Script& script)
      : passport_("passport", {"rus.passport.national", "rus.passport.registration"}, script),
        visa_("visa", {"mrz.rus.visa"}, script),
        tables_(std::make_shared<IdPersistentSessionSettingsImpl>()) {
    tables_->SetModes({"default", "strict"});
    for (const char* mode : {"default", "strict"}) {
      for (ScriptedInternalEngine* engine : {&passport_, &visa_}) {
        tables_->AddInternalEngine(engine->GetName(), engine->GetSupportedDocumentTypes(), mode);
        for (const auto& type : engine->GetSupportedDocumentTypes()) {
          tables_->SetDocumentTypeEngine(type, mode, engine);
        }
      }
    }
    tables_->ComputeDocumentTypeMasks();
    prototype_.GetOptions()["passport.recognizerOnly"] = "1";
    prototype_.AttachPersistentSettings(tables_);
    prototype_.SetCurrentMode("default");
  }

  IdSessionSettings* CreateSessionSettings() const override { return prototype_.Clone(); }

  IdSession* SpawnSession(const IdSessionSettings& settings, IdFeedback* feedback) const override {
    const auto& impl = dynamic_cast<const IdSessionSettingsImpl&>(settings);
    ScriptedInternalEngine* chosen = nullptr;
    for (ScriptedInternalEngine* engine : {&passport_, &visa_}) {
      bool serves_all = true;
      for (const auto& type : impl.GetEnabledDocumentTypesSet()) {
        serves_all = serves_all && engine->GetSupportedDocumentTypes().count(type) != 0;
      }
      if (serves_all && chosen == nullptr) chosen = engine;
    }
    // The session sees "common." options and its own engine's, unprefixed.
    std::map<std::string, std::string> options;
    for (const std::string& prefix : {std::string("common."), chosen->GetName() + "."}) {
      for (const auto& [name, value] : impl.GetOptions()) {
        if (name.compare(0, prefix.size(), prefix) == 0) options[name.substr(prefix.size())] = value;
      }
    }
    std::unique_ptr<IdSessionSettingsImpl> copy(impl.Clone());
    copy->SetOptions(options);
    return chosen->SpawnSession(std::move(copy), feedback, nullptr, nullptr).release();
  }

#define QZ_NOT_CONFIGURED(Type, Name, ...)                                    \
  Type* Name(__VA_ARGS__) const override {                                    \
    throw common::NotSupportedException("IdEngine::" #Name ": not configured"); \
  }
  QZ_NOT_CONFIGURED(IdFileAnalysisSessionSettings, CreateFileAnalysisSessionSettings)
  QZ_NOT_CONFIGURED(IdFileAnalysisSession, SpawnFileAnalysisSession,
                    const IdFileAnalysisSessionSettings&)
  QZ_NOT_CONFIGURED(IdFaceSessionSettings, CreateFaceSessionSettings)
  QZ_NOT_CONFIGURED(IdFaceSession, SpawnFaceSession, const IdFaceSessionSettings&, IdFaceFeedback*)
  QZ_NOT_CONFIGURED(IdFieldProcessingSessionSettings, CreateFieldProcessingSessionSettings)
  QZ_NOT_CONFIGURED(IdFieldProcessingSession, SpawnFieldProcessingSession,
                    const IdFieldProcessingSessionSettings&)
  QZ_NOT_CONFIGURED(IdVideoAuthenticationSessionSettings, CreateVideoAuthenticationSessionSettings)
  QZ_NOT_CONFIGURED(IdVideoAuthenticationSession, SpawnVideoAuthenticationSession,
                    const IdVideoAuthenticationSessionSettings&, IdVideoAuthenticationCallbacks*,
                    IdFeedback*, IdFaceFeedback*)
#undef QZ_NOT_CONFIGURED

 private:
  mutable ScriptedInternalEngine passport_;
  mutable ScriptedInternalEngine visa_;
  std::shared_ptr<IdPersistentSessionSettingsImpl> tables_;
  IdSessionSettingsImpl prototype_;
};

tolvex_internal::RecognitionResult PassportFrame() {
  tolvex_internal::RecognitionResult r;
  r.document_type = "rus.passport.national";
  r.seen_templates = {"main"};
  r.text_fields = {{"surname", Text("surname", "PETROV")},
                   {"check_1000000010001", Text("check_1000000010001", "passed")}};
  r.image_fields = {{"photo", Picture("photo", 30, 40, 3, 7)}};
  r.forensic_check_fields = {{"check_1000000006001", Verdict("check_1000000006001", "failed")}};
  tolvex_internal::MatchResult match;
  match.name = "main";
  match.accepted = true;
  match.score = 0.9;
  match.quadrangle = Square(100);
  match.size = {880, 625};
  r.match_results = {match};
  tolvex_internal::SegmentationResult segmentation;
  segmentation.has_fields = true;
  segmentation.image_quadrangles = {{"surname", Square(10)}};
  segmentation.template_quadrangles = {{"surname", Square(11)}};
  r.segmentation_results = {segmentation};
  return r;
}

TEST(IdEngineClientTest, RecognisesAScanAndAChipPacketThroughThePublicInterface) {
  Script script;
  tolvex_internal::RecognitionResult chip = PassportFrame();
  chip.text_fields["number"] = Text("number", "4509123456");
  chip.is_terminal = true;
  script.results = {PassportFrame(), chip};
  std::unique_ptr<IdEngine> engine = std::make_unique<ScriptedEngine>(script);

  std::unique_ptr<IdSessionSettings> settings(engine->CreateSessionSettings());
  settings->SetCurrentMode("strict");
  settings->AddEnabledDocumentTypes("rus.passport.*");
  settings->SetOption("common.currentDate", "31.12.2024");
  settings->SetOption("common.constrainMultiThreading", "2");
  settings->SetOption("visa.ignored", "x");
  settings->DisableField("rus.passport.national", "number");
  RecordingFeedback feedback;
  std::unique_ptr<IdSession> session(engine->SpawnSession(*settings, &feedback));

  // The recognizer got the session's document types, fields and options.
  EXPECT_EQ(script.filled.enabled_document_types,
            (std::vector<std::string>{"rus.passport.national", "rus.passport.registration"}));
  EXPECT_EQ(script.filled.disabled_fields.at("rus.passport.national"), std::set<std::string>{"number"});
  EXPECT_EQ(script.filled.options.at("currentDate"), "31.12.2024");
  EXPECT_EQ(script.filled.options.at("recognizerOnly"), "1");
  EXPECT_EQ(script.filled.options.at("recognizerDefault"), "on");
  EXPECT_EQ(script.filled.options.count("ignored"), 0u);

  TestImage scan(120, 80, 3, 1);
  scan.SetLayer("ir", TestImage(120, 80, 3, 2));
  scan.SetLayer("uv", TestImage(120, 80, 3, 3));
  const IdResult& result = session->Process(scan);
  EXPECT_EQ(script.log->frames.at(0).layers, (std::map<std::string, int>{{"ir", 2}, {"uv", 3}}));
  EXPECT_EQ(script.log->frames.at(0).arena_concurrency, 2);

  EXPECT_STREQ(result.GetDocumentType(), "rus.passport.national");
  EXPECT_STREQ(result.GetTextField("surname").GetValue().GetFirstString().GetCStr(), "PETROV");
  EXPECT_EQ(result.GetImageField("photo").GetValue().GetWidth(), 30);
  EXPECT_EQ(result.GetForensicCheckField("check_1000000010001").GetValue(), IdCheckStatus_Passed);
  EXPECT_EQ(result.GetForensicCheckField("check_1000000006001").GetValue(), IdCheckStatus_Failed);
  EXPECT_STREQ(result.GetTemplateDetectionResult(0).GetName(), "main");
  EXPECT_TRUE(result.GetTemplateSegmentationResult(0).HasRawFieldQuadrangle("surname"));
  EXPECT_FALSE(session->IsResultTerminal());
  EXPECT_EQ(feedback.detected, std::vector<std::string>{"main"});

  const unsigned char packet[] = {0x60, 0x16, 0x5F, 0x01};
  const IdResult& after_chip = session->Process(common::ByteString(packet, sizeof(packet)));
  EXPECT_EQ(script.log->data_texts, std::vector<std::string>{"YBZfAQ=="});
  EXPECT_STREQ(after_chip.GetTextField("number").GetValue().GetFirstString().GetCStr(),
               "4509123456");
  EXPECT_TRUE(session->IsResultTerminal());
  EXPECT_EQ(feedback.frames_document_types.size(), 2u);
}

}  // namespace
}  // namespace qz::id

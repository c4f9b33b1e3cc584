#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/json_document.h"
#include "recognizer/session/postprocessing_steps.h"
#include "recognizer/session/tests/test_support.h"

namespace tolvex_internal::testing {
namespace {

class FakeIntegrator : public qz::ocr::OcrFieldIntegratorSession {
 public:
  FakeIntegrator(bool terminal, std::size_t count) : terminal_(terminal), count_(count) {}
  void AddField(const qz::ocr::OcrField&, const std::vector<PixImg>&, const std::string&) override {}
  void SetTerminal(bool) override {}
  qz::ocr::OcrFieldIntegrationResult GetResult() const override {
    qz::ocr::OcrFieldIntegrationResult result;
    result.is_terminal = terminal_;
    return result;
  }
  void Reset() override {}
  std::size_t GetCount() const override { return count_; }

 private:
  bool terminal_;
  std::size_t count_;
};

class FakeTemplateSession : public TmplPostprocessorSession {
 public:
  void Process(const qz::fpw::PhysicalFieldMap&, StringFieldMap& fields, qz::tplfinder::Template&) override {
    ++frames;
    if (confirm) fields[kTemplateConfirmedField];
  }
  const FieldIntegratorSessions& GetFieldIntegratorSessions() const override { return integrators; }
  const std::map<std::string, qz::ocr::ImageField>& GetImageFields() const override { return images; }
  const std::map<std::string, std::set<std::string>>& GetFieldDependents() const override { return dependents; }
  qz::common::Size GetTemplateSize() const override { return {}; }
  bool IsTerminal() const override { return false; }
  void Reset() override {}

  int frames = 0;
  bool confirm = false;
  FieldIntegratorSessions integrators;
  std::map<std::string, qz::ocr::ImageField> images;
  std::map<std::string, std::set<std::string>> dependents;
};

class FakeDocumentSession : public DataPostprocessorSession {
 public:
  void Process(const PhysicalFieldsByTemplate&, const StringFieldsByTemplate&,
               const TmplPostprocessorSessions& sessions, bool tracking) override {
    calls.push_back("Process " + std::to_string(sessions.size()) + (tracking ? " tracker" : ""));
  }
  void CollectTerminalFieldGroups(std::set<std::string>& out, const TmplPostprocessorSessions&) override {
    calls.push_back("CollectTerminalFieldGroups");
    out = {"name"};
  }
  RecognitionResult& GetResult() override { return result; }
  void Reset() override {}

  std::vector<std::string> calls;
  RecognitionResult result;
};

qz::ocr::ImageField ImageState(bool terminal, std::int32_t frames) {
  qz::ocr::ImageField image;
  image.SetIsTerminal(terminal);
  image.SetFramesCount(frames);
  return image;
}

// Hands out fakes and remembers what it was asked with.
class Spawner : public PostprocessingSessionSpawner {
 public:
  std::unique_ptr<TmplPostprocessorSession> SpawnTemplateSession(const TmplPostprocessor& postprocessor,
                                                                 const std::map<std::string, std::string>& options,
                                                                 const std::set<std::string>& fields) const override {
    spawned.push_back(postprocessor.GetDocumentTemplate()->GetName() + " " + options.at("mode") + " " +
                      std::to_string(fields.size()));
    auto session = std::make_unique<FakeTemplateSession>();
    last_template = session.get();
    return session;
  }
  std::unique_ptr<DataPostprocessorSession> SpawnDocumentSession(
      const DataPostprocessor& postprocessor, const InternalSessionSettings& settings, const std::set<std::string>&,
      const DocumentTemplateSource* templates) const override {
    spawned.push_back(postprocessor.GetDocumentName() + " " + settings.options.at("mode") +
                      (templates != nullptr ? " templates" : ""));
    auto session = std::make_unique<FakeDocumentSession>();
    last_document = session.get();
    last_document->result = result;
    return session;
  }

  mutable std::vector<std::string> spawned;
  mutable FakeTemplateSession* last_template = nullptr;
  mutable FakeDocumentSession* last_document = nullptr;
  RecognitionResult result;
};

class PostprocessingStepsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const qz::arch::FilePath path = bundle_.Path("engine_minimal.json", true);
    const qz::yajl::Document document = qz::yajl::LoadDocument(path);
    resources_ = std::make_shared<EngineResources>(qz::yajl::Node(document), path.GetDirectory());
    state_.template_field_sets = {{"front", {"name", "number"}}, {"back", {"name"}}};
    state_.document_field_sets = {{"alpha", {"name"}}};
    state_.document_result_field_sets = {{"alpha", {"stale"}}};
  }
  PostprocessingContext Context(const PostprocessingSessionSpawner& spawner, bool has_tracker = false) const {
    return {settings_, *resources_, has_tracker, spawner};
  }
  static qz::tplfinder::Template Located(const std::string& name, bool confirmed) {
    qz::tplfinder::Template found;
    found.type.str = name;
    found.confirmed = confirmed;
    return found;
  }

  Bundle bundle_ = Bundle::Folder();
  std::shared_ptr<EngineResources> resources_;
  InternalSessionSettings settings_ = [] {
    InternalSessionSettings settings;
    settings.options = {{"mode", "default"}};
    settings.forensic_checks = {{"check_1000000009001", {}}};
    return settings;
  }();
  PostprocessingState state_;
  qz::fpw::PhysicalFieldMap physical_;
};

TEST_F(PostprocessingStepsTest, OneTemplateSessionServesEveryFrameAndConfirmsTheTemplateOnce) {
  Spawner spawner;
  qz::tplfinder::Template front = Located("front", false);
  StringFieldMap fields;
  PostprocessTemplate(Context(spawner), state_, physical_, fields, "zeta.a", front);
  ASSERT_NE(spawner.last_template, nullptr);
  FakeTemplateSession* session = spawner.last_template;
  EXPECT_FALSE(front.confirmed);

  session->confirm = true;
  fields.clear();
  PostprocessTemplate(Context(spawner), state_, physical_, fields, "alpha", front);
  EXPECT_TRUE(front.confirmed);
  session->confirm = false;
  fields.clear();
  PostprocessTemplate(Context(spawner), state_, physical_, fields, "alpha", front);
  EXPECT_TRUE(front.confirmed);  // a confirmed template stays confirmed

  EXPECT_EQ(spawner.spawned, std::vector<std::string>{"front default 2"});
  EXPECT_EQ(session->frames, 3);
  EXPECT_EQ(state_.template_sessions.size(), 1u);
}

TEST_F(PostprocessingStepsTest, FailedLookupsFileNothing) {
  Spawner spawner;
  StringFieldMap fields;
  const struct {
    const char* template_name;
    const char* document;
    const char* message;
  } cases[] = {
      {"front", "nope", "No such document in document collection: nope"},
      {"side", "alpha", "map::at"},  // alpha has no template "side"
      {"front", "beta", "map::at"},  // no field set prepared for "front"
  };
  state_.template_field_sets.erase("front");
  for (const auto& c : cases) {
    qz::tplfinder::Template found = Located(c.template_name, true);
    EXPECT_EQ(ErrorOf([&] { PostprocessTemplate(Context(spawner), state_, physical_, fields, c.document, found); }),
              c.message);
  }
  EXPECT_TRUE(state_.template_sessions.empty());
  EXPECT_TRUE(spawner.spawned.empty());

  PhysicalFieldsByTemplate all_physical;
  StringFieldsByTemplate all_fields;
  EXPECT_EQ(ErrorOf([&] { PostprocessDocument(Context(spawner), state_, all_physical, all_fields, "beta"); }),
            "map::at");  // beta has no prepared field set
  EXPECT_TRUE(state_.document_sessions.empty());
}

TEST_F(PostprocessingStepsTest, TheDocumentSessionRunsRefreshesAndIsValidated) {
  Spawner spawner;
  PhysicalFieldsByTemplate all_physical;
  StringFieldsByTemplate all_fields;
  qz::tplfinder::Template front = Located("front", true);
  StringFieldMap fields;
  PostprocessTemplate(Context(spawner), state_, physical_, fields, "alpha", front);

  spawner.result.forensic_check_fields["check_1000000009001"] =
      ForensicCheckField("check_1000000009001", "passed", true, false, {}, 1.0);
  PostprocessDocument(Context(spawner, true), state_, all_physical, all_fields, "alpha");
  PostprocessDocument(Context(spawner, true), state_, all_physical, all_fields, "alpha");
  EXPECT_EQ(spawner.spawned, (std::vector<std::string>{"front default 2", "alpha default templates"}));
  ASSERT_NE(spawner.last_document, nullptr);
  EXPECT_EQ(spawner.last_document->calls, (std::vector<std::string>{"Process 1 tracker", "CollectTerminalFieldGroups",
                                                                    "Process 1 tracker",
                                                                    "CollectTerminalFieldGroups"}));
  EXPECT_EQ(state_.document_result_field_sets.at("alpha"), std::set<std::string>{"name"});

  // A first frame whose result fails the validation keeps its session.
  spawner.result.forensic_check_fields["check_7"] = ForensicCheckField("check_7", "passed", true, false, {}, 1.0);
  state_.document_field_sets["gamma"] = {};
  state_.document_result_field_sets["gamma"] = {};
  EXPECT_EQ(ErrorOf([&] { PostprocessDocument(Context(spawner), state_, all_physical, all_fields, "gamma"); }),
            "Forensic field \"check_7\" is not registered in \":/data/forensics/check_attributes.json\"");
  EXPECT_EQ(state_.document_sessions.count("gamma"), 1u);
  EXPECT_EQ(spawner.last_document->calls, (std::vector<std::string>{"Process 1", "CollectTerminalFieldGroups"}));
}

TEST_F(PostprocessingStepsTest, TheStageSpawnsTheSessionsByDefault) {
  const PostprocessingSessionSpawner stage;
  qz::tplfinder::Template front = Located("front", false);
  StringFieldMap fields;
  PostprocessTemplate(Context(stage), state_, physical_, fields, "alpha", front);
  ASSERT_EQ(state_.template_sessions.count("front"), 1u);
  EXPECT_TRUE(state_.template_sessions.at("front")->IsTerminal());  // it expects no fields
  EXPECT_FALSE(front.confirmed);

  PhysicalFieldsByTemplate all_physical = {{"front", physical_}};
  StringFieldsByTemplate all_fields = {{"front", fields}};
  PostprocessDocument(Context(stage), state_, all_physical, all_fields, "alpha");
  ASSERT_EQ(state_.document_sessions.count("alpha"), 1u);
  EXPECT_EQ(state_.document_sessions.at("alpha")->GetResult().processed_frames, 0);  // "alpha" is not enabled
  // The spawned session reads the recognizer's settings as they are now.
  settings_.enabled_document_types = {"alpha"};
  EXPECT_EQ(ErrorOf([&] { PostprocessDocument(Context(stage), state_, all_physical, all_fields, "alpha"); }),
            "GetDisabledFields: no such document type: alpha");
  // Nothing is integrated yet: no terminal field group.
  EXPECT_TRUE(state_.document_result_field_sets.at("alpha").empty());
}

TEST(GetProcessingState, TheLastTemplateInNameOrderWins) {
  EXPECT_EQ(GetProcessingState({}, 3).count, 3);
  EXPECT_TRUE(GetProcessingState({}, 3).states.empty());

  TmplPostprocessorSessions sessions;
  auto b = std::make_unique<FakeTemplateSession>();
  b->integrators["name"] = std::make_unique<FakeIntegrator>(true, 5);
  b->integrators["number"] = std::make_unique<FakeIntegrator>(false, 2);
  b->images["photo"] = ImageState(true, 4);
  b->images["number"] = ImageState(true, 9);  // an image field over the text field of its name
  auto a = std::make_unique<FakeTemplateSession>();
  a->integrators["name"] = std::make_unique<FakeIntegrator>(false, 1);
  a->integrators["only_a"] = std::make_unique<FakeIntegrator>(false, 7);
  sessions["b"] = std::move(b);
  sessions["a"] = std::move(a);
  const ProcessingState state = GetProcessingState(sessions, 0);
  ASSERT_EQ(state.states.size(), 4u);
  EXPECT_TRUE(state.states.at("name").is_terminal);
  EXPECT_EQ(state.states.at("name").count, 5);
  EXPECT_EQ(state.states.at("only_a").count, 7);
  EXPECT_EQ(state.states.at("number").count, 9);
  EXPECT_EQ(state.states.at("photo").count, 4);
  EXPECT_EQ(state.count, 0);
}

}  // namespace
}  // namespace tolvex_internal::testing

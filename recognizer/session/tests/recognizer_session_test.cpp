// The recognizer engine and session end to end on the flow bundle
// (tests/data/flow, made by make_flow_fixtures.py): a finder that answers
// the templates a test scripts, zones that return configured fields with or
// without images and confirm or reject their template, a field workflow that
// marks what it processed (and drops an image when asked), and
// postprocessing sessions that count frames and copy fields.

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "arch/file_loader.h"
#include "arch/task_group.h"
#include "common/base64.h"
#include "common/json_document.h"
#include "id/engine_components.h"
#include "improc/image_processor_interface.h"
#include "piximg/record.h"
#include "piximgio/binary_memory_stream.h"
#include "piximgio/image_file_io.h"
#include "recognizer/session/data_records.h"
#include "recognizer/session/recognizer_engine.h"
#include "recognizer/session/recognizer_session.h"
#include "recognizer/session/testing/stand_ins.h"
#include "recognizer/session/tests/test_support.h"

namespace tolvex_internal {
namespace {

using testing::ErrorOf;
using testing::kDataDir;

// ---- stand-ins ----------------------------------------------------------------

// The templates the finder answers, one entry per frame (an empty entry when
// the script runs out).
struct Script {
  static std::mutex mutex;
  static std::deque<std::vector<qz::tplfinder::Template>> frames;
  // Field names the document postprocessing reports settled.
  static std::set<std::string> settled;
  // Zone overrides by output field name: confirm / reject the template.
  static std::set<std::string> confirming, rejecting;
  // Field workflows drop the image of these fields.
  static std::set<std::string> dropping;
  static std::atomic<int> feedback_calls, feedback_overlaps, feedback_inside;
  // Rows of the frame the highlight detector marks, from the top.
  static int highlight_rows;
  // What the template postprocessing saw, by template name, and the field
  // group calls as "<group> <template> <fields>".
  static std::map<std::string, std::map<std::string, std::string>> template_attributes;
  static std::vector<std::string> group_calls;
  // Top and bottom margins of the physical fields the template
  // postprocessing saw.
  static std::map<std::string, std::pair<int, int>> paddings;
  // "<kind>" or "<kind> <width>x<height>x<channels>" of the same fields.
  static std::map<std::string, std::string> shapes;
};
std::map<std::string, std::string> Script::shapes;
std::map<std::string, std::pair<int, int>> Script::paddings;
int Script::highlight_rows = 0;
std::map<std::string, std::map<std::string, std::string>> Script::template_attributes;
std::vector<std::string> Script::group_calls;
std::mutex Script::mutex;
std::deque<std::vector<qz::tplfinder::Template>> Script::frames;
std::set<std::string> Script::settled, Script::confirming, Script::rejecting, Script::dropping;
std::atomic<int> Script::feedback_calls{0}, Script::feedback_overlaps{0}, Script::feedback_inside{0};

qz::tplfinder::Template Found(const std::string& name, bool confirmed = true, double x = 60, double y = 40) {
  qz::tplfinder::Template found;
  found.type.str = name;
  found.type.size = {200, 100};
  found.type.score = 0.5;
  found.quad.score = 0.8;
  found.quad.quad = {{x, y}, {x + 200, y}, {x + 200, y + 100}, {x, y + 100}};
  found.confirmed = confirmed;
  return found;
}

struct ZoneSettings {
  std::vector<std::string> fields;
  std::string text;
  bool image = false;
  bool unsized = false;
  int kind = 0;
};

class ZoneSession : public qz::zpw::ZoneProcessingWorkflowSession {
 public:
  ZoneSession(const qz::fpw::SessionOptionsPtr& options, const ZoneSettings& settings)
      : ZoneProcessingWorkflowSession(options), settings_(settings) {}
  using ZoneProcessingWorkflowSession::ProcessCroppedZone;
  void ProcessCroppedZone(qz::fpw::PhysicalFieldMap& fields, const std::unique_ptr<qz::zpw::DocumentZoneConfiguration>&,
                          qz::zpw::FrameContainer& image, qz::ocr::ConfidenceInfo&,
                          qz::tplfinder::Template& tpl) override {
    const PixImg& band = image->GetLeadOverlayRef();
    for (const std::string& name : settings_.fields) {
      qz::fpw::PhysicalField field(settings_.kind, name, qz::ocr::OcrField(qz::ocr::OcrString(settings_.text), {}),
                                   {{0, 0}, {band.width - 1, 0}, {band.width - 1, band.height - 1},
                                    {0, band.height - 1}});
      if (settings_.image) {
        field.GetImage()->AddWorkingOverlay<std::uint8_t>(band, false);
      } else if (!settings_.unsized) {
        field.GetImage()->SetSize(band.width, band.height);
      }
      fields.insert_or_assign(name, std::move(field));
      if (Script::confirming.count(name) != 0) tpl.confirmed = true;
      if (Script::rejecting.count(name) != 0) tpl.excluded = true;
    }
    if (!feedback_) ResetFeedback();
    (*feedback_)[settings_.fields.front()] = {{1, 2}, {3, 2}, {3, 4}, {1, 4}};
  }
  std::set<std::string> GetZoneSupportedFields() const override {
    return {settings_.fields.begin(), settings_.fields.end()};
  }

 private:
  ZoneSettings settings_;
};

class Zone : public qz::zpw::ZoneProcessingWorkflow {
 public:
  Zone(const qz::yajl::Node& settings, const qz::arch::FilePath&) {
    settings.Child("fields").ToVector(settings_.fields);
    settings_.text = settings.Child("text").AsString();
    settings_.image = settings.Child("image").AsBool();
    settings_.kind = settings.MaybeChild("kind").AsInt(0);
    settings_.unsized = settings.MaybeChild("unsized").AsBool(false);
  }
  std::string GetName() const override { return "flow_test_zone"; }
  std::unique_ptr<qz::zpw::ZoneProcessingWorkflow> Create(const qz::yajl::Node& settings,
                                                          const qz::arch::FilePath& path) const override {
    return std::make_unique<Zone>(settings, path);
  }
  std::unique_ptr<qz::zpw::ZoneProcessingWorkflowSession> SpawnSession(
      const qz::fpw::SessionOptionsPtr& options, const qz::zpw::ForensicFeaturesPtr&) const override {
    return std::make_unique<ZoneSession>(options, settings_);
  }

 private:
  ZoneSettings settings_;
};

class FieldSession : public qz::fpw::FieldProcessingWorkflowSession {
 public:
  using FieldProcessingWorkflowSession::FieldProcessingWorkflowSession;
  void ProcessField(qz::fpw::PhysicalField& field, const std::unique_ptr<qz::fpw::DocumentField>&, const PixImg&,
                    std::shared_ptr<qz::fe::DocFeaturesInfo>) override {
    field.GetOcrField().attributes["processed"] = "yes";
    if (Script::dropping.count(field.GetName()) != 0) field.GetImage() = qz::utils::ImageOverlaysContainer::Create();
  }
};

class Field : public qz::fpw::FieldProcessingWorkflow {
 public:
  Field(const qz::yajl::Node& settings, const qz::arch::FilePath&) {
    if (settings.HasChild("paddings")) {
      paddings_ = {settings.Child("paddings").At(0).AsFloat(), settings.Child("paddings").At(1).AsFloat()};
    }
  }
  qz::fpw::FieldPaddings GetFieldPaddings() const override { return paddings_; }
  std::string GetName() const override { return "flow_test_field"; }
  std::unique_ptr<qz::fpw::FieldProcessingWorkflowSession> SpawnSession(
      const qz::fpw::SessionOptionsPtr& options) const override {
    return std::make_unique<FieldSession>(options);
  }
  std::unique_ptr<qz::fpw::FieldProcessingWorkflow> Create(const qz::yajl::Node& settings,
                                                           const qz::arch::FilePath& path) const override {
    return std::make_unique<Field>(settings, path);
  }

 private:
  qz::fpw::FieldPaddings paddings_{0.0f, 0.0f};
};

class GroupSession : public FieldGroupProcessingWorkflowSession {
 public:
  using FieldGroupProcessingWorkflowSession::FieldGroupProcessingWorkflowSession;
  void ProcessFieldGroup(qz::fpw::PhysicalFieldMap& fields, const std::unique_ptr<DocumentTemplate>& tpl,
                         const std::unique_ptr<DocumentFieldGroup>& group, const PixImg&) override {
    std::string names;
    for (const auto& [name, field] : fields) names += name + ",";
    Script::group_calls.push_back(group->GetNames().item_name + " " + tpl->GetName() + " " + names);
  }
};

class Group : public FieldGroupProcessingWorkflow {
 public:
  Group(const qz::yajl::Node&, const qz::arch::FilePath&) {}
  std::string GetName() const override { return "flow_test_group"; }
  std::unique_ptr<FieldGroupProcessingWorkflowSession> SpawnSession(
      std::shared_ptr<qz::css::CommonSessionSettings> settings) const override {
    return std::make_unique<GroupSession>(std::move(settings));
  }
  std::unique_ptr<FieldGroupProcessingWorkflow> Create(const qz::yajl::Node& settings,
                                                       const qz::arch::FilePath& path) const override {
    return std::make_unique<Group>(settings, path);
  }
};

class Highlight : public qz::improc::ImageProcessorInterface {
 public:
  Highlight(const qz::yajl::Node&, const qz::arch::FilePath&) {}
  std::string GetName() const override { return "flow_test_highlight"; }
  int PrepareImagePrototype(PixImg& dst, const PixImg& src, AllocationOption ao) const override {
    return piximg::SetupPrototype(dst, src.width, src.height, 1, TYP_UINT8, ao);
  }
  int ProcessImage(PixImg& dst, const PixImg&) const override {
    for (int y = 0; y < dst.height; ++y) {
      std::uint8_t* row = piximg::GetLine(dst, y);
      for (int x = 0; x < dst.width; ++x) row[x] = y < Script::highlight_rows ? 255 : 0;
    }
    return 0;
  }
  int ProcessImageZones(PixImg& dst, const PixImg& src, const std::vector<MinQuad2d>&) const override {
    return ProcessImage(dst, src);
  }
};

// Writes every callback as a line.
class Reporter : public ResultReporterInterface {
 public:
  void SnapshotRejected() override { Log("SnapshotRejected"); }
  void FeedbackReceived(const std::map<std::string, MinQuad2d>& quadrangles) override {
    if (Script::feedback_inside.fetch_add(1) != 0) ++Script::feedback_overlaps;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ++Script::feedback_calls;
    Script::feedback_inside.fetch_sub(1);
    std::lock_guard<std::mutex> lock(mutex_);
    feedback.insert(quadrangles.begin(), quadrangles.end());
  }
  void DocumentMatched(const std::vector<MatchResult>& matches) override {
    Log("DocumentMatched " + std::to_string(matches.size()));
  }
  void DocumentSegmented(const SegmentationResults& segmentations) override {
    Log("DocumentSegmented " + std::to_string(segmentations.size()));
  }
  void SnapshotProcessed(const RecognitionResult& result, bool terminal, bool also_terminal) override {
    Log("SnapshotProcessed " + result.document_type + " " + std::to_string(terminal) + std::to_string(also_terminal));
  }
  std::vector<std::string> calls;
  std::map<std::string, MinQuad2d> feedback;

 private:
  void Log(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls.push_back(line);
  }
  std::mutex mutex_;
};

// The finder answers the scripted frames in turn; the postprocessing notes
// what each template brought.
void AnswerScriptedFrames(qz::tplfinder::TplFinderResult& result) {
  std::lock_guard<std::mutex> lock(Script::mutex);
  if (Script::frames.empty()) return;
  if (!Script::frames.front().empty()) {
    result.variants.push_back(
        qz::tplfinder::TplFinderResultVariant(Script::frames.front().begin(), Script::frames.front().end()));
  }
  Script::frames.pop_front();
}

std::shared_ptr<const PostprocessingSessionSpawner> MakeSpawner() {
  testing::PostprocessingObserver observer;
  observer.on_template = [](const qz::fpw::PhysicalFieldMap& physical_fields,
                            const qz::tplfinder::Template& located) {
    Script::template_attributes[located.type.str] = located.attributes;
    for (const auto& [name, field] : physical_fields) {
      Script::paddings[name] = {field.GetTopPadding(), field.GetBottomPadding()};
      std::string shape = std::to_string(field.GetType());
      if (field.GetImage() && field.GetImage()->GetLeadOverlayType() != qz::utils::OverlayType::COUNT) {
        const PixImg& image = field.GetImage()->GetLeadOverlayRef();
        shape += " " + std::to_string(image.width) + "x" + std::to_string(image.height) + "x" +
                 std::to_string(image.channels);
      }
      Script::shapes[name] = shape;
    }
  };
  observer.settled = [] { return Script::settled; };
  return std::make_shared<testing::StandInSpawner>(observer);
}

void RegisterFlowComponents() {
  static std::once_flag once;
  std::call_once(once, [] {
    testing::RegisterStandIns();
    qz::arch::RegisterImpl<qz::zpw::ZoneProcessingWorkflow, Zone>("flow_test_zone");
    qz::arch::RegisterImpl<qz::fpw::FieldProcessingWorkflow, Field>("flow_test_field");
    qz::arch::RegisterImpl<FieldGroupProcessingWorkflow, Group>("flow_test_group");
    qz::arch::RegisterImpl<qz::improc::ImageProcessorInterface, Highlight>("flow_test_highlight");
  });
}

PixImg LoadPng(const std::string& name) {
  const std::vector<std::uint8_t> bytes = testing::ReadBytes(name);
  piximgio::BinaryMemoryReadonlyStream stream(bytes.data(), bytes.size());
  PixImg image{};
  if (piximgio::AllocAndLoad(&image, &stream, 0) < 0) throw std::runtime_error("cannot load " + name);
  return image;
}

std::string Base64(const std::string& text) {
  return qz::common::EncodeBase64(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::string Base64Of(const std::string& name) {
  const std::vector<std::uint8_t> bytes = testing::ReadBytes(name);
  return qz::common::EncodeBase64(bytes.data(), bytes.size());
}

class RecognizerSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFlowComponents();
    testing::SetFinderAnswer(AnswerScriptedFrames);
    std::lock_guard<std::mutex> lock(Script::mutex);
    Script::frames.clear();
    Script::settled.clear();
    Script::confirming.clear();
    Script::rejecting.clear();
    Script::dropping.clear();
    Script::template_attributes.clear();
    Script::group_calls.clear();
    Script::paddings.clear();
    Script::shapes.clear();
    frame = LoadPng("flow_frame0.png");
  }
  void TearDown() override { piximg::FreeImage(frame); }

  std::unique_ptr<TolvexRecognizerConcreteEngine> MakeEngine(const std::string& file = "flow/engine.json") {
    const qz::arch::FilePath path(std::make_shared<const qz::arch::RootedFileLoader>(kDataDir), file, storage, false,
                                  true);
    auto engine = std::make_unique<TolvexRecognizerConcreteEngine>(qz::yajl::Node(), path);
    engine->SetPostprocessingSpawner(MakeSpawner());
    return engine;
  }
  std::unique_ptr<TolvexRecognizerConcreteSession> MakeSession(const std::map<std::string, std::string>& options = {},
                                                               ResultReporterInterface* reporter = nullptr) {
    if (!engine) engine = MakeEngine();
    InternalSessionSettings settings = engine->GetDefaultSessionSettings();
    for (const auto& [name, value] : options) settings.options[name] = value;
    auto session = engine->SpawnSession(settings, reporter);
    return std::unique_ptr<TolvexRecognizerConcreteSession>(
        static_cast<TolvexRecognizerConcreteSession*>(session.release()));
  }
  static void Queue(std::vector<qz::tplfinder::Template> templates) {
    std::lock_guard<std::mutex> lock(Script::mutex);
    Script::frames.push_back(std::move(templates));
  }
  RecognitionResult Run(TolvexRecognizerConcreteSession& session) {
    return session.ProcessSnapshot(frame, MinRect{0, 0, frame.width, frame.height}, {});
  }

  // The bundle's component cache, as the engine core keeps it.
  std::shared_ptr<qz::arch::ComponentStorage> storage = std::make_shared<qz::arch::ComponentStorage>();
  std::unique_ptr<TolvexRecognizerConcreteEngine> engine;
  PixImg frame{};
};

// ---- engine and session set-up ------------------------------------------------

TEST_F(RecognizerSessionTest, EngineDefaultsAndDocumentQueries) {
  auto made = MakeEngine();
  const InternalSessionSettings& defaults = made->GetDefaultSessionSettings();
  EXPECT_EQ(defaults.options, (std::map<std::string, std::string>{{"extractRawFields", "false"},
                                                                  {"extractTemplateImages", "false"}}));
  EXPECT_EQ(defaults.enabled_document_types, (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_EQ(made->GetSupportedOutputFields("beta"), (std::set<std::string>{"line", "title", "unsized"}));
  EXPECT_EQ(made->GetSupportedForensicFields("alpha"), (std::set<std::string>{"check_1000000010001"}));
  EXPECT_TRUE(made->GetSupportedForensicFields("beta").empty());
  const DocumentInfo info = made->GetDocumentInfo("alpha");
  EXPECT_EQ(info.template_names, (std::set<std::string>{"alpha:rfid", "alpha_back", "alpha_front"}));
  EXPECT_EQ(info.has_rfid, 1);
  EXPECT_EQ(ErrorOf([&] { made->GetDocumentInfo("gamma"); }), "No such document in document collection: gamma");
}

TEST_F(RecognizerSessionTest, TheRegistryCreatesTheEngineUnderItsKey) {
  const qz::arch::FilePath path(std::make_shared<const qz::arch::RootedFileLoader>(kDataDir), "flow/engine.json",
                                storage, false, true);
  auto made = qz::arch::CreateRegistered<TolvexRecognizerEngine>(kTolvexEngineType, qz::yajl::Node(), path);
  ASSERT_NE(dynamic_cast<TolvexRecognizerConcreteEngine*>(made.get()), nullptr);
}

TEST_F(RecognizerSessionTest, CurrentDateIsCheckedOnlyWithForensics) {
  const struct {
    const char* date;
    bool valid;
  } cases[] = {{"29.02.2024", true}, {"29.02.2000", true}, {"29.02.2023", false}, {"29.02.1900", false},
               {"31.04.2024", false}, {"1.1.2024", false},  {"00.01.2024", false}, {"31.12.2024", true},
               {"15.13.2024", false}, {"ab.cd.efgh", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    const std::string error = ErrorOf([&] { MakeSession({{"enableForensics", "true"}, {"currentDate", c.date}}); });
    EXPECT_EQ(error, c.valid ? "<no exception>"
                             : "Session option currentDate is not valid. The valid format is DD.MM.YYYY");
    EXPECT_EQ(ErrorOf([&] { MakeSession({{"currentDate", c.date}}); }), "<no exception>");
  }
}

TEST_F(RecognizerSessionTest, UnknownDocumentTypesAreRefused) {
  engine = MakeEngine();
  InternalSessionSettings settings = engine->GetDefaultSessionSettings();
  settings.enabled_document_types = {"alpha", "X"};
  EXPECT_EQ(ErrorOf([&] { engine->SpawnSession(settings, nullptr); }), "Unsupported document type: X");
}

TEST_F(RecognizerSessionTest, RequiredFieldsLeaveOutDisabledOnes) {
  engine = MakeEngine();
  InternalSessionSettings settings = engine->GetDefaultSessionSettings();
  settings.disabled_fields["alpha"] = {"number"};
  auto session = engine->SpawnSession(settings, nullptr);
  auto& concrete = static_cast<TolvexRecognizerConcreteSession&>(*session);
  EXPECT_EQ(concrete.GetRequiredFields().at("alpha"),
            (std::set<std::string>{"code", "name", "photo", "portrait", "surname"}));
  EXPECT_EQ(concrete.GetTemplateFields().at("alpha_front"), (std::set<std::string>{"name", "photo"}));
  EXPECT_EQ(concrete.GetTemplateFields().at("beta_page"), (std::set<std::string>{"line", "title"}));
  // Forensic checks are required only with forensics on.
  settings.options["enableForensics"] = "true";
  auto forensic = engine->SpawnSession(settings, nullptr);
  EXPECT_EQ(static_cast<TolvexRecognizerConcreteSession&>(*forensic).GetRequiredFields().at("alpha").count(
                "check_1000000010001"),
            1u);
}

// ---- frames -------------------------------------------------------------------

TEST_F(RecognizerSessionTest, AProcessedFrameReportsInOrderAndReturnsTheDocument) {
  Reporter reporter;
  auto session = MakeSession({}, &reporter);
  Queue({Found("alpha_front")});
  const RecognitionResult result = Run(*session);

  EXPECT_EQ(result.document_type, "alpha");
  EXPECT_EQ(result.processed_frames, 1);
  ASSERT_EQ(result.text_fields.count("name"), 1u);
  EXPECT_EQ(result.text_fields.at("name").GetBestString(), "ALPHA");
  EXPECT_EQ(result.text_fields.at("name").field.attributes.at("processed"), "yes");
  EXPECT_EQ(result.text_fields.at("name").field.attributes.at("CorrespondingRawFieldNames"), "name");
  EXPECT_EQ(result.text_fields.at("number").GetBestString(), "12345");

  ASSERT_EQ(result.match_results.size(), 1u);
  EXPECT_EQ(result.match_results[0].name, "alpha_front");
  EXPECT_DOUBLE_EQ(result.match_results[0].score, 0.4);
  EXPECT_EQ(result.match_results[0].attributes.at("fully_presented"), "true");
  ASSERT_EQ(result.segmentation_results.size(), 1u);
  const SegmentationResult& segmentation = result.segmentation_results[0];
  EXPECT_TRUE(segmentation.has_fields);
  // The zone "name" lies at (10, 10) 120 x 20 in the template, which lies at
  // (60, 40) on the frame at scale 1.
  ASSERT_EQ(segmentation.image_quadrangles.count("name"), 1u);
  EXPECT_EQ(segmentation.image_quadrangles.at("name").a.x, 70);
  EXPECT_EQ(segmentation.image_quadrangles.at("name").a.y, 50);
  EXPECT_EQ(segmentation.template_quadrangles.at("name").a.x, 10);

  EXPECT_EQ(reporter.calls, (std::vector<std::string>{"DocumentMatched 1", "DocumentSegmented 1",
                                                      "SnapshotProcessed alpha 00"}));
  EXPECT_EQ(reporter.feedback.size(), 3u);
  EXPECT_EQ(session->GetFrameCounter(), 1);
}

TEST_F(RecognizerSessionTest, ARejectedFrameCountsAndReturnsTheBestDocumentSoFar) {
  Reporter reporter;
  auto session = MakeSession({}, &reporter);
  Queue({});
  RecognitionResult first = Run(*session);
  EXPECT_EQ(first.document_type, "");
  EXPECT_TRUE(first.text_fields.empty());
  EXPECT_EQ(session->GetFrameCounter(), 1);
  EXPECT_EQ(session->GetProcessingState().count, 1);

  Queue({Found("alpha_front")});
  Run(*session);
  Queue({});
  reporter.calls.clear();
  const RecognitionResult later = Run(*session);
  EXPECT_EQ(reporter.calls, (std::vector<std::string>{"SnapshotRejected"}));
  EXPECT_EQ(later.document_type, "alpha");
  EXPECT_EQ(later.text_fields.at("name").GetBestString(), "ALPHA");
  EXPECT_TRUE(later.match_results.empty());
  EXPECT_TRUE(later.segmentation_results.empty());
  EXPECT_EQ(session->GetFrameCounter(), 3);

  session->Reset();
  EXPECT_EQ(session->GetFrameCounter(), 0);
  Queue({});
  EXPECT_EQ(Run(*session).document_type, "");
}

TEST_F(RecognizerSessionTest, TheBestDocumentHasTheMostFramesAndTiesGoToTheFirstName) {
  auto session = MakeSession();
  Queue({Found("beta_page")});
  EXPECT_EQ(Run(*session).document_type, "beta");
  Queue({Found("alpha_front")});
  EXPECT_EQ(Run(*session).document_type, "alpha");  // one frame each: "alpha" sorts first
  Queue({Found("beta_page")});
  EXPECT_EQ(Run(*session).document_type, "beta");
}

TEST_F(RecognizerSessionTest, UnconfirmedTemplatesAreFilteredAtTheEnd) {
  Reporter reporter;
  auto session = MakeSession({}, &reporter);
  // The first template is confirmed by no zone, the second by its finder.
  Queue({Found("alpha_back", false), Found("alpha_front", true)});
  const RecognitionResult result = Run(*session);
  EXPECT_EQ(reporter.calls, (std::vector<std::string>{"DocumentMatched 1", "DocumentSegmented 1",
                                                      "SnapshotProcessed alpha 00"}));
  ASSERT_EQ(result.match_results.size(), 1u);
  EXPECT_EQ(result.match_results[0].name, "alpha_front");
  EXPECT_EQ(result.text_fields.count("code"), 0u);

  // A zone that confirms its template makes the strict match succeed.
  Script::confirming = {"code"};
  reporter.calls.clear();
  Queue({Found("alpha_back", false)});
  Run(*session);
  EXPECT_EQ(reporter.calls, (std::vector<std::string>{"DocumentMatched 1", "DocumentSegmented 1",
                                                      "SnapshotProcessed alpha 00"}));
}

TEST_F(RecognizerSessionTest, ATemplateThatAZoneRejectsIsRemoved) {
  Reporter reporter;
  auto session = MakeSession({}, &reporter);
  Script::rejecting = {"title"};
  Queue({Found("beta_page")});
  const RecognitionResult result = Run(*session);
  EXPECT_EQ(result.document_type, "");
  EXPECT_EQ(reporter.calls, (std::vector<std::string>{"DocumentMatched 1", "SnapshotRejected"}));
}

TEST_F(RecognizerSessionTest, SettledFieldsAreNotExtractedAgain) {
  auto session = MakeSession({{"extractRawFields", "true"}});
  Script::settled = {"name"};
  Queue({Found("alpha_front")});
  Run(*session);
  Queue({Found("alpha_front")});
  const RecognitionResult second = Run(*session);
  EXPECT_EQ(second.raw_text_fields.count("name"), 0u);
  EXPECT_EQ(second.raw_text_fields.count("number"), 1u);
}

TEST_F(RecognizerSessionTest, RawFieldsCarryTextAndImages) {
  auto session = MakeSession({{"extractRawFields", "true"}});
  Queue({Found("alpha_front")});
  const RecognitionResult result = Run(*session);
  ASSERT_EQ(result.raw_text_fields.count("name"), 1u);
  EXPECT_EQ(result.raw_text_fields.at("name").GetBestString(), "ALPHA");
  // "photo" is an image field: no raw text, but a raw image projected from
  // the frame at its zone's size (50 x 80).
  EXPECT_EQ(result.raw_text_fields.count("photo"), 0u);
  ASSERT_EQ(result.raw_image_fields.count("photo"), 1u);
  const PixImg& photo = result.raw_image_fields.at("photo").image.Get();
  EXPECT_EQ(photo.width, 50);
  EXPECT_EQ(photo.height, 80);
  ASSERT_EQ(result.raw_image_fields.count("name"), 1u);
  EXPECT_EQ(result.raw_image_fields.at("name").image.Get().width, 120);

  auto plain = MakeSession();
  Queue({Found("alpha_front")});
  EXPECT_TRUE(Run(*plain).raw_text_fields.empty());
}

TEST_F(RecognizerSessionTest, PaddedFieldsGrowByTheirMarginsOnTheFrame) {
  auto session = MakeSession({{"extractRawFields", "true"}});
  Queue({Found("beta_page")});
  const RecognitionResult result = Run(*session);
  // The zone (20, 50) 60 x 40 of the template at (60, 40): a quarter of the
  // 39-pixel sides (9 pixels) above and below.
  const MinQuad2d& quad = result.segmentation_results.at(0).image_quadrangles.at("line");
  EXPECT_EQ(quad.a.y, 81);
  EXPECT_EQ(quad.d.y, 138);
  const PixImg& image = result.raw_image_fields.at("line").image.Get();
  EXPECT_EQ(image.width, 60);
  EXPECT_EQ(image.height, 60);  // 40 + 40 x (0.25 + 0.25)
  EXPECT_EQ(Script::paddings.at("line"), (std::pair<int, int>{10, 10}));  // 60 x 0.25 / 1.5
}

TEST_F(RecognizerSessionTest, TemplateImagesAreTheTemplateWarpedToItsSize) {
  auto session = MakeSession({{"extractTemplateImages", "true"}});
  Queue({Found("alpha_front")});
  Run(*session);
  EXPECT_EQ(Script::shapes.at("alpha_front"), "2 200x100x3");
  auto plain = MakeSession();
  Script::shapes.clear();
  Queue({Found("alpha_front")});
  Run(*plain);
  EXPECT_EQ(Script::shapes.count("alpha_front"), 0u);
}

TEST_F(RecognizerSessionTest, FinderFieldsJoinTheZoneFieldsAndConfirmTheirTemplate) {
  Reporter reporter;
  auto session = MakeSession({}, &reporter);
  qz::tplfinder::Template found = Found("alpha_front", false);
  qz::tplfinder::FinderField number;  // template pixels
  number.name = "number";
  number.field = qz::ocr::OcrField(qz::ocr::OcrString("777"), {});
  number.image_size = {40, 10};
  number.field_quad = {{10, 60}, {50, 60}, {50, 70}, {10, 70}};
  qz::tplfinder::FinderField photo;  // frame pixels
  photo.name = "photo";
  photo.image_size = {30, 40};
  photo.field_quad = {{200, 50}, {230, 50}, {230, 90}, {200, 90}};
  qz::tplfinder::FinderField unwanted;
  unwanted.name = "code";
  unwanted.image_size = {10, 10};
  unwanted.field_quad = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  found.fields = {number, photo, unwanted};
  Queue({found});
  const RecognitionResult result = Run(*session);
  EXPECT_EQ(reporter.calls, (std::vector<std::string>{"DocumentMatched 1", "DocumentSegmented 1",
                                                      "SnapshotProcessed alpha 00"}));
  EXPECT_EQ(result.text_fields.at("number").GetBestString(), "777");
  const SegmentationResult& segmentation = result.segmentation_results.at(0);
  EXPECT_EQ(segmentation.image_quadrangles.at("number").a.x, 70);
  EXPECT_EQ(segmentation.image_quadrangles.at("number").a.y, 100);
  EXPECT_EQ(segmentation.template_quadrangles.at("number").a.y, 60);
  EXPECT_EQ(segmentation.image_quadrangles.at("photo").a.x, 200);
  EXPECT_EQ(segmentation.image_quadrangles.count("code"), 0u);
  EXPECT_EQ(Script::shapes.at("number"), "0 40x10x3");
  EXPECT_EQ(Script::shapes.at("photo"), "1 30x40x3");
}

TEST_F(RecognizerSessionTest, AFieldWithoutImageOrSizeIsRefused) {
  auto session = MakeSession();
  Queue({Found("beta_broken")});
  EXPECT_EQ(ErrorOf([&] { Run(*session); }),
            "PhysicalField unsized(unsized): image has not been extracted by zone processing, and the sizes has not "
            "been initialized");
}

TEST_F(RecognizerSessionTest, FrameErrorsLeaveEarlierFramesIntact) {
  auto session = MakeSession();
  Queue({Found("alpha_front")});
  Run(*session);
  Script::dropping = {"name"};
  Queue({Found("alpha_front")});
  EXPECT_EQ(ErrorOf([&] { Run(*session); }), "PhysicalField name does not contain valid image after processing");
  Script::dropping.clear();
  Queue({Found("alpha_front")});
  const RecognitionResult result = Run(*session);
  EXPECT_EQ(result.processed_frames, 2);
  EXPECT_EQ(result.text_fields.at("name").GetBestString(), "ALPHA");
}

TEST_F(RecognizerSessionTest, AnUnusableFrameIsRefusedByTheZoneStage) {
  auto session = MakeSession();
  PixImg empty{};
  Queue({Found("alpha_front")});
  const std::string error = ErrorOf([&] { session->ProcessSnapshot(empty, MinRect{0, 0, 0, 0}, {}); });
  EXPECT_FALSE(error.empty());
}

TEST_F(RecognizerSessionTest, DetectionOnlyStopsAfterMatching) {
  Reporter reporter;
  auto session = MakeSession({{"detectionOnly", "true"}}, &reporter);
  Queue({Found("alpha_front")});
  const RecognitionResult result = Run(*session);
  EXPECT_EQ(result.document_type, "alpha");
  EXPECT_TRUE(result.text_fields.empty());
  EXPECT_EQ(reporter.calls, (std::vector<std::string>{"DocumentMatched 1", "SnapshotProcessed alpha 00"}));
}

TEST_F(RecognizerSessionTest, SingleAndMultiThreadedRunsAgreeAndFeedbackIsSerialised) {
  const auto run = [&](const std::string& threads) {
    auto session = MakeSession({{"enableMultiThreading", threads}, {"extractRawFields", "true"}});
    std::vector<RecognitionResult> results;
    for (int i = 0; i < 3; ++i) {
      Queue({Found("alpha_front"), Found("alpha_back", true, 80, 120)});
      results.push_back(Run(*session));
    }
    return results;
  };
  Script::feedback_overlaps = 0;
  const auto single = run("false");
  const auto multi = run("true");
  ASSERT_EQ(single.size(), multi.size());
  for (std::size_t i = 0; i < single.size(); ++i) {
    EXPECT_EQ(single[i].document_type, multi[i].document_type);
    ASSERT_EQ(single[i].text_fields.size(), multi[i].text_fields.size());
    for (const auto& [name, field] : single[i].text_fields) {
      EXPECT_EQ(field.GetBestString(), multi[i].text_fields.at(name).GetBestString());
    }
    EXPECT_EQ(single[i].raw_image_fields.size(), multi[i].raw_image_fields.size());
    ASSERT_EQ(single[i].segmentation_results.size(), multi[i].segmentation_results.size());
    for (std::size_t k = 0; k < single[i].segmentation_results.size(); ++k) {
      EXPECT_EQ(single[i].segmentation_results[k].image_quadrangles.size(),
                multi[i].segmentation_results[k].image_quadrangles.size());
    }
  }
  EXPECT_EQ(Script::feedback_overlaps.load(), 0);
}

TEST_F(RecognizerSessionTest, ACallbackThatCallsIntoItsSessionIsRefused) {
  struct Reentrant : ResultReporterInterface {
    void SnapshotProcessed(const RecognitionResult&, bool, bool) override { session->GetProcessingState(); }
    TolvexRecognizerConcreteSession* session = nullptr;
  } reporter;
  auto session = MakeSession({}, &reporter);
  reporter.session = session.get();
  Queue({Found("alpha_front")});
  EXPECT_EQ(ErrorOf([&] { Run(*session); }),
            "TolvexRecognizerConcreteSession: a reporter callback called back into its own session");
}

TEST_F(RecognizerSessionTest, RawImagesCutAgainFromTheFrameAreWhiteOutsideIt) {
  // The template at x = 200 puts the 120-pixel zone "name" at 210 to 329 of
  // a 320-pixel frame.
  for (const bool force : {false, true}) {
    SCOPED_TRACE(force);
    auto session =
        MakeSession({{"extractRawFields", "true"}, {"forceRawFieldsSourceExtraction", force ? "true" : "false"}});
    Queue({Found("alpha_front", true, 100, 40)});
    const RecognitionResult inside = Run(*session);
    Queue({Found("alpha_front", true, 200, 40)});
    const RecognitionResult outside = Run(*session);
    const PixImg& whole = inside.raw_image_fields.at("name").image.Get();
    const PixImg& cut = outside.raw_image_fields.at("name").image.Get();
    ASSERT_EQ(cut.width, 120);
    ASSERT_EQ(cut.height, 20);
    ASSERT_EQ(whole.width, 120);
    const std::uint8_t* row = piximg::GetLine(cut, 10);
    // Column 115 lies at frame x 325.
    EXPECT_EQ(row[115 * 3], 255);
    EXPECT_EQ(row[115 * 3 + 1], 255);
    EXPECT_EQ(row[115 * 3 + 2], 255);
  }
}

TEST_F(RecognizerSessionTest, ASessionOutlivesItsEngine) {
  auto session = MakeSession();
  engine.reset();
  Queue({Found("alpha_front")});
  EXPECT_EQ(Run(*session).document_type, "alpha");
}

TEST_F(RecognizerSessionTest, FieldGroupsRunOnTheTemplatesFieldsBeforeTheirFieldTasks) {
  auto session = MakeSession();
  Queue({Found("alpha_front")});
  Run(*session);
  // "under_uv" waits for an ultraviolet layer the frame lacks.
  EXPECT_EQ(Script::group_calls, (std::vector<std::string>{"marks alpha_front name,number,photo,"}));
  Queue({Found("alpha_front")});
  PixImg uv = LoadPng("flow_frame1.png");
  session->ProcessSnapshot(frame, MinRect{0, 0, frame.width, frame.height}, {{"uv", &uv}});
  piximg::FreeImage(uv);
  EXPECT_EQ(Script::group_calls.size(), 3u);
  EXPECT_EQ(Script::group_calls.back(), "under_uv alpha_front name,number,photo,");
}

TEST_F(RecognizerSessionTest, AnUnknownLayerNameFailsTheFrame) {
  auto session = MakeSession();
  Queue({Found("alpha_front")});
  EXPECT_EQ(ErrorOf([&] {
              session->ProcessSnapshot(frame, MinRect{0, 0, frame.width, frame.height}, {{"xray", &frame}});
            }),
            "ImageOverlaysContainer::GetOvTypeByImgProcType: xray is invalid");
}

// ---- forensic checks ----------------------------------------------------------

TEST_F(RecognizerSessionTest, DecimalOptionsReadAsStrtolDoes) {
  EXPECT_EQ(ReadDecimalOption("150dpi"), 150);
  EXPECT_EQ(ReadDecimalOption("abc"), 0);
  EXPECT_EQ(ReadDecimalOption("  -5"), -5);
  EXPECT_EQ(ReadDecimalOption("+7"), 7);
  EXPECT_EQ(ReadDecimalOption("4294967297"), 1);  // low 32 bits
}

TEST_F(RecognizerSessionTest, TheDpiCheckComparesAboveTheThreshold) {
  const auto verdict = [](const std::string& name, const char* dpi, std::int32_t threshold) {
    qz::tplfinder::Template found = Found(name);
    if (dpi != nullptr) found.attributes["DPI"] = dpi;
    qz::tplfinder::TplFinderResult result;
    result.variants.push_back(qz::tplfinder::TplFinderResultVariant{found});
    std::map<std::string, qz::fpw::PhysicalFieldMap> fields;
    AddDpiCheckField(result, fields, threshold, false);
    if (fields.empty()) return std::string("exempt");
    const qz::fpw::PhysicalField& field = fields.at(name).at("check_1000000010001");
    EXPECT_EQ(field.GetType(), qz::fpw::PhysicalField::kValueField);
    EXPECT_EQ(field.GetName(), name);
    EXPECT_TRUE(field.GetOcrField().attributes.empty());
    return qz::ocr::OcrString::GetBestString(field.GetOcrField().value);
  };
  EXPECT_EQ(verdict("page", "126", 125), "passed");
  EXPECT_EQ(verdict("page", "125", 125), "failed");
  EXPECT_EQ(verdict("page", "300", 125), "passed");
  EXPECT_EQ(verdict("page", "abc", 125), "failed");
  EXPECT_EQ(verdict("page", "300", 300), "failed");
  EXPECT_EQ(verdict("page:rfid", "256", 256), "failed");
  for (const char* name : {"face", "card", "document", "page_tracked", "x.barcode.y", "phone.lines:a",
                           "usa.drvlic:back", "aus.edrvlic:front", "rus.passport.national.signatures"}) {
    EXPECT_EQ(verdict(name, nullptr, 125), "exempt") << name;
  }
  EXPECT_EQ(verdict("cards", "126", 125), "passed");
  EXPECT_EQ(ErrorOf([&] { verdict("page", nullptr, 125); }), "Template page has no attribute DPI");
}

TEST_F(RecognizerSessionTest, TheDpiCheckNamesTheWholeTemplateWithForensicZones) {
  for (const int height : {880, 881}) {
    qz::tplfinder::Template found = Found("page");
    found.type.size = {1250, height};
    found.attributes["DPI"] = "300";
    qz::tplfinder::TplFinderResult result;
    result.variants.push_back(qz::tplfinder::TplFinderResultVariant{found});
    std::map<std::string, qz::fpw::PhysicalFieldMap> fields;
    AddDpiCheckField(result, fields, 125, true);
    const std::string zones = fields.at("page").at("check_1000000010001").GetOcrField().attributes.at("checked_zones");
    EXPECT_NE(zones.find("[0,0,1250," + std::to_string(height) + "]"), std::string::npos) << zones;
    EXPECT_NE(zones.find("page"), std::string::npos) << zones;
  }
}

TEST_F(RecognizerSessionTest, WithForensicsEveryCheckedTemplateNeedsItsCheckField) {
  auto session = MakeSession({{"enableForensics", "true"}});
  qz::tplfinder::Template found = Found("alpha_front");
  found.attributes["DPI"] = "300";
  Queue({found});
  EXPECT_EQ(ErrorOf([&] { Run(*session); }), "Template alpha_front has no field check_1000000010001");
  Queue({Found("alpha_front")});
  EXPECT_EQ(ErrorOf([&] { Run(*session); }), "Template alpha_front has no attribute DPI");
}

TEST_F(RecognizerSessionTest, MoreThanThreeQuartersUnderHighlightIsOffScale) {
  engine = MakeEngine("flow/engine_highlight.json");
  engine->SetPostprocessingSpawner(MakeSpawner());
  // The template covers rows 40 to 139 of the frame.
  const struct {
    int rows;
    bool forensics;
    const char* expected;
  } cases[] = {{115, true, ""}, {116, true, "true"}, {240, false, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    Script::highlight_rows = c.rows;
    Script::template_attributes.clear();
    auto session = MakeSession({{"enableForensics", c.forensics ? "true" : "false"}, {"detectionOnly", "true"}});
    Queue({Found("alpha_front")});
    Run(*session);
    const auto& attributes = Script::template_attributes.at("alpha_front");
    const auto found = attributes.find("brt_off_scale");
    EXPECT_EQ(found == attributes.end() ? "" : found->second, c.expected);
  }
}

// ---- markup staging -----------------------------------------------------------

const char kMarkup[] = R"([
  {"document": {"document_type": "alpha", "templates": {
     "alpha_front": {"template_quad": [[60.9, 40.2], [260, 40], [260, 140], [60, -3.7]]},
     "beta_page": {}}}},
  {"other": 1},
  {"document": {"document_type": "alpha", "templates": {"beta_page": {}}}}
])";

TEST_F(RecognizerSessionTest, StagingPlacesTheMarkupTemplatesFrameByFrame) {
  auto session = MakeSession({{"stagingMask", "zones|tplfinder"}, {"markupContents", kMarkup}});
  Queue({Found("beta_page")});  // the finder runs, but its templates are replaced
  const RecognitionResult first = Run(*session);
  ASSERT_EQ(first.match_results.size(), 1u);
  const MatchResult& staged = first.match_results[0];
  EXPECT_EQ(staged.name, "alpha_front");
  EXPECT_EQ(staged.quadrangle.a.x, 60);
  EXPECT_EQ(staged.quadrangle.a.y, 40);
  EXPECT_EQ(staged.quadrangle.d.y, -3);
  EXPECT_EQ(staged.score, 1.0);
  EXPECT_EQ(staged.size.width, 200);
  // The smallest side ratio: the left side (60, -3)-(60, 40) is 43 pixels
  // for the template's 100, so 0.43 x 254 = 109.22.
  EXPECT_EQ(staged.attributes.at("DPI"), "109");
  // Entry 1 has no document, entry 2 only a template of another document.
  EXPECT_EQ(Run(*session).document_type, "alpha");
  EXPECT_TRUE(Run(*session).match_results.empty());
}

TEST_F(RecognizerSessionTest, StagingWithTheWholeFrame) {
  auto session = MakeSession({{"stagingMask", "tplfinder"}, {"markupContents", kMarkup}, {"fullImageSize", "true"}});
  const RecognitionResult result = Run(*session);
  const MinQuad2d& quad = result.match_results.at(0).quadrangle;
  EXPECT_EQ(quad.c.x, 319);
  EXPECT_EQ(quad.c.y, 239);
}

TEST_F(RecognizerSessionTest, MarkupModesAreCheckedBeforeAnyWork) {
  const struct {
    std::map<std::string, std::string> options;
    std::string error;
  } cases[] = {
      {{{"stagingMask", "tplfinder"}, {"checkTplDocType", "true"}, {"markupContents", kMarkup}},
       "Turn off one of these options: checkTplDocType or stagingMask:tplfinder"},
      {{{"stagingMask", "tplfinder"}}, "Tplfinder staging enabled, but no markup provided"},
      {{{"simulateROI", "true"}}, "Tplfinder staging enabled, but no markup provided"},
      {{{"stagingMask", "tplfinder"}, {"simulateROI", "true"}, {"markupContents", kMarkup}},
       "Turn off one of these options: simulateROI or stagingMask:tplfinder"},
      {{{"checkTplDocType", "true"}, {"markupContents", kMarkup}}, "There is no unique template in markup"},
      {{{"simulateROI", "true"}, {"markupContents", kMarkup}, {"requiredSimulateRoiTemplate", "x"}},
       "Cannot find required template for simulateROI in markups"},
  };
  for (const auto& c : cases) {
    auto session = MakeSession(c.options);
    EXPECT_EQ(ErrorOf([&] { Run(*session); }), c.error);
  }
  // "tplfinders" is no item "tplfinder": the finder's answer stands.
  auto session = MakeSession({{"stagingMask", "tplfinders|tplfinder"}, {"markupContents", kMarkup}});
  Queue({Found("beta_page")});
  EXPECT_EQ(Run(*session).document_type, "beta");
}

TEST_F(RecognizerSessionTest, StaggeringDistancesAreRefusedBeforeTheGeneratorIsTouched) {
  auto session = MakeSession({{"stagingMask", "tplfinder"},
                              {"markupContents", kMarkup},
                              {"staggeringDelta", ""},
                              {"staggeringDistMin", "1"},
                              {"staggeringDistMax", "0"},
                              {"staggeringSeed", "5"}});
  EXPECT_THROW(Run(*session), std::invalid_argument);
  EXPECT_NE(ErrorOf([&] { Run(*session); }).find("StaggeringGenerator"), std::string::npos);
  auto zero = MakeSession({{"stagingMask", "tplfinder"},
                           {"markupContents", kMarkup},
                           {"staggeringDelta", ""},
                           {"staggeringDistMin", "0"},
                           {"staggeringDistMax", "0"},
                           {"staggeringSeed", "5"}});
  EXPECT_EQ(Run(*zero).match_results.at(0).quadrangle.a.x, 60);  // offsets of length 0
}

// ---- the template-finder result option ----------------------------------------

std::string FinderJson(const std::string& width) {
  return R"({"tplfinder_result_variants": [[{"confirmed": true, "should_be_rejected": false,
    "type": {"str": "beta_page", "score": 1, "size": {"width": )" +
         width + R"(, "height": 100}}, "attributes": {"DPI": "300"},
    "quad": {"score": 0.5, "quad": {"a": {"x": 60, "y": 40}, "b": {"x": 260, "y": 40},
                                    "c": {"x": 260, "y": 140}, "d": {"x": 60, "y": 140}}}}]]})";
}

TEST_F(RecognizerSessionTest, TheFinderResultOptionReplacesTheFinder) {
  auto session = MakeSession({{"s2p_tplfinder_result", FinderJson("200")}});
  const RecognitionResult result = Run(*session);
  EXPECT_EQ(result.document_type, "beta");
  ASSERT_EQ(result.match_results.size(), 1u);
  EXPECT_DOUBLE_EQ(result.match_results[0].score, 0.5);
  EXPECT_EQ(result.match_results[0].attributes.at("DPI"), "300");

  auto bad = MakeSession({{"s2p_tplfinder_result", FinderJson("1250.0")}});
  EXPECT_NE(ErrorOf([&] { Run(*bad); }).find("node not an int"), std::string::npos);
  auto none = MakeSession({{"s2p_tplfinder_result", R"({"tplfinder_result_variants": []})"}});
  EXPECT_EQ(Run(*none).document_type, "");
}

// ---- data records -------------------------------------------------------------

TEST_F(RecognizerSessionTest, DataRecordsIntegrateWithoutCountingAsFrames) {
  Reporter reporter;
  auto session = MakeSession({}, &reporter);
  const std::string record = Base64(R"({"doc_type": "alpha", "physical_fields": {
      "surname": {"value": "IVANOV", "type": "String"},
      "portrait": {"value": ")" + Base64Of("record.png") + R"(", "type": "Image"}}})");
  RecognitionResult result = session->ProcessData(record.c_str());
  EXPECT_EQ(result.document_type, "alpha");
  EXPECT_EQ(result.text_fields.at("surname").GetBestString(), "IVANOV");
  // A record has no frame, so its field tasks find no image to work on.
  EXPECT_EQ(result.text_fields.at("surname").field.attributes,
            (std::map<std::string, std::string>{{"CorrespondingRawFieldNames", "surname"}}));
  ASSERT_EQ(result.match_results.size(), 1u);
  EXPECT_EQ(result.match_results[0].name, "alpha:rfid");
  EXPECT_EQ(reporter.calls, (std::vector<std::string>{"DocumentMatched 1", "SnapshotProcessed alpha 00"}));
  result = session->ProcessData(record.c_str());
  EXPECT_EQ(result.processed_frames, 2);
  EXPECT_EQ(session->GetFrameCounter(), 0);

  const std::string bare = Base64(R"({"doc_type": "alpha"})");
  EXPECT_EQ(session->ProcessData(bare.c_str()).processed_frames, 3);
  const std::string empty_image = Base64(R"({"doc_type": "alpha", "physical_fields": {
      "portrait": {"value": "", "type": "Image"}}})");
  EXPECT_EQ(ErrorOf([&] { session->ProcessData(empty_image.c_str()); })
                .rfind("Call of [piximgio::AllocAndLoad(image_field, mem_stream, 0)]", 0),
            0u);
  const std::string unknown = Base64(R"({"doc_type": "gamma"})");
  EXPECT_NE(ErrorOf([&] { session->ProcessData(unknown.c_str()); }), "");
}

TEST_F(RecognizerSessionTest, TheRecordTemplateIsTheDocumentTypeWithRfid) {
  const std::string text = R"({"doc_type": "rus.passport.national"})";
  const qz::yajl::Document document(text, "");
  const qz::tplfinder::TplFinderResult result = TplFinderResultFromData(qz::yajl::Node(document));
  ASSERT_EQ(result.variants.size(), 1u);
  ASSERT_EQ(result.variants[0].size(), 1u);
  const qz::tplfinder::Template& found = result.variants[0][0];
  EXPECT_EQ(found.type.str, "rus.passport.national:rfid");
  EXPECT_EQ(found.type.size.width, 1);
  EXPECT_EQ(found.type.size.height, 1);
  EXPECT_EQ(found.Score(), 1.0);
  EXPECT_EQ(found.attributes, (std::map<std::string, std::string>{{"DPI", "256"}}));
}

TEST_F(RecognizerSessionTest, DataRecordFieldsFromStringsAndImagesInEveryFormat) {
  for (const char* file : {"record.png", "record.jpg", "record.tif", "record.jp2"}) {
    SCOPED_TRACE(file);
    const std::string text = R"({"doc_type": "x", "physical_fields": {"surname": {"value": "IVANOV", "type": "String"},
      "portrait": {"value": ")" + Base64Of(file) + R"(", "type": "Image"},
      "other": {"value": "1", "type": "String"}, "odd": {"value": "1", "type": "string"}}})";
    const qz::yajl::Document document(text, "");
    const qz::yajl::Node root(document);
    const qz::tplfinder::TplFinderResult result = TplFinderResultFromData(root);
    std::map<std::string, qz::fpw::PhysicalFieldMap> fields;
    PhysicalFieldsFromData(root, result, {{"x:rfid", {"surname", "portrait", "odd"}}}, {}, fields);
    const qz::fpw::PhysicalFieldMap& made = fields.at("x:rfid");
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made.at("surname").GetType(), qz::fpw::PhysicalField::kValueField);
    EXPECT_EQ(made.at("surname").GetName(), "x:rfid");
    EXPECT_EQ(made.at("portrait").GetName(), "x:rfid");
    EXPECT_EQ(qz::ocr::OcrString::GetBestString(made.at("surname").GetOcrField().value), "IVANOV");
    EXPECT_EQ(made.at("surname").GetOcrField().confidence.entries.size(), 2u);
    EXPECT_EQ(made.at("portrait").GetType(), qz::fpw::PhysicalField::kImageField);
    EXPECT_EQ(made.at("portrait").GetQuadrangle().c.x, 1);
    const PixImg& image = made.at("portrait").GetImage()->GetLeadOverlayRef();
    EXPECT_EQ(image.width, 12);
    EXPECT_EQ(image.height, 8);
  }
}

TEST_F(RecognizerSessionTest, BadImageValuesGiveTheLoadError) {
  for (const std::string& value : {std::string(), std::string("!!!!"), Base64Of("record_wide.png")}) {
    const std::string text = R"({"doc_type": "x", "physical_fields": {"portrait": {"value": ")" + value +
                             R"(", "type": "Image"}}})";
    const qz::yajl::Document document(text, "");
    const qz::yajl::Node root(document);
    std::map<std::string, qz::fpw::PhysicalFieldMap> fields;
    const std::string error = ErrorOf([&] {
      PhysicalFieldsFromData(root, TplFinderResultFromData(root), {{"x:rfid", {"portrait"}}}, {}, fields);
    });
    EXPECT_EQ(error.rfind("Call of [piximgio::AllocAndLoad(image_field, mem_stream, 0)]", 0), 0u) << error;
  }
}
}  // namespace
}  // namespace tolvex_internal

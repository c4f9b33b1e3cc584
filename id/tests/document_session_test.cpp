#include <gtest/gtest.h>

#include <oneapi/tbb/task_arena.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/exceptions.h"
#include "id/engine/concrete_session.h"
#include "id/engine/session_settings_impl.h"
#include "id/id_result_impl.h"
#include "id/testing/test_doubles.h"
#include "common/testing/thrown.h"

namespace qz::id {
namespace {

using namespace testing;
using common::testing::ThrownError;
using Options = std::map<std::string, std::string>;

// A document session over the scripted recognizer, built the way an internal
// engine spawns one.
struct SessionUnderTest {
  std::shared_ptr<RecognizerLog> log = std::make_shared<RecognizerLog>();
  ScriptedRecognizerSession* recognizer = nullptr;
  ScriptedFileAnalysis* file_analysis = nullptr;
  std::unique_ptr<IdConcreteSession> session;
};

SessionUnderTest Spawn(const Options& options, IdFeedback* feedback = nullptr,
                       bool with_file_analysis = false, bool with_recognizer = true) {
  SessionUnderTest t;
  auto settings = std::make_unique<IdSessionSettingsImpl>();
  settings->SetOptions(options);
  auto reporter = std::make_unique<i2e::Feedback>(feedback);
  std::unique_ptr<ScriptedRecognizerSession> recognizer;
  if (with_recognizer) {
    recognizer = std::make_unique<ScriptedRecognizerSession>(t.log, reporter.get());
    t.recognizer = recognizer.get();
  }
  std::unique_ptr<ScriptedFileAnalysis> file_analysis;
  if (with_file_analysis) {
    file_analysis = std::make_unique<ScriptedFileAnalysis>();
    t.file_analysis = file_analysis.get();
  }
  t.session = std::make_unique<IdConcreteSession>(std::move(recognizer), std::move(settings),
                                                  feedback, std::move(reporter), nullptr,
                                                  std::move(file_analysis));
  return t;
}

// A frame as the service sends it: visible light with "ir" and "uv" layers.
std::unique_ptr<TestImage> ScanFrame() {
  auto frame = std::make_unique<TestImage>(64, 48, 3, 10);
  frame->SetLayer("ir", TestImage(64, 48, 3, 20));
  frame->SetLayer("uv", TestImage(64, 48, 3, 30));
  return frame;
}

tolvex_internal::RecognitionResult PassportResult() {
  tolvex_internal::RecognitionResult r;
  r.document_type = "rus.passport.national";
  r.seen_templates = {"main"};
  r.terminal_templates = {"main"};
  auto surname = Text("surname", "IVANOV");
  surname.field.attributes = {{"CorrespondingRawFieldNames", "surname_raw,surname_mrz"}};
  r.text_fields = {{"surname", surname},
                   {"check_1000000010001", Text("check_1000000010001", "passed")},
                   {"check_", Text("check_", "failed")},
                   {"checkXY", Text("checkXY", "passed")}};
  r.image_fields = {{"photo", Picture("photo", 8, 10, 3, 40)}};
  r.forensic_check_fields = {{"check_1000000006001", Verdict("check_1000000006001", "failed")}};
  r.raw_text_fields = {{"surname_raw", Text("surname_raw", "IVANOV")}};
  r.raw_image_fields = {{"surname_raw", Picture("surname_raw", 4, 2, 1, 50)}};
  tolvex_internal::AnimatedField animated;
  animated.name = "hologram";
  animated.images.emplace_back(TestImage(2, 2, 1, 1).Pixels());
  r.animated_fields = {{"hologram", animated}};
  tolvex_internal::MatchResult match;
  match.name = "main";
  match.score = 0.93;
  match.accepted = true;
  match.quadrangle = Square(40);
  match.size = {880, 625};
  r.match_results = {match};
  tolvex_internal::SegmentationResult segmentation;
  segmentation.has_fields = true;
  segmentation.image_quadrangles = {{"surname_raw", Square(5)}};
  segmentation.template_quadrangles = {{"surname_raw", Square(6)}};
  r.segmentation_results = {segmentation};
  return r;
}

// ---- construction from the options ----------------------------------------------------

TEST(DocumentSessionTest, OptionSwitchesNeedExactlyTrue) {
  for (const char* value : {"True", "1", "yes"}) {
    EXPECT_FALSE(Spawn({{"computeMetrics", value}}).session->ComputesMetrics()) << value;
    EXPECT_FALSE(Spawn({{"ignoreInternalTerminality", value}}).session->IgnoresInternalTerminality());
  }
  EXPECT_TRUE(Spawn({{"computeMetrics", "true"}}).session->ComputesMetrics());
  EXPECT_TRUE(Spawn({{"ignoreInternalTerminality", "true"}}).session->IgnoresInternalTerminality());
}

TEST(DocumentSessionTest, TimeLimitOnlyForUsableTimeouts) {
  const struct {
    const char* value;
    bool limited;
  } cases[] = {{"2.5", true}, {"0.0004", true}, {"1.5s", true}, {"0", false}, {"-3", false},
               {"abc", false}, {"1e39", true}, {"nan", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(Spawn({{"sessionTimeout", c.value}}).session->HasTimeLimit(), c.limited) << c.value;
  }
  EXPECT_FALSE(Spawn({}).session->HasTimeLimit());
}

TEST(DocumentSessionTest, ArenaOnlyForABoundWithinTheCallersConcurrency) {
  const int max = oneapi::tbb::this_task_arena::max_concurrency();
  const std::string above = std::to_string(max + 1);
  const struct {
    Options options;
    bool arena;
    const char* what;
  } cases[] = {
      {{{"constrainMultiThreading", "1"}}, true, "one thread"},
      {{{"constrainMultiThreading", std::to_string(max)}}, true, "the whole machine"},
      {{{"constrainMultiThreading", "0"}}, false, "zero"},
      {{{"constrainMultiThreading", "-2"}}, false, "negative"},
      {{{"constrainMultiThreading", "x"}}, false, "a letter first"},
      {{{"constrainMultiThreading", above}}, false, "above the concurrency"},
      {{{"constrainMultiThreading", "99999999999999999999"}}, false, "far too large"},
      {{{"enableMultiThreading", "false"}, {"constrainMultiThreading", "1"}}, false,
       "multi-threading off"},
      {{{"enableMultiThreading", "true"}, {"constrainMultiThreading", "1"}}, true,
       "multi-threading on"},
      {{}, false, "no bound asked"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Spawn(c.options).session->HasTaskArena(), c.arena) << c.what;
  }
  if (max >= 3) {
    EXPECT_TRUE(Spawn({{"constrainMultiThreading", " 3"}}).session->HasTaskArena());
  }
}

// ---- frames ------------------------------------------------------------------------------

TEST(DocumentSessionTest, ImageFrameReachesTheRecognizerWithItsLayers) {
  auto t = Spawn({});
  EXPECT_FALSE(t.session->IsResultTerminal());
  t.recognizer->script = {PassportResult()};
  const auto frame = ScanFrame();
  const IdResult& result = t.session->Process(*frame);
  EXPECT_EQ(&result, &t.session->GetCurrentResult());
  ASSERT_EQ(t.log->frames.size(), 1u);
  const RecognizerLog::Frame& seen = t.log->frames[0];
  EXPECT_EQ(seen.region.x, 0);
  EXPECT_EQ(seen.region.y, 0);
  EXPECT_EQ(seen.region.width, 64);
  EXPECT_EQ(seen.region.height, 48);
  EXPECT_EQ(seen.first_sample, 10);
  EXPECT_EQ(seen.layers, (std::map<std::string, int>{{"ir", 20}, {"uv", 30}}));

  auto plain = Spawn({});
  plain.session->Process(TestImage(5, 5, 1, 0));
  EXPECT_TRUE(plain.log->frames[0].layers.empty());
}

TEST(DocumentSessionTest, ByteStringReachesTheRecognizerAsBase64) {
  auto t = Spawn({}, nullptr, /*with_file_analysis=*/true);
  const unsigned char bytes[] = {'a', 'b', 'c'};
  t.session->Process(common::ByteString(bytes, sizeof(bytes)));
  EXPECT_EQ(t.log->data_texts, std::vector<std::string>{"YWJj"});
  EXPECT_EQ(t.file_analysis->calls, 0) << "byte strings are never file-analysed";
  t.session->Process(common::ByteString());
  EXPECT_EQ(t.log->data_texts.back(), "");
}

TEST(DocumentSessionTest, ResultHoldsEveryKindOfConvertedField) {
  auto t = Spawn({});
  t.recognizer->script = {PassportResult()};
  t.recognizer->state.count = 3;
  t.recognizer->state.states = {{"surname", {true, 4}}};
  const IdResult& r = t.session->Process(*ScanFrame());

  EXPECT_STREQ(r.GetDocumentType(), "rus.passport.national");
  EXPECT_TRUE(r.GetSeenTemplates().HasString("main"));
  EXPECT_TRUE(r.GetTerminalTemplates().HasString("main"));
  EXPECT_STREQ(r.GetTextField("surname").GetValue().GetFirstString().GetCStr(), "IVANOV");
  EXPECT_EQ(r.GetTextField("surname").GetBaseFieldInfo().GetAttributesCount(), 0);
  // Names longer than "check_" that begin with it are verdicts; others text.
  EXPECT_FALSE(r.HasTextField("check_1000000010001"));
  EXPECT_EQ(r.GetForensicCheckField("check_1000000010001").GetValue(), IdCheckStatus_Passed);
  EXPECT_TRUE(r.HasTextField("check_"));
  EXPECT_TRUE(r.HasTextField("checkXY"));
  EXPECT_EQ(r.GetForensicCheckField("check_1000000006001").GetValue(), IdCheckStatus_Failed);
  EXPECT_EQ(static_cast<const TestImage&>(r.GetImageField("photo").GetValue()).FirstSample(), 40);
  EXPECT_TRUE(r.HasAnimatedField("hologram"));
  EXPECT_STREQ(r.GetRawTextField("surname_raw").GetValue().GetFirstString().GetCStr(), "IVANOV");

  ASSERT_EQ(r.GetTemplateDetectionResultsCount(), 1);
  EXPECT_STREQ(r.GetTemplateDetectionResult(0).GetName(), "main");
  EXPECT_EQ(r.GetTemplateDetectionResult(0).GetTemplateSize().width, 880);
  ASSERT_EQ(r.GetTemplateSegmentationResultsCount(), 1);
  EXPECT_DOUBLE_EQ(r.GetTemplateSegmentationResult(0).GetRawFieldQuadrangle("surname_raw")[2].x,
                   5.0);

  std::vector<std::string> raw_names;
  for (auto it = r.CorrespondingRawFieldNamesBegin("surname");
       it != r.CorrespondingRawFieldNamesEnd("surname"); ++it) {
    raw_names.emplace_back(it.GetValue());
  }
  EXPECT_EQ(raw_names, (std::vector<std::string>{"surname_mrz", "surname_raw"}));
  const IdResultImpl& impl = r.GetImplementation();
  EXPECT_EQ(impl.fields_of_raw_names.at("surname_raw"), std::set<std::string>{"surname"});
  EXPECT_EQ(impl.rejected_frames, 3);
  EXPECT_TRUE(impl.field_integration_states.at("surname").is_terminal);
  EXPECT_EQ(impl.field_integration_states.at("surname").count, 4);
  EXPECT_FALSE(r.GetIsTerminal());
}

TEST(DocumentSessionTest, LatestFrameFieldsReplaceWhileChecksAndRawFieldsAccumulate) {
  auto t = Spawn({});
  tolvex_internal::RecognitionResult first;
  first.text_fields = {{"name", Text("name", "A")}};
  first.raw_text_fields = {{"raw_1", Text("raw_1", "A")}};
  first.forensic_check_fields = {{"check_1", Verdict("check_1", "passed")}};
  tolvex_internal::RecognitionResult second;
  second.text_fields = {{"surname", Text("surname", "B")}};
  second.raw_text_fields = {{"raw_2", Text("raw_2", "B")}};
  second.forensic_check_fields = {{"check_2", Verdict("check_2", "failed")}};
  t.recognizer->script = {first, second};
  const auto frame = ScanFrame();
  t.session->Process(*frame);
  const IdResult& r = t.session->Process(*frame);
  EXPECT_FALSE(r.HasTextField("name"));
  EXPECT_TRUE(r.HasTextField("surname"));
  EXPECT_TRUE(r.HasRawTextField("raw_1"));
  EXPECT_TRUE(r.HasRawTextField("raw_2"));
  EXPECT_TRUE(r.HasForensicCheckField("check_1"));
  EXPECT_TRUE(r.HasForensicCheckField("check_2"));
}

TEST(DocumentSessionTest, RawFieldNamesAreCutAtEveryComma) {
  auto t = Spawn({});
  tolvex_internal::RecognitionResult result;
  auto joined = Text("date", "01.01.2000");
  joined.field.attributes = {{"CorrespondingRawFieldNames", "a,,b"}};
  auto empty = Text("place", "X");
  empty.field.attributes = {{"CorrespondingRawFieldNames", ""}};
  result.text_fields = {{"date", joined}, {"place", empty}};
  t.recognizer->script = {result};
  const IdResultImpl& impl = t.session->Process(TestImage(2, 2, 1, 0)).GetImplementation();
  EXPECT_EQ(impl.raw_names_of_fields.at("date"), (std::set<std::string>{"", "a", "b"}));
  EXPECT_EQ(impl.raw_names_of_fields.at("place"), std::set<std::string>{""});
  EXPECT_EQ(impl.fields_of_raw_names.at(""), (std::set<std::string>{"date", "place"}));
}

TEST(DocumentSessionTest, FileAnalysisAddsImagesAndVerdicts) {
  auto t = Spawn({}, nullptr, /*with_file_analysis=*/true);
  t.recognizer->script = {PassportResult()};
  t.file_analysis->result.image_fields = {{"photo", Picture("photo", 3, 3, 1, 99)},
                                          {"ela_map", Picture("ela_map", 3, 3, 1, 77)}};
  t.file_analysis->result.forensic_check_fields = {
      {"check_1000000006001", Verdict("check_1000000006001", "passed")}};
  const IdResult& r = t.session->Process(*ScanFrame());
  EXPECT_EQ(t.file_analysis->calls, 1);
  EXPECT_EQ(static_cast<const TestImage&>(r.GetImageField("photo").GetValue()).FirstSample(), 99)
      << "the file analysis replaces a recognizer image of the same name";
  EXPECT_TRUE(r.HasImageField("ela_map"));
  EXPECT_EQ(r.GetForensicCheckField("check_1000000006001").GetValue(), IdCheckStatus_Passed);
}

// ---- failures ------------------------------------------------------------------------------

TEST(DocumentSessionTest, MissingRecognizerIsReportedAndNothingChanges) {
  auto t = Spawn({{"computeMetrics", "true"}}, nullptr, false, /*with_recognizer=*/false);
  const std::string expected =
      "UninitializedObjectException: IdConcreteSession::Process: internal session is not "
      "initialized";
  EXPECT_EQ(ThrownError([&] { t.session->Process(TestImage(3, 3, 1, 0)); }), expected);
  EXPECT_EQ(ThrownError([&] { t.session->Process(common::ByteString()); }), expected);
  EXPECT_EQ(t.session->GetMetrics().last_frame_width, 0) << "nothing is stamped";
  EXPECT_STREQ(t.session->GetCurrentResult().GetDocumentType(), "");
  t.session->Reset();
  EXPECT_FALSE(t.session->IsResultTerminal());
}

TEST(DocumentSessionTest, ForeignImagesAreRefusedAndThePreviousResultStays) {
  auto t = Spawn({});
  t.recognizer->script = {PassportResult()};
  t.session->Process(*ScanFrame());
  const std::string bad_cast = std::bad_cast().what();
  EXPECT_EQ(ThrownError([&] { t.session->Process(ForeignImage(4, 4)); }),
            "InternalException: IdSession::Process: " + bad_cast);
  TestImage with_foreign_layer(4, 4, 1, 0);
  with_foreign_layer.SetLayerWithOwnership("ir", new ForeignImage(4, 4));
  EXPECT_EQ(ThrownError([&] { t.session->Process(with_foreign_layer); }),
            "InternalException: IdSession::Process: " + bad_cast);
  EXPECT_EQ(t.log->frames.size(), 1u);
  EXPECT_STREQ(t.session->GetCurrentResult().GetDocumentType(), "rus.passport.national");
}

TEST(DocumentSessionTest, StandardErrorsAreWrappedAndEngineErrorsPassUnchanged) {
  for (const char* bound : {"", "2"}) {
    const Options options =
        *bound ? Options{{"constrainMultiThreading", bound}} : Options{};
    auto t = Spawn(options);
    t.recognizer->during_frame = [] { throw std::runtime_error("template index is broken"); };
    EXPECT_EQ(ThrownError([&] { t.session->Process(TestImage(2, 2, 1, 0)); }),
              "InternalException: IdSession::Process: template index is broken")
        << "arena: " << bound;
    t.recognizer->during_frame = [] { throw common::InvalidKeyException("kept as it is"); };
    EXPECT_EQ(ThrownError([&] { t.session->Process(common::ByteString()); }),
              "InvalidKeyException: kept as it is")
        << "arena: " << bound;
  }
}

TEST(DocumentSessionTest, FailedConversionLeavesThePreviousResultWhole) {
  auto t = Spawn({});
  tolvex_internal::RecognitionResult first = PassportResult();
  tolvex_internal::RecognitionResult second;
  second.document_type = "deu.id";
  second.text_fields = {{"other", Text("other", "X")}};
  t.recognizer->script = {first, second};
  t.session->Process(*ScanFrame());
  t.recognizer->fail_state_query = true;
  EXPECT_EQ(ThrownError([&] { t.session->Process(*ScanFrame()); }),
            "InternalException: IdSession::Process: state unavailable");
  const IdResult& r = t.session->GetCurrentResult();
  EXPECT_STREQ(r.GetDocumentType(), "rus.passport.national");
  EXPECT_TRUE(r.HasTextField("surname"));
  EXPECT_FALSE(r.HasTextField("other"));
}

// ---- terminality, time limit, metrics, feedback, reset -------------------------------------

TEST(DocumentSessionTest, InternalTerminalityCanBeIgnoredButARunOutLimitWins) {
  tolvex_internal::RecognitionResult terminal;
  terminal.is_terminal = true;
  auto plain = Spawn({});
  plain.recognizer->script = {terminal};
  EXPECT_TRUE(plain.session->Process(TestImage(2, 2, 1, 0)).GetIsTerminal());

  RecordingFeedback feedback;
  auto t = Spawn({{"ignoreInternalTerminality", "true"}, {"sessionTimeout", "0.0004"}}, &feedback);
  t.recognizer->script = {terminal};
  t.recognizer->during_frame = [] { std::this_thread::sleep_for(std::chrono::milliseconds(3)); };
  EXPECT_TRUE(t.session->Process(TestImage(2, 2, 1, 0)).GetIsTerminal())
      << "0.4 ms rounds to a 0 ms limit, run out after any frame of 1 ms or more";
  t.session->Process(TestImage(2, 2, 1, 0));
  EXPECT_EQ(feedback.timeouts, 2) << "told again after every frame";

  auto ignoring = Spawn({{"ignoreInternalTerminality", "true"}});
  ignoring.recognizer->script = {terminal};
  EXPECT_FALSE(ignoring.session->Process(TestImage(2, 2, 1, 0)).GetIsTerminal());
}

TEST(DocumentSessionTest, MetricsArePublishedAsForensicTextFields) {
  auto t = Spawn({{"computeMetrics", "true"}});
  t.session->Process(TestImage(1280, 720, 1, 0));
  const unsigned char byte = 1;
  const IdResult& r = t.session->Process(common::ByteString(&byte, 1));
  std::map<std::string, std::string> published;
  for (auto it = r.ForensicTextFieldsBegin(); it != r.ForensicTextFieldsEnd(); it.Advance()) {
    published[it.GetKey()] = it.GetValue().GetValue().GetFirstString().GetCStr();
    EXPECT_TRUE(it.GetValue().GetBaseFieldInfo().GetIsAccepted());
    EXPECT_DOUBLE_EQ(it.GetValue().GetBaseFieldInfo().GetConfidence(), 1.0);
  }
  EXPECT_EQ(published.size(), 9u);
  EXPECT_EQ(published.at("__METRICS_frames_processed__"), "2");
  EXPECT_EQ(published.at("__METRICS_last_frame_res__"), "1280x720")
      << "a byte string keeps the last image size";
  EXPECT_EQ(published.at("__METRICS_last_roi_res__"), "0x0");
  EXPECT_EQ(published.at("__METRICS_callbacks_overhead__"), "0ms");

  auto off = Spawn({});
  EXPECT_EQ(off.session->Process(TestImage(2, 2, 1, 0)).ForensicTextFieldsBegin(),
            off.session->GetCurrentResult().ForensicTextFieldsEnd());
}

TEST(DocumentSessionTest, ClientFeedbackSeesTheFrameAsItIsProcessed) {
  RecordingFeedback feedback;
  auto t = Spawn({}, &feedback);
  t.recognizer->script = {PassportResult()};
  t.recognizer->quadrangles = {{"main", Square(40)}};
  t.session->Process(*ScanFrame());
  EXPECT_EQ(feedback.quadrangle_names, std::vector<std::vector<std::string>>{{"main"}});
  EXPECT_EQ(feedback.detected, std::vector<std::string>{"main"});
  EXPECT_EQ(feedback.segmented_raw_fields, std::vector<std::int64_t>{1});
  EXPECT_EQ(feedback.frames_document_types, std::vector<std::string>{"rus.passport.national"});
  EXPECT_EQ(feedback.timeouts, 0);
}

TEST(DocumentSessionTest, ResetEmptiesTheResultAndRestartsTheLimit) {
  auto t = Spawn({{"sessionTimeout", "3600"}, {"computeMetrics", "true"}});
  tolvex_internal::RecognitionResult terminal = PassportResult();
  terminal.is_terminal = true;
  t.recognizer->script = {terminal};
  EXPECT_TRUE(t.session->Process(*ScanFrame()).GetIsTerminal());
  t.session->Reset();
  EXPECT_EQ(t.log->resets, 1);
  EXPECT_FALSE(t.session->IsResultTerminal());
  EXPECT_STREQ(t.session->GetCurrentResult().GetDocumentType(), "");
  EXPECT_FALSE(t.session->GetCurrentResult().HasForensicCheckField("check_1000000006001"));
  EXPECT_EQ(t.session->GetMetrics().frames_processed, 0u);
  EXPECT_TRUE(t.session->HasTimeLimit());
}

TEST(DocumentSessionTest, TheSessionOwnsItsRecognizer) {
  auto t = Spawn({});
  const auto log = t.log;
  t.session.reset();
  EXPECT_TRUE(log->destroyed);
}

// ---- the task arena --------------------------------------------------------------------------

TEST(DocumentSessionTest, BoundedSessionsRunTheirFrameInTheirOwnArena) {
  const int machine = oneapi::tbb::this_task_arena::max_concurrency();
  auto bounded = Spawn({{"constrainMultiThreading", "2"}}, nullptr, true);
  bounded.session->Process(*ScanFrame());
  bounded.session->Process(*ScanFrame());
  ASSERT_EQ(bounded.log->frames.size(), 2u);
  for (const auto& frame : bounded.log->frames) {
    EXPECT_EQ(frame.arena_concurrency, 2);
    EXPECT_LE(frame.worker_threads, 2u);
  }

  auto single = Spawn({{"constrainMultiThreading", "1"}});
  single.session->Process(TestImage(2, 2, 1, 0));
  EXPECT_EQ(single.log->frames[0].arena_concurrency, 1);
  EXPECT_EQ(single.log->frames[0].worker_threads, 1u) << "only the calling thread";

  auto unbounded = Spawn({});
  unbounded.session->Process(TestImage(2, 2, 1, 0));
  EXPECT_EQ(unbounded.log->frames[0].arena_concurrency, machine);
}

TEST(DocumentSessionTest, FramesOfOneSessionRunOneAtATime) {
  auto t = Spawn({});
  std::atomic<int> inside{0};
  std::atomic<int> overlap{0};
  t.recognizer->during_frame = [&] {
    if (inside.fetch_add(1) != 0) overlap.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    inside.fetch_sub(1);
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int k = 0; k < 5; ++k) t.session->Process(common::ByteString());
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(overlap.load(), 0);
  EXPECT_EQ(t.log->data_texts.size(), 20u);
}

}  // namespace
}  // namespace qz::id

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "id/engine/feedback_adapter.h"
#include "id/engine/field_converters.h"
#include "id/testing/test_doubles.h"

namespace qz::id {
namespace {

using namespace testing;

std::vector<std::string> AttributeKeys(const IdBaseFieldInfo& info) {
  std::vector<std::string> keys;
  for (auto it = info.AttributesBegin(); it != info.AttributesEnd(); ++it) {
    keys.emplace_back(it.GetKey());
  }
  return keys;
}

TEST(FieldConvertersTest, TextFieldKeepsEverythingButTheRawFieldNames) {
  auto field = Text("surname", "IVANOV", false, 0.42);
  field.field.attributes = {{"CorrespondingRawFieldNames", "a,b"}, {"lang", "ru"}};
  const IdTextField text = MakeTextField(field);
  EXPECT_STREQ(text.GetName(), "surname");
  EXPECT_STREQ(text.GetValue().GetFirstString().GetCStr(), "IVANOV");
  EXPECT_FALSE(text.GetBaseFieldInfo().GetIsAccepted());
  EXPECT_DOUBLE_EQ(text.GetBaseFieldInfo().GetConfidence(), 0.42);
  EXPECT_EQ(AttributeKeys(text.GetBaseFieldInfo()), std::vector<std::string>{"lang"});
}

TEST(FieldConvertersTest, CheckStatusComesFromTheVerdictText) {
  const struct {
    const char* verdict;
    IdCheckStatus status;
  } cases[] = {{"passed", IdCheckStatus_Passed},
               {"failed", IdCheckStatus_Failed},
               {"", IdCheckStatus_Undefined},
               {"preliminary_passed", IdCheckStatus_Undefined},
               {"Passed", IdCheckStatus_Undefined}};
  for (const auto& c : cases) {
    EXPECT_EQ(MakeCheckFieldFromText(Text("check_1000000010001", c.verdict)).GetValue(), c.status)
        << "from text: " << c.verdict;
    EXPECT_EQ(MakeCheckField(Verdict("check_1000000010001", c.verdict)).GetValue(), c.status)
        << "from a verdict: " << c.verdict;
  }
  auto verdict = Verdict("check_1", "passed");
  verdict.attributes = {{"CorrespondingRawFieldNames", "x"}, {"reason", "dpi"}};
  const IdCheckField check = MakeCheckField(verdict);
  EXPECT_EQ(AttributeKeys(check.GetBaseFieldInfo()), std::vector<std::string>{"reason"});
  EXPECT_STREQ(check.GetName(), "check_1");
}

TEST(FieldConvertersTest, ImageFieldCopiesPixelsAndEveryAttribute) {
  auto field = Picture("photo", 5, 4, 3, 33);
  field.attributes = {{"CorrespondingRawFieldNames", "kept for images"}};
  const IdImageField image = MakeImageField(field);
  field.image = qz::utils::SimpleImage();  // the source goes away
  EXPECT_EQ(image.GetValue().GetWidth(), 5);
  EXPECT_EQ(image.GetValue().GetHeight(), 4);
  EXPECT_EQ(static_cast<const TestImage&>(image.GetValue()).FirstSample(), 33);
  EXPECT_EQ(AttributeKeys(image.GetBaseFieldInfo()),
            std::vector<std::string>{"CorrespondingRawFieldNames"});
  EXPECT_DOUBLE_EQ(image.GetBaseFieldInfo().GetConfidence(), 0.75);
}

TEST(FieldConvertersTest, AnimatedConfidenceFollowsTheTerminalFlag) {
  tolvex_internal::AnimatedField field;
  field.name = "hologram";
  field.is_accepted = true;
  field.confidence = 0.3;
  field.images.emplace_back(TestImage(2, 2, 1, 1).Pixels());
  field.images.emplace_back(TestImage(2, 2, 1, 2).Pixels());
  field.is_terminal = true;
  const IdAnimatedField terminal = MakeAnimatedField(field);
  EXPECT_DOUBLE_EQ(terminal.GetBaseFieldInfo().GetConfidence(), 1.0);
  ASSERT_EQ(terminal.GetFramesCount(), 2);
  EXPECT_EQ(static_cast<const TestImage&>(terminal.GetFrame(1)).FirstSample(), 2);
  field.is_terminal = false;
  EXPECT_DOUBLE_EQ(MakeAnimatedField(field).GetBaseFieldInfo().GetConfidence(), 0.0);
}

TEST(FieldConvertersTest, DetectionsDropThePresentersFace) {
  tolvex_internal::MatchResult match;
  match.name = "main";
  match.score = 0.8;
  match.accepted = true;
  match.quadrangle = Square(10);
  match.size = {200, 100};
  match.attributes = {{"document_presenter_face_quad", "q"},
                      {"document_presenter_face_descriptor", "d"},
                      {"fully_presented", "true"}};
  const auto detections = ConvertTemplateDetectionResults({match, match});
  ASSERT_EQ(detections.size(), 2u);
  EXPECT_STREQ(detections[0].GetName(), "main");
  EXPECT_DOUBLE_EQ(detections[0].GetConfidence(), 0.8);
  EXPECT_EQ(detections[0].GetTemplateSize().width, 200);
  EXPECT_DOUBLE_EQ(detections[0].GetQuadrangle()[2].y, 10.0);
  EXPECT_EQ(detections[0].GetAttributesCount(), 1);
  EXPECT_STREQ(detections[0].AttributesBegin().GetKey(), "fully_presented");
}

TEST(FieldConvertersTest, SegmentationKeepsRawFieldsPresentInBothMaps) {
  tolvex_internal::SegmentationResult segmentation;
  segmentation.has_fields = true;
  segmentation.image_quadrangles = {{"number", Square(1)}, {"date", Square(2)}};
  segmentation.template_quadrangles = {{"number", Square(3)}};
  tolvex_internal::SegmentationResult empty;
  const auto results = ConvertTemplateSegmentationResults({segmentation, empty});
  ASSERT_EQ(results.size(), 2u);
  EXPECT_DOUBLE_EQ(results[0].GetConfidence(), 1.0);
  EXPECT_EQ(results[0].GetRawFieldsCount(), 1);
  EXPECT_FALSE(results[0].HasRawFieldQuadrangle("date"));
  EXPECT_DOUBLE_EQ(results[0].GetRawFieldSecondQuadrangle("number")[1].x, 3.0);
  EXPECT_FALSE(results[1].GetIsAccepted());
  EXPECT_DOUBLE_EQ(results[1].GetConfidence(), 0.0);
}

// ---- reporter adapter -------------------------------------------------------------------

std::int64_t g_clock_ns = 0;
std::int64_t Clock() { return g_clock_ns += 3000000; }  // every reading is 3 ms later

TEST(FeedbackAdapterTest, WithoutClientOrMetricsNothingHappens) {
  i2e::Feedback adapter(nullptr);
  tolvex_internal::MatchResult match;
  match.name = "x";
  EXPECT_NO_THROW(adapter.DocumentMatched({match}));
  EXPECT_NO_THROW(adapter.FeedbackReceived({{"a", Square(1)}}));
}

TEST(FeedbackAdapterTest, ForwardsConvertedRecordsInListOrder) {
  RecordingFeedback client;
  i2e::Feedback adapter(&client);
  tolvex_internal::MatchResult a, b, c;
  a.name = "first";
  b.name = "second";
  c.name = "third";
  adapter.DocumentMatched({});
  EXPECT_TRUE(client.detected.empty());
  adapter.DocumentMatched({a, b, c});
  EXPECT_EQ(client.detected, (std::vector<std::string>{"first", "second", "third"}));
  tolvex_internal::SegmentationResult segmentation;
  segmentation.image_quadrangles = {{"number", Square(1)}, {"lonely", Square(1)}};
  segmentation.template_quadrangles = {{"number", Square(2)}};
  adapter.DocumentSegmented({segmentation});
  EXPECT_EQ(client.segmented_raw_fields, std::vector<std::int64_t>{1});
  adapter.FeedbackReceived({{"b", Square(1)}, {"a", Square(2)}});
  ASSERT_EQ(client.quadrangle_names.size(), 1u);
  EXPECT_EQ(client.quadrangle_names[0], (std::vector<std::string>{"a", "b"}));
  adapter.SnapshotRejected();
  adapter.SnapshotProcessed(tolvex_internal::RecognitionResult(), true, true);
}

TEST(FeedbackAdapterTest, CallbackTimeCountsAsOverheadOnlyWhenCallsSucceed) {
  SessionMetrics metrics;
  metrics.now = &Clock;
  metrics.Restart();
  RecordingFeedback client;
  i2e::Feedback adapter(&client);
  adapter.SetMetrics(&metrics);
  adapter.FeedbackReceived({});
  EXPECT_EQ(metrics.callback_overhead_ms, 3u);
  client.during_callback = [] { throw std::runtime_error("client failed"); };
  tolvex_internal::MatchResult match;
  EXPECT_THROW(adapter.DocumentMatched({match}), std::runtime_error);
  EXPECT_EQ(metrics.callback_overhead_ms, 3u);

  i2e::Feedback without_client(nullptr);
  without_client.SetMetrics(&metrics);
  without_client.DocumentSegmented({});
  EXPECT_EQ(metrics.callback_overhead_ms, 6u) << "only the clock readings around no call";
}

}  // namespace
}  // namespace qz::id

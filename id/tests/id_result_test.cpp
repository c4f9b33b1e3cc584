#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/exceptions.h"
#include "common/testing/thrown.h"
#include "id/id_result.h"
#include "id/id_result_impl.h"
#include "id/testing/test_images.h"

namespace qz::id {
namespace {

using common::testing::ThrownText;

common::Quadrangle Quad(double s) {
  return common::Quadrangle(common::Point(0, 0), common::Point(s, 0), common::Point(s, s),
                            common::Point(0, s));
}

IdResult FilledResult() {
  IdResult result(true);
  IdResultImpl& impl = result.GetImplementation();
  impl.document_type = "rus.passport.national";
  impl.seen_templates = std::set<std::string>{"main", "back"};
  impl.template_detection_results.emplace_back("main", Quad(10), true, common::Size(100, 70), 0.9);
  impl.template_detection_results.emplace_back("back", Quad(20), false, common::Size(100, 70), 0.1);
  impl.template_segmentation_results.emplace_back(true, 1.0);
  impl.text_fields.emplace("name", IdTextField("name", common::OcrString("IVAN"), true, 0.9));
  impl.raw_text_fields.emplace("raw_name", IdTextField("raw_name", common::OcrString("IVAN"), true, 0.9));
  impl.raw_names_of_fields["name"] = {"raw_name", "raw_name2"};
  impl.image_fields.emplace("photo", IdImageField("photo", testing::TestImage(3, 3, 1, 1), true, 1.0));
  result.SetForensicTextField("metric", IdTextField("metric", common::OcrString("1ms"), true, 1.0));
  result.SetForensicCheckField("check_1000000006001",
                               IdCheckField("check_1000000006001", IdCheckStatus_Passed, true, 1.0));
  return result;
}

TEST(IdResultTest, NewResultIsEmptyWithTheGivenTerminality) {
  const IdResult result(false);
  EXPECT_STREQ(result.GetDocumentType(), "");
  EXPECT_FALSE(result.GetIsTerminal());
  EXPECT_TRUE(IdResult(true).GetIsTerminal());
  EXPECT_EQ(result.GetSeenTemplates().GetStringsCount(), 0u);
  EXPECT_EQ(result.GetTemplateDetectionResultsCount(), 0);
  EXPECT_EQ(result.TextFieldsBegin(), result.TextFieldsEnd());
  EXPECT_EQ(result.ForensicCheckFieldsBegin(), result.ForensicCheckFieldsEnd());
}

TEST(IdResultTest, TemplateIndicesOutsideTheListAreRefused) {
  const IdResult result = FilledResult();
  EXPECT_STREQ(result.GetTemplateDetectionResult(1).GetName(), "back");
  EXPECT_EQ(ThrownText<common::BaseException>([&] { result.GetTemplateDetectionResult(-1); }),
            "IdResult::GetTemplateDetectionResult: template detection result index out of range");
  EXPECT_EQ(ThrownText<common::BaseException>([&] { result.GetTemplateDetectionResult(2); }),
            "IdResult::GetTemplateDetectionResult: template detection result index out of range");
  EXPECT_EQ(
      ThrownText<common::BaseException>([&] { result.GetTemplateSegmentationResult(1); }),
      "IdResult::GetTemplateSegmentationResult: template segmentation result index out of range");
  EXPECT_EQ(
      ThrownText<common::BaseException>([&] { result.GetTemplateSegmentationResult(-2147483647 - 1); }),
      "IdResult::GetTemplateSegmentationResult: template segmentation result index out of range");
  EXPECT_THROW(result.GetTemplateDetectionResult(2), common::InvalidKeyException);
}

TEST(IdResultTest, FailedLookupsNameTheFieldAfterTheListedPrefix) {
  const IdResult result = FilledResult();
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {"a forensic text field is no text field", [&] { result.GetTextField("metric"); },
       "IdResult::GetTextField: no text field with name metric"},
      {"image", [&] { result.GetImageField("face"); },
       "IdResult::GetImageField: no image field with name face"},
      {"forensic check", [&] { result.GetForensicCheckField("check_2"); },
       "IdResult::GetForensicCheckField: no forensic check field with name check_2"},
      {"raw text", [&] { result.GetRawTextField("name"); },
       "IdResult::GetRawTextField: no raw text field with name name"},
  };
  for (const Case& c : cases) EXPECT_EQ(ThrownText<common::BaseException>(c.call), c.message) << c.what;
  EXPECT_TRUE(result.HasForensicTextField("metric"));
  EXPECT_FALSE(result.HasTextField("metric"));
  EXPECT_STREQ(result.GetRawTextField("raw_name").GetName(), "raw_name");
}

TEST(IdResultTest, NullNamesAreRefusedByTheStringConstruction) {
  IdResult result = FilledResult();
  EXPECT_THROW(result.HasTextField(nullptr), std::logic_error);
  EXPECT_THROW(result.GetImageField(nullptr), std::logic_error);
  EXPECT_THROW(result.SetForensicCheckField(nullptr, IdCheckField()), std::logic_error);
  EXPECT_THROW(result.CorrespondingRawFieldNamesBegin(nullptr), std::logic_error);
}

TEST(IdResultTest, SetStoresUnderTheGivenNameAndReplaces) {
  IdResult result;
  result.SetForensicCheckField("check_1000000006001",
                               IdCheckField("first", IdCheckStatus_Passed, true, 1.0));
  result.SetForensicCheckField("check_1000000006001",
                               IdCheckField("second", IdCheckStatus_Failed, true, 1.0));
  int count = 0;
  for (auto it = result.ForensicCheckFieldsBegin(); it != result.ForensicCheckFieldsEnd();
       it.Advance()) {
    ++count;
  }
  EXPECT_EQ(count, 1);
  const IdCheckField& stored = result.GetForensicCheckField("check_1000000006001");
  EXPECT_STREQ(stored.GetName(), "second");
  EXPECT_EQ(stored.GetValue(), IdCheckStatus_Failed);
  result.SetForensicImageField("ela", IdImageField("ela", testing::TestImage(1, 1, 1, 0), true, 1.0));
  EXPECT_TRUE(result.HasForensicImageField("ela"));
}

TEST(IdResultTest, CorrespondingRawFieldNamesGiveAnEmptyRangeForUnknownNames) {
  const IdResult result = FilledResult();
  std::vector<std::string> names;
  for (auto it = result.CorrespondingRawFieldNamesBegin("name");
       it != result.CorrespondingRawFieldNamesEnd("name"); ++it) {
    names.emplace_back(it.GetValue());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"raw_name", "raw_name2"}));
  EXPECT_EQ(result.CorrespondingRawFieldNamesBegin("surname"),
            result.CorrespondingRawFieldNamesEnd("surname"));
}

TEST(IdResultTest, CopiesAreIndependentOfLaterChanges) {
  IdResult source = FilledResult();
  const IdResult copy(source);
  IdResult assigned;
  assigned = source;
  source = source;
  source.GetImplementation().text_fields.clear();
  source.GetImplementation().template_detection_results.clear();
  source.SetIsTerminal(false);
  source.SetForensicCheckField("check_1000000006001", IdCheckField());
  for (const IdResult* r : {&copy, static_cast<const IdResult*>(&assigned)}) {
    EXPECT_STREQ(r->GetDocumentType(), "rus.passport.national");
    EXPECT_TRUE(r->GetIsTerminal());
    EXPECT_TRUE(r->GetSeenTemplates().HasString("back"));
    EXPECT_EQ(r->GetTemplateDetectionResultsCount(), 2);
    EXPECT_STREQ(r->GetTextField("name").GetValue().GetFirstString().GetCStr(), "IVAN");
    EXPECT_EQ(r->GetImageField("photo").GetValue().GetWidth(), 3);
    EXPECT_EQ(r->GetForensicCheckField("check_1000000006001").GetValue(), IdCheckStatus_Passed);
  }
}

TEST(IdTemplateDetectionResultTest, CopyKeepsEverything) {
  IdTemplateDetectionResult detection("main", Quad(5), true, common::Size(640, 480), 0.75);
  detection.SetAttribute("n90CCWrotations", "1");
  detection.SetAttribute("fully_presented", "true");
  detection.SetAttribute("n90CCWrotations", "2");
  const IdTemplateDetectionResult copy(detection);
  EXPECT_STREQ(copy.GetName(), "main");
  EXPECT_DOUBLE_EQ(copy.GetQuadrangle()[2].x, 5.0);
  EXPECT_TRUE(copy.GetIsAccepted());
  EXPECT_EQ(copy.GetTemplateSize().width, 640);
  EXPECT_EQ(copy.GetTemplateSize().height, 480);
  EXPECT_DOUBLE_EQ(copy.GetConfidence(), 0.75);
  EXPECT_EQ(copy.GetAttributesCount(), 2);
  EXPECT_STREQ(copy.AttributesBegin().GetKey(), "fully_presented");
  auto it = copy.AttributesBegin();
  ++it;
  EXPECT_STREQ(it.GetValue(), "2");
  EXPECT_THROW(IdTemplateDetectionResult(nullptr, Quad(1), true, common::Size(), 0),
               std::logic_error);
}

TEST(IdTemplateSegmentationResultTest, EmptyResultRefusesEveryLookup) {
  const IdTemplateSegmentationResult segmentation(false, 0.0);
  EXPECT_EQ(segmentation.GetRawFieldsCount(), 0);
  EXPECT_EQ(segmentation.RawFieldQuadranglesBegin(), segmentation.RawFieldQuadranglesEnd());
  EXPECT_EQ(ThrownText<common::BaseException>([&] { segmentation.GetRawFieldQuadrangle("number"); }),
            "IdTemplateSegmentationResult::GetRawFieldQuadrangle: no raw field number");
  EXPECT_FALSE(segmentation.HasRawFieldQuadrangle("number"));
}

TEST(IdTemplateSegmentationResultTest, SettingAKnownNameReplacesBothQuadrangles) {
  IdTemplateSegmentationResult segmentation(true, 1.0);
  segmentation.SetRawFieldQuadrangles("number", Quad(1), Quad(2));
  segmentation.SetRawFieldQuadrangles("date", Quad(3), Quad(4));
  segmentation.SetRawFieldQuadrangles("number", Quad(5), Quad(6));
  EXPECT_EQ(segmentation.GetRawFieldsCount(), 2);
  EXPECT_DOUBLE_EQ(segmentation.GetRawFieldQuadrangle("number")[1].x, 5.0);
  EXPECT_DOUBLE_EQ(segmentation.GetRawFieldSecondQuadrangle("number")[1].x, 6.0);
  std::vector<std::string> names;
  for (auto it = segmentation.RawFieldQuadranglesBegin();
       it != segmentation.RawFieldQuadranglesEnd(); ++it) {
    names.emplace_back(it.GetKey());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"date", "number"}));
  const IdTemplateSegmentationResult copy(segmentation);
  EXPECT_TRUE(copy.GetIsAccepted());
  EXPECT_DOUBLE_EQ(copy.GetRawFieldQuadrangle("date")[2].y, 3.0);
}

}  // namespace
}  // namespace qz::id

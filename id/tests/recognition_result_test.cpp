// The recognizer's result record: deep copies, the clearing rules, the
// animated-field operations, the setters and the text field record built
// from a recognised field.

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "id/recognition_result.h"
#include "id/testing/test_doubles.h"
#include "id/testing/test_images.h"
#include "piximg/record.h"

namespace qz::id {
namespace {

using namespace testing;
using tolvex_internal::RecognitionResult;
using tolvex_internal::StringField;

std::uint8_t FirstSample(const qz::utils::SimpleImage& image) { return piximg::GetLine(image.Get(), 0)[0]; }

qz::ocr::OcrCell Cell(std::initializer_list<std::pair<char16_t, float>> variants) {
  qz::ocr::OcrCell cell;
  for (const auto& [unit, confidence] : variants) {
    cell.variants.push_back({static_cast<std::uint16_t>(unit), confidence, 0.0f});
  }
  return cell;
}

RecognitionResult Filled() {
  RecognitionResult r;
  r.text_fields = {{"surname", Text("surname", "IVANOV")}};
  r.image_fields = {{"photo", Picture("photo", 4, 3, 3, 10)}};
  r.forensic_check_fields = {{"check_1000000006001", Verdict("check_1000000006001", "failed")}};
  r.SetAnimatedField("hologram", TestImage(2, 2, 1, 20).Pixels());
  r.raw_text_fields = {{"surname_raw", Text("surname_raw", "IVANOV")}};
  r.raw_image_fields = {{"surname_raw", Picture("surname_raw", 2, 1, 1, 30)}};
  r.AddSeenTemplate("main");
  r.AddTerminalTemplate("main");
  r.match_results.emplace_back();
  r.segmentation_results.emplace_back();
  r.SetDocumentType("rus.passport.national");
  r.SetTerminal(true);
  r.SetProcessedFrames(3);
  return r;
}

TEST(RecognitionResultTest, CopiesAreDeep) {
  const RecognitionResult source = Filled();
  RecognitionResult copy = source;
  piximg::GetLine(copy.image_fields.at("photo").image.Get(), 0)[0] = 0;
  piximg::GetLine(copy.animated_fields.at("hologram").images[0].Get(), 0)[0] = 0;
  EXPECT_EQ(FirstSample(source.image_fields.at("photo").image), 10);
  EXPECT_EQ(FirstSample(source.animated_fields.at("hologram").images[0]), 20);

  RecognitionResult assigned;
  assigned = source;
  piximg::GetLine(assigned.raw_image_fields.at("surname_raw").image.Get(), 0)[0] = 0;
  EXPECT_EQ(FirstSample(source.raw_image_fields.at("surname_raw").image), 30);
  EXPECT_EQ(assigned.GetDocumentType(), "rus.passport.national");
  EXPECT_TRUE(assigned.IsTerminal());
  EXPECT_EQ(assigned.GetProcessedFrames(), 3);
}

TEST(RecognitionResultTest, ClearingKeepsChecksAnimationsMatchesAndTemplates) {
  RecognitionResult r = Filled();
  r.ClearFields();
  EXPECT_TRUE(r.text_fields.empty());
  EXPECT_TRUE(r.image_fields.empty());
  EXPECT_TRUE(r.raw_text_fields.empty());
  EXPECT_TRUE(r.raw_image_fields.empty());
  EXPECT_TRUE(r.segmentation_results.empty());
  EXPECT_EQ(r.forensic_check_fields.size(), 1u);
  EXPECT_TRUE(r.HasAnimatedField("hologram"));
  EXPECT_EQ(r.match_results.size(), 1u);
  EXPECT_EQ(r.seen_templates.size(), 1u);
  r.ClearTemplates();
  EXPECT_TRUE(r.seen_templates.empty());
  EXPECT_TRUE(r.terminal_templates.empty());
}

TEST(RecognitionResultTest, AnimatedFields) {
  RecognitionResult r = Filled();
  const TestImage frame(2, 2, 1, 50);
  EXPECT_EQ(ThrownText<std::out_of_range>([&] { r.AddAnimatedFieldImage("ovd", frame.Pixels()); }), "map::at");
  EXPECT_FALSE(r.HasAnimatedField("ovd"));
  EXPECT_EQ(r.animated_fields.size(), 1u);

  r.AddAnimatedFieldImage("hologram", frame.Pixels());
  ASSERT_EQ(r.animated_fields.at("hologram").GetImagesCount(), 2u);
  EXPECT_EQ(FirstSample(r.animated_fields.at("hologram").images[1]), 50);
  EXPECT_NE(r.animated_fields.at("hologram").images[1].Get().p_zero_line, frame.Pixels().p_zero_line);

  // Setting it again starts a fresh record with the one image.
  r.animated_fields.at("hologram").is_terminal = true;
  r.SetAnimatedField("hologram", TestImage(1, 1, 1, 60).Pixels());
  const tolvex_internal::AnimatedField& field = r.animated_fields.at("hologram");
  ASSERT_EQ(field.GetImagesCount(), 1u);
  EXPECT_EQ(FirstSample(field.images[0]), 60);
  EXPECT_FALSE(field.is_terminal);
  EXPECT_EQ(field.name, "hologram");
}

TEST(RecognitionResultTest, RawFieldSettersReplaceTheEntry) {
  RecognitionResult r;
  r.SetRawTextField("number", Text("number", "1"));
  r.SetRawTextField("number", Text("number", "2", false, 0.25));
  ASSERT_EQ(r.raw_text_fields.size(), 1u);
  EXPECT_EQ(r.raw_text_fields.at("number").GetBestString(), "2");
  EXPECT_EQ(r.raw_text_fields.at("number").confidence, 0.25);
  r.SetRawImageField("photo", Picture("photo", 3, 3, 1, 1));
  r.SetRawImageField("photo", Picture("photo", 5, 4, 1, 2));
  EXPECT_EQ(r.raw_image_fields.at("photo").image.Get().width, 5);
}

TEST(RecognitionResultTest, TextFieldRecordFromARecognisedField) {
  qz::ocr::OcrField field;
  field.value.cells = {Cell({{u'A', 0.4f}, {u'B', 0.9f}}), Cell({{u'C', 0.5f}, {u'D', 0.5f}})};
  field.confidence = qz::ocr::ConfidenceInfo({{"a", "x", 1.0f, 0.5f}, {"b", "y", 1.5f, 0.75f}});
  field.is_accepted = false;
  field.is_terminal = true;
  StringField record("number", field);
  EXPECT_FALSE(record.is_accepted);
  EXPECT_TRUE(record.is_terminal);
  EXPECT_EQ(record.confidence, 0.75);
  EXPECT_EQ(record.name, "number");
  EXPECT_EQ(record.GetBestString(), "BC");

  // No evidence is no confidence, never a read past the trail.
  field.confidence.entries.clear();
  EXPECT_EQ(StringField("number", field).confidence, 0.0);

  // A new value leaves the record's own flags, confidence and name.
  record.SetField(qz::ocr::OcrField(qz::ocr::OcrString("XY"), qz::ocr::ConfidenceInfo()));
  EXPECT_EQ(record.GetBestString(), "XY");
  EXPECT_EQ(record.confidence, 0.75);
  EXPECT_FALSE(record.is_accepted);

  const StringField empty;
  EXPECT_EQ(empty.confidence, 0.0);
  ASSERT_EQ(empty.field.confidence.entries.size(), 1u);
  EXPECT_TRUE(empty.field.is_accepted);
}

}  // namespace
}  // namespace qz::id

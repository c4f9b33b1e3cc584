// Checkbox recognizer creation and "checkbox_recognizer2".

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "arch/file_loader.h"
#include "common/json_document.h"
#include "common/testing/thrown.h"
#include "improc/checkbox/checkbox_recognizer2.h"
#include "improc/checkbox_recognizer.h"
#include "improc/improc_components.h"
#include "piximg/copy.h"
#include "piximg/record.h"

namespace qz::omr {
namespace {

template <typename Call>
std::string ErrorOf(Call call) {
  return qz::common::testing::ThrownText<std::exception>(call);
}

std::unique_ptr<CheckBoxRecognizerInterface> Make(const std::string& config) {
  qz::improc::RegisterComponents();
  const qz::yajl::Document document(config, "config");
  return CreateCheckBoxRecognizer(qz::yajl::Node(document), qz::arch::FilePath());
}

std::string Recognizer2(const std::string& settings) {
  return R"({"mclass": "CheckBoxRecognizerInterface", "type": "checkbox_recognizer2", "settings": )" + settings + "}";
}

// A white width x height image with `dark` pixels of value `level`, row by
// row from the top-left.
void Box(piximg::ImageGuard& image, int width, int height, int dark, std::uint8_t level = 0) {
  ASSERT_EQ(piximg::SetupPrototype(*image, width, height, 1, TYP_UINT8), 0);
  for (int i = 0; i < width * height; ++i) piximg::GetLine(*image, i / width)[i % width] = i < dark ? level : 255;
}

TEST(CheckBoxRecognizers, CreationMessages) {
  struct Case {
    std::string config;
    const char* error;
  };
  const Case cases[] = {
      {R"({"type": "checkbox_recognizer2"})",
       "Trying to configure CheckBoxRecognizerInterface checkbox_recognizer2 without specified \"mclass\""},
      {R"({"mclass": "checkboxRecognizerInterface", "type": "checkbox_recognizer2"})",
       "Trying to configure CheckBoxRecognizerInterface with a config of mclass checkboxRecognizerInterface"},
      {R"({"mclass": "CheckBoxRecognizerInterface", "type": "tick"})",
       "CheckBoxRecognizerInterface tick is not registered"},
      {R"({"mclass": "CheckBoxRecognizerInterface", "type": "checkbox_recognizer2"})",
       "[config][settings]: no such child: black_percent_threshold"},
      {Recognizer2(R"({"black_percent_threshold": 0.1})"), "[config][settings]: no such child: black_level_upper_bound"},
      {Recognizer2(R"({"black_percent_threshold": 0.1, "black_level_upper_bound": 9, "empty_threshold": 25.0})"),
       "[config][settings][empty_threshold]: node not an int"},
      {Recognizer2(R"({"black_percent_threshold": 0.1, "black_level_upper_bound": 9,
                       "calculate_score_settings": {"gss_sigma": 1}})"),
       "[config][settings][calculate_score_settings]: no such child: thr_max_proj"},
      {Recognizer2(R"({"black_percent_threshold": 0.1, "black_level_upper_bound": 9, "checkbox_type": 1})"),
       "[config][settings][checkbox_type]: node not a string"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf([&] { Make(c.config); }), c.error) << c.config;
  EXPECT_EQ(qz::improc::GetRegisteredCheckBoxRecognizerKeys(), std::vector<std::string>{"checkbox_recognizer2"});
}

TEST(CheckBoxRecognizers, Recognizer2Settings) {
  const auto defaults = Make(Recognizer2(R"({"black_percent_threshold": 0, "black_level_upper_bound": 9})"));
  EXPECT_EQ(defaults->GetName(), "checkbox_recognizer2");
  EXPECT_EQ(defaults->GetEmptyThreshold(), 25);
  EXPECT_EQ(defaults->GetDoubtThreshold(), 40);
  EXPECT_EQ(defaults->GetCalculateScoreSettings().thr_low_fill_, 0.02f);
  EXPECT_EQ(defaults->GetBoxLineThickness().bottom, 4);
  const auto& own = dynamic_cast<const CheckBoxRecognizer2&>(*defaults).GetCheckboxSettings();
  EXPECT_EQ(own.open_wing, 0);
  EXPECT_EQ(own.checkbox_type, "crossed");

  const auto set = Make(Recognizer2(R"({"black_percent_threshold": 0.5, "black_level_upper_bound": 90,
      "open_wing": 2, "checkbox_type": "covered", "empty_threshold": 3, "doubt_threshold": 4,
      "calculate_score_settings": {"gss_sigma": 1, "thr_max_proj": 0.5, "clap_threshold": 0.25, "thr_low_fill": 2},
      "box_line_thickness": {"left": 1, "right": 2, "top": 3, "bottom": 5}})"));
  EXPECT_EQ(set->GetEmptyThreshold(), 3);
  EXPECT_EQ(set->GetDoubtThreshold(), 4);
  EXPECT_EQ(set->GetCalculateScoreSettings().gss_sigma_, 1.0f);
  EXPECT_EQ(set->GetBoxLineThickness().top, 3);
  const auto& settings = dynamic_cast<const CheckBoxRecognizer2&>(*set).GetCheckboxSettings();
  EXPECT_EQ(settings.open_wing, 2);
  EXPECT_EQ(settings.black_percent_threshold, 0.5);
  EXPECT_EQ(settings.black_level_upper_bound, 90);
  EXPECT_EQ(settings.checkbox_type, "covered");
  const qz::yajl::Document again(R"({"black_percent_threshold": 0, "black_level_upper_bound": 1})", "again");
  EXPECT_EQ(set->Create(qz::yajl::Node(again), qz::arch::FilePath())->GetName(), "checkbox_recognizer2");
}

TEST(CheckBoxRecognizers, Recognizer2CountsDarkPixelsOfCoveredBoxes) {
  struct Case {
    const char* what;
    int dark;
    std::uint8_t level;
    const char* settings;
    TickStatus status;
    int score;
  };
  // A 10 x 10 box: with 0.155 of the area the count must exceed 15.
  const Case cases[] = {
      {"16 black pixels tick", 16, 0, R"("black_percent_threshold": 0.155, "black_level_upper_bound": 255)", TICKED, 16},
      {"15 do not", 15, 0, R"("black_percent_threshold": 0.155, "black_level_upper_bound": 255)", EMPTY, 15},
      {"grey ink above the cap is not black", 30, 80, R"("black_percent_threshold": 0.1, "black_level_upper_bound": 80)",
       EMPTY, 0},
      {"below the cap it is", 30, 79, R"("black_percent_threshold": 0.1, "black_level_upper_bound": 80)", TICKED, 30},
      {"a cap of 0 counts nothing", 50, 0, R"("black_percent_threshold": 0.1, "black_level_upper_bound": 0)", EMPTY, 0},
      {"one grey value has Otsu level 0", 100, 0, R"("black_percent_threshold": 0, "black_level_upper_bound": 255)",
       EMPTY, 0},
  };
  for (const Case& c : cases) {
    const auto recognizer =
        Make(Recognizer2(std::string("{") + c.settings + R"(, "checkbox_type": "covered"})"));
    piximg::ImageGuard box;
    Box(box, 10, 10, c.dark, c.level);
    const CheckBoxRecognition result = recognizer->Recognize(*box, "box");
    EXPECT_EQ(std::get<0>(result), 0) << c.what;
    EXPECT_EQ(std::get<1>(result), c.status) << c.what;
    EXPECT_EQ(std::get<2>(result), c.score) << c.what;
  }
}

TEST(CheckBoxRecognizers, Recognizer2TopHatWithoutAWindowSeesNothing) {
  const auto recognizer = Make(Recognizer2(R"({"black_percent_threshold": 0, "black_level_upper_bound": 255})"));
  piximg::ImageGuard box;
  Box(box, 10, 10, 60);
  EXPECT_EQ(recognizer->Recognize(*box, ""), CheckBoxRecognition(0, EMPTY, 0));
  const auto negative =
      Make(Recognizer2(R"({"black_percent_threshold": 0, "black_level_upper_bound": 255, "open_wing": -1})"));
  const std::string error = ErrorOf([&] { negative->Recognize(*box, ""); });
  EXPECT_TRUE(std::regex_match(error, std::regex(R"(Call of \[OpenImage\(.*\)\] from \[.*RecogCheckbox2.*:[0-9]+\] )"
                                                 R"(failed with error CONTRACT_VIOLATION)")))
      << error;
}

TEST(CheckBoxRecognizers, Recognizer2RefusesImagesThatAreNotOneByteChannel) {
  const auto recognizer =
      Make(Recognizer2(R"({"black_percent_threshold": 0, "black_level_upper_bound": 255, "checkbox_type": "covered"})"));
  piximg::ImageGuard colour;
  ASSERT_EQ(piximg::SetupPrototype(*colour, 4, 4, 3, TYP_UINT8), 0);
  const std::string error = ErrorOf([&] { recognizer->Recognize(*colour, ""); });
  EXPECT_TRUE(std::regex_match(error, std::regex(R"(Call of \[Compute1ChImageHistogram\(&hImg, bounds, &image\)\] )"
                                                 R"(from \[.*CountBlack.*:[0-9]+\] failed with error BAD_ARGS)")))
      << error;
}

TEST(CheckBoxRecognizers, ARecognizerFromAFile) {
  qz::improc::RegisterComponents();
  const qz::arch::FilePath file(
      std::make_shared<const qz::arch::RootedFileLoader>(std::string(QZ_MODULE_DIR) + "/tests/data"),
      "checkbox/covered.json", {}, false, true);
  const auto recognizer = CreateCheckBoxRecognizerFromFile(file);
  EXPECT_EQ(recognizer->GetName(), "checkbox_recognizer2");
  piximg::ImageGuard box;
  Box(box, 4, 4, 5);
  EXPECT_EQ(std::get<1>(recognizer->Recognize(*box, "")), TICKED);
}

}  // namespace
}  // namespace qz::omr

// The "recropping", "checkboxes_recog", "deshearer" and "script_detector"
// group processors, driven as the recognizer session drives them on a
// template built by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fpw/groups/deshearer/deshearer_field_group_processor.h"
#include "fpw/groups/recropping/recropping_field_group_processor.h"
#include "fpw/groups/tests/test_support.h"
#include "common/image_utils.h"
#include "common/testing/float_file.h"
#include "piximg/record.h"

namespace tolvex_internal {
namespace {

using qz::fpw::FieldQuad;
using qz::fpw::PhysicalField;
using qz::fpw::PhysicalFieldMap;
using testing::ErrorOf;

// "(x y) (x y) (x y) (x y)", to compare quadrangles.
std::string Corners(const FieldQuad& q) {
  std::string text;
  for (const auto& p : {q.a, q.b, q.c, q.d})
    text += (text.empty() ? "(" : " (") + std::to_string(p.x) + " " + std::to_string(p.y) + ")";
  return text;
}

// ---- recropping ------------------------------------------------------------------

std::string Recropping(const std::string& gaps, const std::string& fields = R"(["f"])") {
  return R"({"group_name": "g", "input_fields": )" + fields +
         R"(, "attrib_checked": "mark", "attrib_val": "yes", )" + gaps + "}";
}

const char kGaps1[] = R"("gap_left": 1, "gap_right": 1, "gap_top": 1, "gap_bot": 1)";

// Template "page" (200 x 100 pixels for 40 x 20 mm unless `size` says
// otherwise) with field "f" and one recropping group.
std::unique_ptr<DocumentTemplate> RecropTemplate(const std::string& gaps, const std::string& size = "[200, 100]",
                                                 const std::string& field = R"("ppmm": 10)") {
  return testing::MakeTemplate(R"("size": )" + size + R"(, "fields": {"f": )" + testing::TemplateField(field) +
                               R"(}, "field_group_preprocessors": {"g": )" +
                               testing::Group("recropping", Recropping(gaps)) + "}");
}

// Field "f": a 98 x 18 image at (1, 1) - (99, 19), marked for recropping.
PhysicalFieldMap MarkedField(int top = 0, int bottom = 0, const char* mark = "yes") {
  PhysicalFieldMap fields;
  piximg::ImageGuard image;
  testing::FillImage(*image, 98, 18 + top + bottom, 1, 0);
  fields.emplace("f", testing::MakeField(*image, FieldQuad{{1, 1}, {99, 1}, {99, 19}, {1, 19}}));
  fields.at("f").GetOcrField().attributes["mark"] = mark;
  fields.at("f").GetTopPadding() = top;
  fields.at("f").GetBottomPadding() = bottom;
  return fields;
}

TEST(Recropping, PhysicalAndQuadrangleSizes) {
  piximg::ImageGuard frame;
  testing::FillImage(*frame, 300, 200, 1, 77);
  struct Case {
    const char* what;
    std::string size;
    std::string field;
    int width, height;
  };
  // The expanded quadrangle (0, 0) - (100, 20) is half the template wide:
  // 5 x 40 mm at 10 pixels a millimetre. Without a pixel size, the
  // quadrangle's sides times the scale.
  const Case cases[] = {
      {"physical size", "[200, 100]", R"("ppmm": 10)", 200, 40},
      {"physical size at scale 0.5", "[200, 100]", R"("ppmm": 10, "scale": 0.5)", 100, 20},
      {"no pixel size", "[0, 0]", R"("scale": 2)", 200, 40},
      {"no pixel height", "[200, 0]", R"("scale": 1)", 100, 20},
  };
  for (const Case& c : cases) {
    const auto tpl = RecropTemplate(kGaps1, c.size, c.field);
    PhysicalFieldMap fields = MarkedField();
    testing::Run()(tpl, fields, *frame);
    PhysicalField& field = fields.at("f");
    const PixImg& image = field.GetImage()->GetLeadOverlayRef();
    EXPECT_EQ(image.width, c.width) << c.what;
    EXPECT_EQ(image.height, c.height) << c.what;
    EXPECT_EQ(testing::LeadSample(field, image.width / 2, image.height / 2), 77) << c.what;
    EXPECT_EQ(Corners(field.GetQuadrangle()), Corners(FieldQuad{{0, 0}, {100, 0}, {100, 20}, {0, 20}})) << c.what;
  }
}

TEST(Recropping, PaddingsComeOffAndUnmarkedFieldsStay) {
  piximg::ImageGuard frame;
  testing::FillImage(*frame, 300, 200, 1, 77);
  // Paddings 10 and 5 of a 40-row image: the top corners move down by a
  // quarter of the sides, the bottom ones up by an eighth (truncated).
  const auto tpl = RecropTemplate(R"("gap_left": 0, "gap_right": 0, "gap_top": 0, "gap_bot": 1)", "[0, 0]");
  PhysicalFieldMap fields;
  piximg::ImageGuard image;
  testing::FillImage(*image, 100, 40, 1, 0);
  fields.emplace("f", testing::MakeField(*image, FieldQuad{{0, 0}, {100, 0}, {100, 40}, {0, 40}}));
  fields.at("f").GetOcrField().attributes["mark"] = "yes";
  fields.at("f").GetTopPadding() = 10;
  fields.at("f").GetBottomPadding() = 5;
  testing::Run()(tpl, fields, *frame);
  EXPECT_EQ(Corners(fields.at("f").GetQuadrangle()), Corners(FieldQuad{{0, 10}, {100, 10}, {100, 36}, {0, 36}}));
  EXPECT_EQ(fields.at("f").GetTopPadding(), 0);
  EXPECT_EQ(fields.at("f").GetBottomPadding(), 0);
  EXPECT_EQ(fields.at("f").GetImage()->GetLeadOverlayRef().height, 26);

  for (const char* mark : {"YES", "no"}) {
    PhysicalFieldMap other = MarkedField(0, 0, mark);
    testing::Run()(tpl, other, *frame);
    EXPECT_EQ(other.at("f").GetImage()->GetLeadOverlayRef().width, 98) << mark;
  }
  // All gaps 0: nothing is touched, not even a marked field.
  const auto still = RecropTemplate(R"("gap_left": 0, "gap_right": 0, "gap_top": 0, "gap_bot": 0)");
  PhysicalFieldMap fields0 = MarkedField(2, 2);
  testing::Run()(still, fields0, *frame);
  EXPECT_EQ(fields0.at("f").GetTopPadding(), 2);
  EXPECT_EQ(fields0.at("f").GetImage()->GetLeadOverlayRef().height, 22);
}

TEST(Recropping, DegenerateInputsAreRefusedOrDefined) {
  piximg::ImageGuard frame;
  testing::FillImage(*frame, 300, 200, 1, 77);
  const auto unchanged = [](PhysicalField& field, const FieldQuad& quad) {
    EXPECT_EQ(Corners(field.GetQuadrangle()), Corners(quad));
    EXPECT_EQ(field.GetImage()->GetLeadOverlayRef().width, 98);
  };
  {  // Paddings that leave no row: the region call's error, field unchanged.
    const auto tpl = RecropTemplate(kGaps1);
    PhysicalFieldMap fields = MarkedField(10, 8);
    fields.at("f").GetBottomPadding() = 26;
    const std::string error = ErrorOf([&] { testing::Run()(tpl, fields, *frame); });
    EXPECT_EQ(error.rfind("Call of [piximg::GetRegion(", 0), 0u) << error;
    EXPECT_NE(error.find("failed with error"), std::string::npos) << error;
    unchanged(fields.at("f"), FieldQuad{{1, 1}, {99, 1}, {99, 19}, {1, 19}});
  }
  {  // Gaps that carry a corner out of the int range.
    const auto tpl = RecropTemplate(R"("gap_left": 2147483647, "gap_right": 2147483647, "gap_top": 0, "gap_bot": 0)");
    PhysicalFieldMap fields = MarkedField();
    fields.at("f").GetQuadrangle() = FieldQuad{{-2000, 1}, {99, 1}, {99, 19}, {-2000, 19}};
    EXPECT_EQ(ErrorOf([&] { testing::Run()(tpl, fields, *frame); }),
              "RecroppingFieldGroupProcessorSession: the gaps move a corner outside the int range");
    unchanged(fields.at("f"), FieldQuad{{-2000, 1}, {99, 1}, {99, 19}, {-2000, 19}});
  }
  {  // An image far above the largest side is refused before allocation.
    const auto tpl = RecropTemplate(R"("gap_left": 100000, "gap_right": 0, "gap_top": 0, "gap_bot": 0)");
    PhysicalFieldMap fields = MarkedField();
    EXPECT_EQ(ErrorOf([&] { testing::Run()(tpl, fields, *frame); }),
              "RecroppingFieldGroupProcessorSession: field f would be cut at 200196 x 36 pixels (each side from 1 to "
              "25000)");
    unchanged(fields.at("f"), FieldQuad{{1, 1}, {99, 1}, {99, 19}, {1, 19}});
  }
  {  // Negative gaps that fold the quadrangle to nothing.
    const auto tpl = RecropTemplate(R"("gap_left": -49, "gap_right": -49, "gap_top": 0, "gap_bot": 0)", "[0, 0]");
    PhysicalFieldMap fields = MarkedField();
    EXPECT_EQ(ErrorOf([&] { testing::Run()(tpl, fields, *frame); }),
              "RecroppingFieldGroupProcessorSession: field f would be cut at 0 x 18 pixels (each side from 1 to 25000)");
  }
  {  // A quadrangle of one point: no side to move along, and nothing to cut.
    const auto tpl = RecropTemplate(kGaps1, "[0, 0]");
    PhysicalFieldMap fields = MarkedField();
    const FieldQuad point{{5, 5}, {5, 5}, {5, 5}, {5, 5}};
    fields.at("f").GetQuadrangle() = point;
    EXPECT_EQ(ErrorOf([&] { testing::Run()(tpl, fields, *frame); }),
              "RecroppingFieldGroupProcessorSession: field f would be cut at 0 x 0 pixels (each side from 1 to 25000)");
    unchanged(fields.at("f"), point);
    RecroppingSettings settings;
    settings.gap_left = settings.gap_right = settings.gap_top = settings.gap_bot = 7;
    FieldQuad quad = point;
    RecroppingFieldGroupProcessorSession(nullptr, settings).ExpandQuadrangleByGaps(quad);
    EXPECT_EQ(Corners(quad), Corners(point));
  }
  {  // A listed name that is no field of the template.
    const auto tpl = testing::MakeTemplate(R"("fields": {}, "field_group_preprocessors": {"g": )" +
                                           testing::Group("recropping", Recropping(kGaps1)) + "}");
    PhysicalFieldMap fields = MarkedField();
    EXPECT_EQ(ErrorOf([&] { testing::Run()(tpl, fields, *frame); }), "map::at");
    unchanged(fields.at("f"), FieldQuad{{1, 1}, {99, 1}, {99, 19}, {1, 19}});
  }
}

// ---- checkboxes --------------------------------------------------------------------

std::unique_ptr<DocumentTemplate> CheckboxTemplate(const std::string& recognizer) {
  return testing::MakeTemplate(R"("fields": {}, "field_group_preprocessors": {"g": )" +
                               testing::Group("checkboxes_recog",
                                              R"({"input_fields": ["t", "e", "d", "x", "absent"])" + recognizer + "}") +
                               "}");
}

TEST(Checkboxes, TickedAndEmptyBecomeValuesDoubtfulOnesGo) {
  piximg::ImageGuard frame;
  testing::FillImage(*frame, 50, 50, 3, 200);
  {  // Checkbox recognizer 2: half the box dark ticks it, a few pixels do not.
    const auto tpl = CheckboxTemplate(R"(, "checkbox_recognizer": {"mclass": "CheckBoxRecognizerInterface",
        "type": "checkbox_recognizer2", "settings": {"black_percent_threshold": 0.25, "black_level_upper_bound": 128,
        "checkbox_type": "covered"}})");
    PhysicalFieldMap fields;
    for (const auto& [name, dark] : std::map<std::string, int>{{"t", 50}, {"e", 5}}) {
      piximg::ImageGuard box;
      testing::FillImage(*box, 10, 10, 3, 255);
      for (int i = 0; i < dark; ++i) std::memset(piximg::GetLine(*box, i / 10) + 3 * (i % 10), 0, 3);
      fields.emplace(name, testing::MakeField(*box, FieldQuad{{1, 2}, {3, 2}, {3, 4}, {1, 4}}));
    }
    fields.emplace("other", testing::MakeField(2, 2, 1, 0));
    testing::Run()(tpl, fields, *frame);
    ASSERT_EQ(fields.size(), 3u);
    for (const auto& [name, value] : std::map<std::string, std::string>{{"t", "1"}, {"e", "0"}}) {
      const PhysicalField& field = fields.at(name);
      EXPECT_EQ(field.GetType(), PhysicalField::kValueField) << name;
      EXPECT_EQ(qz::ocr::OcrString::GetBestString(field.GetOcrField().value), value) << name;
      EXPECT_EQ(field.GetName(), "page");
      EXPECT_EQ(Corners(field.GetQuadrangle()), Corners(FieldQuad{}));
      EXPECT_EQ(field.GetOcrField().confidence.entries.back().class_name, "FieldGroupProcessingWorkflowSession");
      EXPECT_EQ(field.GetOcrField().confidence.entries.back().type_name, "CheckImgFieldSession");
    }
  }
  {  // Doubt and error remove the field.
    const auto tpl = CheckboxTemplate(R"(, "checkbox_recognizer": {"mclass": "CheckBoxRecognizerInterface",
        "type": "groups_test_checkbox"})");
    PhysicalFieldMap fields;
    fields.emplace("t", testing::MakeField(4, 4, 1, 0));
    fields.emplace("e", testing::MakeField(4, 4, 1, 255));
    fields.emplace("d", testing::MakeField(4, 4, 1, 128));
    fields.emplace("x", testing::MakeField(4, 4, 1, 9));
    testing::Run()(tpl, fields, *frame);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(qz::ocr::OcrString::GetBestString(fields.at("t").GetOcrField().value), "1");
    EXPECT_EQ(qz::ocr::OcrString::GetBestString(fields.at("e").GetOcrField().value), "0");
  }
}

TEST(Checkboxes, NoRecognizerIsAnErrorBeforeAnyFieldChanges) {
  piximg::ImageGuard frame;
  testing::FillImage(*frame, 50, 50, 3, 200);
  const auto tpl = CheckboxTemplate("");
  PhysicalFieldMap fields;
  fields.emplace("t", testing::MakeField(4, 4, 1, 0));
  fields.emplace("x", testing::MakeField(4, 4, 1, 0));
  EXPECT_EQ(ErrorOf([&] { testing::Run()(tpl, fields, *frame); }),
            "CheckboxFieldGroupProcessorSession: no checkbox recognizer configured for field t");
  EXPECT_EQ(fields.at("t").GetType(), PhysicalField::kTextField);
  EXPECT_EQ(fields.size(), 2u);
  // With none of the listed fields present there is nothing to judge.
  PhysicalFieldMap unlisted;
  unlisted.emplace("other", testing::MakeField(4, 4, 1, 0));
  EXPECT_EQ(ErrorOf([&] { testing::Run()(tpl, unlisted, *frame); }), "<no exception>");
}

// ---- deshearer ---------------------------------------------------------------------

std::unique_ptr<DocumentTemplate> DeshearTemplate(int min_fields_count) {
  return testing::MakeTemplate(
      R"("fields": {}, "field_group_preprocessors": {"g": )" +
      testing::Group("deshearer", R"({"group_name": "g", "min_fields_count": )" + std::to_string(min_fields_count) +
                                      R"(, "input_fields": ["f1", "f2", "f3", "absent"],
                                         "deshearer": "deshearer/engine.json"})") +
      "}");
}

TEST(Deshearer, OneGroupShearForEveryListedField) {
  piximg::ImageGuard frame;
  testing::FillImage(*frame, 50, 50, 3, 200);
  struct Case {
    int min_fields_count;
    std::vector<int> samples;  // the shears x 100
    float shear;
  };
  const Case cases[] = {
      {2, {30, 25, 5}, (0.3f + 0.25f) / 2.0f},  // 0.275
      {3, {30, 25, 5}, 0.0f},                   // too few slanted fields
      {0, {5, 5, 5}, 0.0f},                     // none slanted: no slant, never NaN
      {-1, {5, 5, 5}, 0.0f},
      {0, {20, 5, 5}, 0.2f},
  };
  for (const Case& c : cases) {
    const auto tpl = DeshearTemplate(c.min_fields_count);
    PhysicalFieldMap fields;
    for (int i = 0; i < 3; ++i) {
      fields.emplace("f" + std::to_string(i + 1), testing::MakeField(6, 8, 1, static_cast<std::uint8_t>(c.samples[i])));
      fields.at("f" + std::to_string(i + 1)).GetTopPadding() = 2;
    }
    fields.emplace("other", testing::MakeField(6, 8, 1, 30));
    testing::Run()(tpl, fields, *frame);
    for (int i = 0; i < 3; ++i) {
      PhysicalField& field = fields.at("f" + std::to_string(i + 1));
      EXPECT_EQ(field.GetShearness(), static_cast<double>(c.shear)) << c.min_fields_count;
      EXPECT_EQ(testing::LeadSample(field, 5, 7), 255 - c.samples[i]);
      EXPECT_EQ(testing::LeadSample(field, 0, 0), 255 - c.samples[i]);  // the paddings too
    }
    EXPECT_EQ(fields.at("other").GetShearness(), 0.0);
    EXPECT_EQ(testing::LeadSample(fields.at("other"), 0, 0), 30);
  }
}

TEST(Deshearer, MultithreadingOnlyWhenAbsentOrExactlyTrue) {
  piximg::ImageGuard frame;
  testing::FillImage(*frame, 50, 50, 3, 200);
  const auto tpl = DeshearTemplate(1);
  const std::map<std::string, bool> cases = {{"", true}, {"true", true}, {"TRUE", false}, {"false", false}, {"0", false}};
  for (const auto& [value, expected] : cases) {
    PhysicalFieldMap fields;
    fields.emplace("f1", testing::MakeField(6, 8, 1, 30));
    testing::Run run(value.empty() ? std::map<std::string, std::string>{}
                                   : std::map<std::string, std::string>{{"enableMultiThreading", value}});
    testing::LastShearMultithreading() = !expected;
    run(tpl, fields, *frame);
    EXPECT_EQ(testing::LastShearMultithreading(), expected) << value;
  }
}

TEST(Deshearer, RedChannelOrTheMeanOfTheChannels) {
  piximg::ImageGuard frame;
  testing::FillImage(*frame, 50, 50, 3, 200);
  for (const bool red : {true, false}) {
    const auto tpl = testing::MakeTemplate(
        R"("fields": {}, "field_group_preprocessors": {"g": )" +
        testing::Group("deshearer", std::string(R"({"group_name": "g", "min_fields_count": 1, "input_fields": ["f"],
                                                   "deshearer": "deshearer/engine.json", "red_channel": )") +
                                        (red ? "true" : "false") + "}") +
        "}");
    PhysicalFieldMap fields;
    piximg::ImageGuard rgb;
    testing::FillImage(*rgb, 4, 4, 3, 90);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) piximg::GetLine(*rgb, y)[3 * x] = 30;
    fields.emplace("f", testing::MakeField(*rgb));
    testing::Run()(tpl, fields, *frame);
    // Red 30 and the mean 70 of (30, 90, 90), as shears of 0.3 and 0.7.
    EXPECT_EQ(fields.at("f").GetShearness(), static_cast<double>(red ? 0.3f : 0.7f)) << red;
  }
}

TEST(Deshearer, AViewOfAnotherImageIsNeverWritten) {
  piximg::ImageGuard frame;
  testing::FillImage(*frame, 50, 50, 3, 200);
  // The field's lead overlay is produced as a view into an image the field
  // does not own.
  piximg::ImageGuard outside;
  testing::FillImage(*outside, 6, 8, 1, 30);
  PhysicalFieldMap fields;
  fields.emplace("f1", testing::MakeField(6, 8, 1, 99));
  auto images = qz::utils::ImageOverlaysContainer::Create();
  piximg::ImageGuard grey;
  testing::FillImage(*grey, 6, 8, 1, 99);
  ASSERT_EQ(images->AddImageOverlay<std::uint8_t>(*grey, qz::utils::OverlayType::GRAYSCALE), 0);
  const PixImg view_source = *outside;
  images->AddHorizontal(
      [view_source](const PixImg&, PixImg& dst) {
        if (piximg::GetRegion(dst, view_source, 0, 0, view_source.width, view_source.height) < 0)
          throw std::runtime_error("no view");
      },
      qz::utils::OverlayType::GRAYSCALE, qz::utils::OverlayType::PROCESSED, false);
  images->SetLeadOverlayType(qz::utils::OverlayType::PROCESSED);
  fields.at("f1").GetImage() = images;
  ASSERT_EQ(fields.at("f1").GetImage()->GetLeadOverlayRef().is_owner, 0);
  const auto tpl = DeshearTemplate(1);
  testing::Run()(tpl, fields, *frame);
  EXPECT_EQ(piximg::GetLine(*outside, 3)[3], 30);
  EXPECT_EQ(fields.at("f1").GetImage()->GetLeadOverlayType(), qz::utils::OverlayType::WORKING);
  EXPECT_EQ(testing::LeadSample(fields.at("f1"), 3, 3), 225);
  EXPECT_EQ(fields.at("f1").GetShearness(), static_cast<double>(0.3f));
}

TEST(Deshearer, ConfigurationAndImageErrors) {
  piximg::ImageGuard frame;
  testing::FillImage(*frame, 50, 50, 3, 200);
  const auto tpl = DeshearTemplate(1);
  PhysicalFieldMap fields;
  fields.emplace("f1", testing::MakeField(6, 8, 1, 30));
  fields.emplace("f2", testing::MakeField(6, 8, 1, 20));
  fields.at("f2").GetTopPadding() = 8;
  const std::string error = ErrorOf([&] { testing::Run()(tpl, fields, *frame); });
  EXPECT_EQ(error.rfind("Call of [piximg::GetRegion(", 0), 0u) << error;
  // Estimating changes no field.
  EXPECT_EQ(testing::LeadSample(fields.at("f1"), 0, 0), 30);
  EXPECT_EQ(fields.at("f1").GetShearness(), 0.0);

  const std::string missing =
      ErrorOf([] { testing::MakeProcessor("deshearer", R"({"group_name": "g", "min_fields_count": 1,
          "input_fields": [], "deshearer": "deshearer/missing.json"})")->SpawnSession(nullptr); });
  EXPECT_NE(missing.find("missing.json"), std::string::npos) << missing;
  EXPECT_EQ(ErrorOf([] { testing::MakeProcessor("deshearer", R"({"group_name": "g", "input_fields": [],
          "deshearer": "deshearer/engine.json"})"); }),
            "[config][settings]: no such child: min_fields_count");
}

// ---- script detector group ---------------------------------------------------------

const std::string kDetectors = std::string(QZ_SOURCE_DIR) + "/nn/testdata/detectors/";

std::vector<float> ReadFloats(const std::string& name) {
  return qz::common::testing::ReadFloatFile(kDetectors + name);
}

std::unique_ptr<DocumentTemplate> ScriptTemplate(const std::string& network, const std::string& input_fields,
                                                 const std::string& extra = "") {
  const std::string applier = R"(, "layer_applier": {"nn_path": ":/nn/testdata/detectors/)" + network +
                              R"(/nn_info.json", "standartize_img": false,
                                  "layers_map": {"inputs": ["input"], "outputs": [")" +
                              (network == "script" ? "out" : "c") + R"("]}})";
  return testing::MakeTemplate(R"("fields": {}, "field_group_preprocessors": {"g": )" +
                               testing::Group("script_detector", R"({"group_name": "g", "input_fields": )" +
                                                                     input_fields + applier + extra + "}") +
                               "}");
}

TEST(ScriptDetectorGroup, WeightedMeanOfThePooledOutputs) {
  piximg::ImageGuard frame;
  testing::FillImage(*frame, 50, 50, 3, 200);
  struct Case {
    const char* fields;
    const char* extra;
    const char* verdict;
  };
  // Every output of the network is 0.3.
  const Case cases[] = {
      {R"({"a": 2})", "", "true"},                     // 0.6 > 0.5
      {R"({"a": 1})", "", "false"},                    // 0.3
      {R"({"a": 1, "b": 1})", R"(, "nn_threshold": 0.3)", "false"},  // equal is not above
      {R"({"a": 1, "b": 1, "z": 0})", R"(, "nn_threshold": 0.29)", "true"},
  };
  for (const Case& c : cases) {
    const auto tpl = ScriptTemplate("constant03", c.fields, c.extra);
    PhysicalFieldMap fields;
    fields.emplace("a", testing::MakeField(7, 9, 3, 10));
    fields.emplace("b", testing::MakeField(3, 20, 1, 10));
    fields.emplace("z", testing::MakeField(3, 20, 1, 10));
    fields.emplace("other", testing::MakeField(3, 20, 1, 10));
    fields.at("a").GetOcrField().attributes["empty"] = "true";  // processed all the same
    testing::Run()(tpl, fields, *frame);
    EXPECT_EQ(fields.at("a").GetOcrField().attributes.at("script"), c.verdict) << c.fields;
    const bool listed_z = std::string(c.fields).find("\"z\"") != std::string::npos;
    EXPECT_EQ(fields.at("z").GetOcrField().attributes.count("script"), listed_z ? 1u : 0u) << c.fields;
    EXPECT_EQ(fields.at("other").GetOcrField().attributes.count("script"), 0u);
  }
  // Nothing pooled (all weights 0, or no listed field present): no verdict,
  // and an earlier one stays.
  for (const char* listed : {R"({"a": 0})", R"({"absent": 1})"}) {
    const auto tpl = ScriptTemplate("constant03", listed);
    PhysicalFieldMap fields;
    fields.emplace("a", testing::MakeField(7, 9, 3, 10));
    fields.at("a").GetOcrField().attributes["script"] = "earlier";
    testing::Run()(tpl, fields, *frame);
    EXPECT_EQ(fields.at("a").GetOcrField().attributes.at("script"), "earlier") << listed;
  }
}

TEST(ScriptDetectorGroup, PyTorchOutputsOfTheFieldWithoutItsPaddings) {
  // rgb_60x40 with paddings 3 and 5: the network sees rows 3 to 34 only.
  piximg::ImageGuard frame, image;
  testing::FillImage(*frame, 50, 50, 3, 200);
  ASSERT_EQ(qz::utils::LoadImage(*image, (kDetectors + "rgb_60x40.png").c_str()), 0);
  const std::vector<float> out = ReadFloats("rgb_60x40.group.out");
  ASSERT_EQ(out.size(), 56u);
  double mean = 0;
  for (float v : out) mean += v;
  mean /= static_cast<double>(out.size());
  for (const double offset : {-0.002, 0.002}) {
    const auto tpl = ScriptTemplate("script", R"({"f": 1})", R"(, "nn_threshold": )" + std::to_string(mean + offset));
    PhysicalFieldMap fields;
    fields.emplace("f", testing::MakeField(*image));
    fields.at("f").GetTopPadding() = 3;
    fields.at("f").GetBottomPadding() = 5;
    testing::Run()(tpl, fields, *frame);
    EXPECT_EQ(fields.at("f").GetOcrField().attributes.at("script"), offset < 0 ? "true" : "false") << mean;
  }
  // Paddings that leave no row: the region's error, no verdict.
  const auto tpl = ScriptTemplate("script", R"({"f": 1})");
  PhysicalFieldMap fields;
  fields.emplace("f", testing::MakeField(*image));
  fields.at("f").GetTopPadding() = 20;
  fields.at("f").GetBottomPadding() = 20;
  const std::string error = ErrorOf([&] { testing::Run()(tpl, fields, *frame); });
  EXPECT_EQ(error.rfind("Call of [piximg::GetRegion(", 0), 0u) << error;
  EXPECT_EQ(fields.at("f").GetOcrField().attributes.count("script"), 0u);
}

TEST(ScriptDetectorGroup, ConfigurationErrors) {
  EXPECT_EQ(ErrorOf([] { testing::MakeProcessor("script_detector", R"({"input_fields": {}})"); }),
            "[config][settings]: no such child: group_name");
  EXPECT_EQ(ErrorOf([] { testing::MakeProcessor("script_detector", R"({"group_name": "g"})"); }),
            "[config][settings][input_fields]: non-object nodes has no key-childs");
  EXPECT_EQ(ErrorOf([] { testing::MakeProcessor("script_detector", R"({"group_name": "g", "input_fields": {"a": "x"}})"); }),
            "[config][settings][input_fields][a]: node not a double");
}

}  // namespace
}  // namespace tolvex_internal
